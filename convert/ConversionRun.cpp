#include "ConversionRun.h"

#include "Compressions.h"
#include "Desktop.h"
#include "EmbeddedConverter.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "MainModule.h"
#include "PathUtils.h"
#include "Progress.h"
#include "Shell32.h"
#include "WorkingFolder.h"

#include "ResultFile.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavia {

namespace {

constexpr int kListedFailures = 20;

void showPlain(Desktop& desktop, QWidget* owner, const QString& text) {
    desktop.showMessage(owner, text, ApplicationTitle(), MessageIcon::None, MessageButtons::Ok);
}

QString ResultNotWritten(const QString& destination, const QString& why) {
    return QStringLiteral("the result could not be written to %1: %2").arg(destination, why);
}

QString sourceProblem(const QString& source) {
    if (source.contains(QChar(QChar::ReplacementCharacter)) && !PathExists(source))
        return QStringLiteral("its name reached the list without its bytes (it is not valid "
                              "UTF-8), so it cannot be opened");
    if (!PathExists(source))
        return QStringLiteral("the file does not exist");
    if (!FileExists(source))
        return QStringLiteral("it is not a regular file");
    const int fd = ::open(NativePath(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("the file cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    // The source is fine: the working copy could not be made.
    return QStringLiteral("no working copy could be made (is the temporary folder full?)");
}

} // namespace

ConverterCommand MakeConverterCommand(const QString& converter, int compression,
                                      const QString& workingPng) {
    ConverterCommand command;
    command.program = converter;
    command.arguments = {QStringLiteral("-out"), QStringLiteral("tiff"), QStringLiteral("-c"),
                         QString::number(compression)};
    // The fax codecs take black and white only: the converter reduces the image.
    if (IsFaxCompression(compression))
        command.arguments << QStringLiteral("-binary") << QStringLiteral("halft45");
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
    return text + QLatin1Char('"') + arguments.last() + QLatin1Char('"');
}


namespace {

QByteArray statKey(const struct stat& info) {
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino));
}

// A file's identity: its device and inode, or its path when it cannot be
// examined. Empty for an empty path.
QByteArray fileKey(const QString& path, bool orPath = true) {
    if (path.isEmpty())
        return {};
    const QByteArray native = NativePath(path);
    struct stat info;
    if (::stat(native.constData(), &info) == 0)
        return 'i' + statKey(info);
    return orPath ? 'p' + native : QByteArray();
}

// A result's place: its folder's device and inode with its name, or its path
// when the folder cannot be examined. Known before the result exists, and
// the same for every spelling of the folder.
QByteArray resultKey(const QString& destination) {
    if (destination.isEmpty())
        return {};
    struct stat info;
    if (::stat(NativePath(GetFolderPart(destination)).constData(), &info) == 0)
        return 'd' + statKey(info) + '/' + NativePath(GetFileNamePart(destination));
    return 'p' + NativePath(destination);
}

} // namespace

RunLedger::RunLedger()
    : m_rows(0, KeyHash{}, CountedEqual{&m_comparisons}),
      m_results(0, KeyHash{}, CountedEqual{&m_comparisons}) {}

RunLedger::Verdict RunLedger::check(const QString& source, const QString& destination,
                                    QString* earlierSource) {
    const QByteArray sourceId = fileKey(source);
    const QByteArray resultId = resultKey(destination);
    // The source's length first keeps the joined pair unambiguous.
    if (!m_rows.insert(QByteArray::number(sourceId.size()) + ':' + sourceId + resultId).second)
        return Verdict::SameSource;
    if (destination.isEmpty())
        return Verdict::Convert;
    const QByteArray existing = fileKey(destination, false);
    if (destination == source || (!existing.isEmpty() && existing == sourceId))
        return Verdict::ReplacesSource;
    auto earlier = m_results.find(resultId);
    if (earlier == m_results.end() && !existing.isEmpty())
        earlier = m_results.find(existing); // another name of a result written
    if (earlier != m_results.end()) {
        if (earlierSource)
            *earlierSource = earlier->second;
        return Verdict::ResultTaken;
    }
    return Verdict::Convert;
}

void RunLedger::resultWritten(const QString& destination, const QString& source) {
    m_results.insert_or_assign(resultKey(destination), source);
    if (const QByteArray written = fileKey(destination, false); !written.isEmpty())
        m_results.insert_or_assign(written, source);
}

void RunReport::failed(const QString& source, const QString& reason) {
    m_lines << source + QStringLiteral(": ") + reason;
}

QString RunReport::message(int rows) const {
    QString text = QStringLiteral("Done.");
    if (failures() == 0)
        return text;
    text += QStringLiteral("\r\n\r\n") +
            QStringLiteral("%1 of %2 files were not converted:").arg(failures()).arg(rows);
    for (qsizetype i = 0; i < m_lines.size() && i < kListedFailures; ++i)
        text += QStringLiteral("\r\n") + m_lines[i];
    if (m_lines.size() > kListedFailures)
        text += QStringLiteral("\r\nand %1 more").arg(m_lines.size() - kListedFailures);
    return text;
}

QString RunReport::details() const { return m_lines.join(QStringLiteral("\r\n")); }

QString ConverterCause(const ChildOutcome& outcome, int exitCode, const QString& workingPng) {
    QString line = QString::fromUtf8(outcome.standardError).section(QLatin1Char('\n'), 0, 0).trimmed();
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

void ConversionRun::run(Guard& guard) {
    Progress& bar = m_view.progress();
    if (guard.test(100, [&] { return m_converting; }))
        return;
    guard.step(102, [&] { m_converting = true; });
    // Cleared however the run ends, the window closing included.
    struct Finally {
        bool& flag;
        ~Finally() { flag = false; }
    } clearFlag{m_converting};

    if (!guard.test(104, [&] { return m_inputs.rowCount() >= 1; })) {
        guard.step(198, [&] { showPlain(m_desktop, m_owner, QStringLiteral("No files added.")); });
        return;
    }
    if (!guard.test(106, [&] {
            return FolderExists(m_inputs.outputFolder()) || m_inputs.saveBesideSource();
        })) {
        guard.step(196, [&] {
            showPlain(m_desktop, m_owner,
                      QStringLiteral("Folder does not exist. Please select another folder."));
        });
        return;
    }
    guard.step(112, [&] { m_view.setMousePointer(Hourglass); });
    QByteArray converterBytes;
    guard.step(114, [&] { converterBytes = LoadConverterResource(); });
    // The working files live in a folder of this run's own, removed at its end.
    WorkingFolder work;
    if (!work.isValid()) {
        // Nothing can be written anywhere else instead: the run stops here.
        guard.step(116, [&] {
            showPlain(m_desktop, m_owner,
                      QStringLiteral("Cannot make a working folder in %1: %2")
                          .arg(work.base(), work.errorString()));
        });
        guard.step(184, [&] { m_view.setMousePointer(DefaultPointer); });
        return;
    }
    const QString converter = work.file(QStringLiteral("nconvert.exe"));
    if (guard.test(116, [&] { return !PathExists(converter); }))
        guard.step(116, [&] { WriteBytesToFile(converterBytes, converter, 0700); });

    RunReport report;
    RunLedger ledger;
    // The results share their waits for the disk; all are on it before "Done.".
    fileio::CommitGroup placing;
    auto whenPlaced = [&report](const QString& source, const QString& destination) {
        return [&report, source, destination](const QString& failed) {
            if (!failed.isEmpty())
                report.failed(source, ResultNotWritten(destination, failed));
        };
    };
    int rows = 0; // the rows taken, less those that named a file taken before
    guard.step(118, [&] { m_inputs.forgetTakenRows(); });
    QString destination;
    // Every row that is in the list while the run goes on is taken once, in
    // the list's order as it stands when the run gets to it.
    for (int i = 1;; ++i) {
        QString source, base, workingPng, workingTif, failure;
        bool copied = false;
        int position = 0;
        guard.step(120, [&] {
            position = m_inputs.takeNextRow();
            if (position > 0)
                source = CollapseBackslashes(m_inputs.rowText(position));
        });
        if (position == 0)
            break;
        guard.step(122, [&] { bar.setBarValue(double(i) / m_inputs.rowCount() * 100); });
        guard.step(124, [&] {
            bar.setText(QStringLiteral("Processing: ") + ReadablePath(GetFileNamePart(source)));
        });
        guard.step(126, [&] { Yield(); });
        guard.step(128, [&] { m_view.setMousePointer(Hourglass); });
        guard.step(130, [&] { base = StripExtension(GetFileNamePart(source)); });
        guard.step(132, [&] { workingPng = work.file(QStringLiteral("temp.png")); });
        guard.step(134, [&] { workingTif = work.file(QStringLiteral("temp.tif")); });
        // With neither option chosen there is no destination for this row: a
        // destination kept from an earlier row would receive the wrong image.
        destination.clear();
        if (guard.test(136, [&] { return m_inputs.saveToFolder(); })) {
            guard.step(138, [&] {
                destination = CollapseBackslashes(m_inputs.outputFolder() + QLatin1Char('/') + base +
                                                  QStringLiteral(".tif"));
            });
        } else if (guard.test(140, [&] { return m_inputs.saveBesideSource(); })) {
            guard.step(142, [&] {
                destination = CollapseBackslashes(GetFolderPart(source) + QLatin1Char('/') + base +
                                                  QStringLiteral(".tif"));
            });
        }
        RunLedger::Verdict verdict = RunLedger::Verdict::Convert;
        QString earlierSource;
        guard.step(144, [&] {
            verdict = ledger.check(source, destination, &earlierSource);
            if (verdict == RunLedger::Verdict::Convert)
                copied = CopyFileSafe(source, workingPng, nullptr, {nullptr, {}, false});
        });
        if (verdict == RunLedger::Verdict::SameSource)
            continue; // converted (or reported) once already
        ++rows;
        if (verdict == RunLedger::Verdict::ReplacesSource) {
            report.failed(source, QStringLiteral("the result would replace the source"));
            continue;
        }
        if (verdict == RunLedger::Verdict::ResultTaken) {
            report.failed(source, QStringLiteral("%1 was already written in this run from %2")
                                      .arg(GetFileNamePart(destination), earlierSource));
            continue;
        }
        int compression = 0;
        guard.step(160, [&] { compression = m_inputs.compressionIndex(); });
        if (guard.test(166, [&] { return copied && FileExists(workingPng); })) {
            ConverterCommand command;
            guard.step(168, [&] { command = MakeConverterCommand(converter, compression, workingPng); });
            int exitCode = 0;
            ChildOutcome outcome;
            guard.step(170, [&] {
                exitCode = ShellAndWait(command.program, command.arguments, &bar, m_inputs.rowCount(),
                                        &outcome, kTickMilliseconds, command.environment);
            });
            if (guard.test(172, [&] { return FileExists(workingTif); })) {
                guard.step(174, [&] {
                    if (destination.isEmpty())
                        failure = QStringLiteral("no destination was chosen (neither save option is selected)");
                    else if (QString why; !CopyFileSafe(workingTif, destination, &why, {&placing, whenPlaced(source, destination)}))
                        failure = ResultNotWritten(destination, why);
                    else
                        ledger.resultWritten(destination, source);
                });
                guard.step(176, [&] { DeleteFileSafe(workingTif); });
            } else {
                failure = exitCode == kStartFailure
                              ? QStringLiteral("the converter could not be started: ") + command.displayText()
                              : ConverterCause(outcome, exitCode, workingPng);
            }
            guard.step(178, [&] { DeleteFileSafe(workingPng); });
            placing.flushIfDue();
        } else {
            failure = sourceProblem(source);
        }
        if (!failure.isEmpty())
            report.failed(source, failure);
    }
    placing.flush();
    guard.step(182, [&] { DeleteFileSafe(converter); });
    guard.step(184, [&] { m_view.setMousePointer(DefaultPointer); });
    guard.step(186, [&] { bar.setBarValue(0); });
    guard.step(188, [&] { bar.setText(QLatin1String(kIdleBarText)); });
    // A run with failures says so with the warning icon, and keeps the whole
    // list of them in the message's details.
    guard.step(194, [&] {
        if (report.failures() == 0)
            showPlain(m_desktop, m_owner, report.message(rows));
        else
            m_desktop.showMessage(m_owner, report.message(rows), ApplicationTitle(),
                                  MessageIcon::Warning, MessageButtons::Ok, report.details());
    });
}

} // namespace pictavia
