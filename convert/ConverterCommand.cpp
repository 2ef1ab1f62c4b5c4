#include "ConverterCommand.h"

#include "Compressions.h"
#include "Shell32.h"

#include <cstring>

namespace pictavia {

ConverterCommand MakeConverterCommand(const QString& converter, int compression,
                                      const QString& workingPng, int workers) {
    ConverterCommand command;
    command.program = converter;
    command.arguments = {QStringLiteral("-out"), QStringLiteral("tiff"), QStringLiteral("-c"),
                         QString::number(compression)};
    // The fax codecs take black and white only: the converter reduces the image.
    if (IsFaxCompression(compression))
        command.arguments << QStringLiteral("-binary") << QStringLiteral("halft45");
    if (workers > 0)
        command.arguments << QStringLiteral("-j") << QString::number(workers);
    command.arguments << workingPng;
    // Its result is a working file, copied to the destination and synced
    // there: syncing it as well would only cost time.
    command.environment << QStringLiteral("PNG2TIFF_SYNC=0");
    return command;
}

QString ConverterCommand::displayText() const {
    // "<exe>" -out tiff  -c N [ -binary halft45 ] "<png>": the option text is
    // " -c N " plus " -binary halft45 ", hence the doubled blanks.
    QString text = QLatin1Char('"') + program + QStringLiteral("\" -out tiff ");
    text += QStringLiteral(" -c ") + arguments.value(3) + QLatin1Char(' ');
    if (arguments.contains(QStringLiteral("-binary")))
        text += QStringLiteral(" -binary halft45 ");
    if (const qsizetype j = arguments.indexOf(QStringLiteral("-j")); j >= 0)
        text += QStringLiteral("-j ") + arguments.value(j + 1) + QLatin1Char(' ');
    return text + QLatin1Char('"') + arguments.last() + QLatin1Char('"');
}

QString ConverterCause(const ChildOutcome& outcome, int exitCode, const QString& workingPng) {
    QString line =
        QString::fromUtf8(outcome.standardError).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The converter names the working copy, which means nothing to the user.
    const QString prefix = QStringLiteral("png2tiff: ") + workingPng + QStringLiteral(": ");
    if (line.startsWith(prefix))
        line = line.mid(prefix.size());
    else if (line.startsWith(QStringLiteral("png2tiff: ")))
        line = line.mid(10);
    if (line.isEmpty() && outcome.signal != 0)
        return QStringLiteral("the converter was stopped by signal %1 (%2)")
            .arg(outcome.signal)
            .arg(QString::fromLocal8Bit(::strsignal(outcome.signal)));
    if (line.isEmpty())
        return QStringLiteral("the converter failed (exit code %1)").arg(exitCode);
    return line;
}

} // namespace pictavia
