#include "convert/ConversionRun.h"

#include "convert/PathUtils.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/statvfs.h>

namespace pictavia {

namespace {

constexpr int kListedFailures = 20;

bool allowsPrograms(const QString& folder) {
    struct statvfs info;
    return ::statvfs(NativePath(folder).constData(), &info) != 0 || !(info.f_flag & ST_NOEXEC);
}

} // namespace

ConverterCommand MakeConverterCommand(const QString& converter, int compression,
                                      const QString& workingPng) {
    ConverterCommand command;
    command.program = converter;
    command.arguments = {QStringLiteral("-out"), QStringLiteral("tiff"), QStringLiteral("-c"),
                         QString::number(compression)};
    // The fax codecs take black and white only: the converter reduces the image.
    if (compression >= 5 && compression <= 7)
        command.arguments << QStringLiteral("-binary") << QStringLiteral("halft45");
    command.arguments << workingPng;
    return command;
}

QString ConverterCommand::displayText() const {
    // "<exe>" -out tiff  -c N [ -binary halft45 ] "<png>": the option text is
    // " -c N " plus " -binary halft45 ", hence the doubled blanks.
    QString text = QLatin1Char('"') + program + QStringLiteral("\" -out tiff ");
    text += QStringLiteral(" -c ") + arguments.value(3) + QLatin1Char(' ');
    if (arguments.contains(QStringLiteral("-binary")))
        text += QStringLiteral(" -binary halft45 ");
    return text + QLatin1Char('"') + arguments.last() + QLatin1Char('"');
}

WorkingFolder::WorkingFolder() {
    QString base = qEnvironmentVariable("TEMP");
    if (base.isEmpty() || !FolderExists(base))
        base = QDir::tempPath();
    if (!allowsPrograms(base)) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QDir().mkpath(base);
    }
    m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/pictavia-XXXXXX"));
}

WorkingFolder::~WorkingFolder() = default;
bool WorkingFolder::isValid() const { return m_dir->isValid(); }
QString WorkingFolder::path() const { return m_dir->path(); }

void RunReport::failed(const QString& source, const QString& reason) {
    if (m_lines.size() < kListedFailures)
        m_lines << source + QStringLiteral(": ") + reason;
    else
        ++m_more;
}

QString RunReport::message(int rows) const {
    QString text = QStringLiteral("Done.");
    if (failures() == 0)
        return text;
    text += QStringLiteral("\r\n\r\n") +
            QStringLiteral("%1 of %2 files were not converted:").arg(failures()).arg(rows);
    for (const QString& line : m_lines)
        text += QStringLiteral("\r\n") + line;
    if (m_more > 0)
        text += QStringLiteral("\r\nand %1 more").arg(m_more);
    return text;
}

QString ConverterCause(const QByteArray& standardError, int exitCode, const QString& workingPng) {
    QString line = QString::fromUtf8(standardError).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The converter names the working copy, which means nothing to the user.
    const QString prefix = QStringLiteral("png2tiff: ") + workingPng + QStringLiteral(": ");
    if (line.startsWith(prefix))
        line = line.mid(prefix.size());
    else if (line.startsWith(QStringLiteral("png2tiff: ")))
        line = line.mid(10);
    if (line.isEmpty())
        return QStringLiteral("the converter failed (exit code %1)").arg(exitCode);
    return line;
}

} // namespace pictavia
