#include "ConversionRun.h"

#include "ConverterCommand.h"
#include "Desktop.h"
#include "EmbeddedConverter.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "MainModule.h"
#include "PathUtils.h"
#include "Progress.h"
#include "RunLedger.h"
#include "RunReport.h"
#include "Shell32.h"
#include "WorkingFolder.h"

#include "ResultFile.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavia {

namespace {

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
        return QStringLiteral("the file cannot be read (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    // The source is fine: the working copy could not be made.
    return QStringLiteral("no working copy could be made (is the temporary folder full?)");
}

} // namespace

// What the rows of one run share.
struct ConversionRun::Shared {
    Shared(WorkingFolder& folder, RunReport& failures)
        : converter(folder.file(QStringLiteral("nconvert.exe"))), work(folder), report(failures) {}

    const QString converter; // the converter written into the working folder
    WorkingFolder& work;
    RunLedger ledger;
    RunReport& report;
    // The results share their waits for the disk; all are on it before "Done.".
    fileio::CommitGroup placing;

    // Reports a result that did not reach the disk after all.
    std::function<void(const QString&)> whenPlaced(const QString& source,
                                                   const QString& destination) {
        return [&report = report, source, destination](const QString& failed) {
            if (!failed.isEmpty())
                report.failed(source, ResultNotWritten(destination, failed));
        };
    }
};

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
    RunReport report;
    Shared shared(work, report);
    const QString& converter = shared.converter;
    if (guard.test(116, [&] { return !PathExists(converter); }))
        guard.step(116, [&] { WriteBytesToFile(converterBytes, converter, 0700); });

    int rows = 0; // the rows taken, less those that named a file taken before
    guard.step(118, [&] { m_inputs.forgetTakenRows(); });
    // Every row that is in the list while the run goes on is taken once, in
    // the list's order as it stands when the run gets to it.
    for (int i = 1;; ++i) {
        QString source;
        int position = 0;
        guard.step(120, [&] {
            position = m_inputs.takeNextRow();
            if (position > 0)
                source = CollapseBackslashes(m_inputs.rowText(position));
        });
        if (position == 0)
            break;
        const RowOutcome outcome = convertRow(guard, shared, i, source);
        if (outcome.counted())
            ++rows;
        if (outcome.notConverted())
            report.failed(source, outcome.reason);
    }
    shared.placing.flush();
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

RowOutcome ConversionRun::convertRow(Guard& guard, Shared& run, int i, const QString& source) {
    Progress& bar = m_view.progress();
    guard.step(122, [&] { bar.setBarValue(double(i) / m_inputs.rowCount() * 100); });
    guard.step(124, [&] {
        bar.setText(QStringLiteral("Processing: ") + ReadablePath(GetFileNamePart(source)));
    });
    guard.step(126, [&] { Yield(); });
    guard.step(128, [&] { m_view.setMousePointer(Hourglass); });
    QString base, workingPng, workingTif;
    guard.step(130, [&] { base = StripExtension(GetFileNamePart(source)); });
    guard.step(132, [&] { workingPng = run.work.file(QStringLiteral("temp.png")); });
    guard.step(134, [&] { workingTif = run.work.file(QStringLiteral("temp.tif")); });
    // With neither option chosen there is no destination for this row.
    QString destination;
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
    bool copied = false;
    guard.step(144, [&] {
        verdict = run.ledger.check(source, destination, &earlierSource);
        if (verdict == RunLedger::Verdict::Convert)
            copied = CopyFileSafe(source, workingPng, nullptr, {nullptr, {}, false});
    });
    switch (verdict) {
    case RunLedger::Verdict::SameSource:
        return RowOutcome::duplicate(); // converted (or reported) once already
    case RunLedger::Verdict::ReplacesSource:
        return RowOutcome::refused(QStringLiteral("the result would replace the source"));
    case RunLedger::Verdict::ResultTaken:
        return RowOutcome::refused(QStringLiteral("%1 was already written in this run from %2")
                                       .arg(GetFileNamePart(destination), earlierSource));
    case RunLedger::Verdict::Convert:
        break;
    }
    int compression = 0;
    guard.step(160, [&] { compression = m_inputs.compressionIndex(); });
    if (!guard.test(166, [&] { return copied && FileExists(workingPng); }))
        return RowOutcome::failed(sourceProblem(source));
    ConverterCommand command;
    guard.step(168,
               [&] { command = MakeConverterCommand(run.converter, compression, workingPng); });
    int exitCode = 0;
    ChildOutcome child;
    guard.step(170, [&] {
        exitCode = ShellAndWait(command.program, command.arguments, &bar, m_inputs.rowCount(),
                                &child, kTickMilliseconds, command.environment);
    });
    QString failure;
    if (guard.test(172, [&] { return FileExists(workingTif); })) {
        guard.step(174, [&] {
            QString why;
            if (destination.isEmpty())
                failure =
                    QStringLiteral("no destination was chosen (neither save option is selected)");
            else if (!CopyFileSafe(workingTif, destination, &why,
                                   {&run.placing, run.whenPlaced(source, destination)}))
                failure = ResultNotWritten(destination, why);
            else
                run.ledger.resultWritten(destination, source);
        });
        guard.step(176, [&] { DeleteFileSafe(workingTif); });
    } else {
        failure =
            exitCode == kStartFailure
                ? QStringLiteral("the converter could not be started: ") + command.displayText()
                : ConverterCause(child, exitCode, workingPng);
    }
    guard.step(178, [&] { DeleteFileSafe(workingPng); });
    run.placing.flushIfDue();
    return failure.isEmpty() ? RowOutcome::converted() : RowOutcome::failed(failure);
}

} // namespace pictavia
