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
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <deque>
#include <optional>
#include <sched.h>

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

QString ResultTaken(const QString& destination, const QString& earlierSource) {
    return QStringLiteral("%1 was already written in this run from %2")
        .arg(GetFileNamePart(destination), earlierSource);
}

// The most threads a converter takes ("-j").
constexpr int kMaxConverterWorkers = 256;
// A PNG of this size holds an image of some megapixels, whose converter
// gains from threads of its own.
constexpr qint64 kLargeSource = 4 << 20;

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

int UsableCores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const int cores = QThread::idealThreadCount();
    return cores > 0 ? cores : 1;
}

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
    // A converter for every core at once, each then with its share of them.
    const int cores = UsableCores();
    // Rows whose converter ended wait for the rows before them, with their
    // working files: so many at most, so the working folder stays small.
    const int rowsAhead = 4 * cores;
    Children converters;

    // Reports a result that did not reach the disk after all.
    std::function<void(const QString&)> whenPlaced(int row, const QString& source,
                                                   const QString& destination) {
        return [&report = report, row, source, destination](const QString& failed) {
            if (!failed.isEmpty())
                report.failed(source, ResultNotWritten(destination, failed), row);
        };
    }
};

struct ConversionRun::Row {
    int i = 0; // the run's count of rows taken
    QString source, destination, workingPng, workingTif;
    ConverterCommand command;
    int converter = 0;                 // its converter's number, 0 when none was started
    std::optional<RowOutcome> decided; // how it ended, when it needed no converter
    bool shown = false;
    std::optional<WaitingBar> waiting; // the bar while it is the oldest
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
    // the list's order as it stands when the run gets to it: whenever a
    // converter is free, up to a few rows ahead of the oldest one.
    std::deque<Row> taken;
    int count = 0;
    bool listFailed = false;
    for (;;) {
        while (!listFailed && shared.converters.running() < shared.cores &&
               int(taken.size()) < shared.rowsAhead) {
            QString source;
            int position = 0;
            listFailed = true;
            guard.step(120, [&] {
                position = m_inputs.takeNextRow();
                if (position > 0)
                    source = CollapseBackslashes(m_inputs.rowText(position));
                listFailed = false;
            });
            if (position == 0)
                break;
            taken.push_back(startRow(guard, shared, ++count, source));
        }
        if (taken.empty())
            break;
        Row& oldest = taken.front();
        if (!oldest.shown)
            showRow(guard, oldest);
        if (oldest.converter != 0 && !shared.converters.ended(oldest.converter)) {
            // Until a converter ends, the oldest's or another's: a free
            // converter takes the next row.
            guard.step(170, [&] {
                try {
                    shared.converters.waitForAnEnd(oldest.waiting ? &*oldest.waiting : nullptr);
                } catch (...) {
                    shared.converters.stop(oldest.converter); // its wait failed
                    throw;
                }
            });
            continue;
        }
        const RowOutcome outcome = finishRow(guard, shared, oldest);
        if (outcome.counted())
            ++rows;
        if (outcome.notConverted())
            report.failed(oldest.source, outcome.reason, oldest.i);
        taken.pop_front();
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

ConversionRun::Row ConversionRun::startRow(Guard& guard, Shared& run, int i,
                                           const QString& source) {
    Row row;
    row.i = i;
    row.source = source;
    guard.step(128, [&] { m_view.setMousePointer(Hourglass); });
    QString base;
    guard.step(130, [&] { base = StripExtension(GetFileNamePart(source)); });
    // Working files of the row's own: several rows convert at once.
    guard.step(132, [&] { row.workingPng = run.work.file(QStringLiteral("temp-%1.png").arg(i)); });
    guard.step(134, [&] { row.workingTif = run.work.file(QStringLiteral("temp-%1.tif").arg(i)); });
    // With neither option chosen there is no destination for this row.
    QString& destination = row.destination;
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
            copied = CopyFileSafe(source, row.workingPng, nullptr, {nullptr, {}, false});
    });
    switch (verdict) {
    case RunLedger::Verdict::SameSource:
        row.decided = RowOutcome::duplicate(); // converted (or reported) once already
        return row;
    case RunLedger::Verdict::ReplacesSource:
        row.decided = RowOutcome::refused(QStringLiteral("the result would replace the source"));
        return row;
    case RunLedger::Verdict::ResultTaken:
        row.decided = RowOutcome::refused(ResultTaken(destination, earlierSource));
        return row;
    case RunLedger::Verdict::Convert:
        break;
    }
    int compression = 0;
    guard.step(160, [&] { compression = m_inputs.compressionIndex(); });
    if (!guard.test(166, [&] { return copied && FileExists(row.workingPng); })) {
        row.decided = RowOutcome::failed(sourceProblem(source));
        return row;
    }
    guard.step(168, [&] {
        // The cores are shared among the converters that will run alongside
        // this one: those running and the rows still waiting in the list. A
        // large image takes them all, as it would alone: its threads keep
        // every core busy while it converts last, and mostly wait for its
        // decoding while other converters run.
        const int waiting = std::max(0, m_inputs.rowCount() - i);
        int alongside = std::min(run.cores, run.converters.running() + 1 + waiting);
        if (QFileInfo(row.workingPng).size() >= kLargeSource)
            alongside = 1;
        const int workers = std::clamp(run.cores / std::max(1, alongside), 1, kMaxConverterWorkers);
        row.command = MakeConverterCommand(run.converter, compression, row.workingPng, workers);
    });
    guard.step(170, [&] {
        row.converter = run.converters.start(row.command.program, row.command.arguments,
                                             row.command.environment);
    });
    return row;
}

void ConversionRun::showRow(Guard& guard, Row& row) {
    Progress& bar = m_view.progress();
    row.shown = true;
    guard.step(122, [&] { bar.setBarValue(double(row.i) / m_inputs.rowCount() * 100); });
    guard.step(124, [&] {
        bar.setText(QStringLiteral("Processing: ") + ReadablePath(GetFileNamePart(row.source)));
    });
    guard.step(126, [&] { Yield(); });
    // The bar counts its waiting from here, for as long as this row is the
    // oldest still converting.
    guard.step(170, [&] { row.waiting.emplace(&bar, m_inputs.rowCount()); });
}

RowOutcome ConversionRun::finishRow(Guard& guard, Shared& run, Row& row) {
    if (row.decided)
        return *row.decided;
    const QString& source = row.source;
    const QString& destination = row.destination;
    int exitCode = kStartFailure;
    ChildOutcome child;
    if (row.converter != 0) {
        guard.step(170, [&] {
            exitCode = run.converters.collect(row.converter, &child);
            if (row.waiting)
                row.waiting->restore();
        });
    }
    QString failure;
    bool refused = false;
    if (guard.test(172, [&] { return FileExists(row.workingTif); })) {
        guard.step(174, [&] {
            QString why;
            // A row converted alongside an earlier one may have met its result.
            const QString earlier = run.ledger.writtenFrom(destination);
            if (destination.isEmpty()) {
                failure =
                    QStringLiteral("no destination was chosen (neither save option is selected)");
            } else if (!earlier.isEmpty()) {
                failure = ResultTaken(destination, earlier);
                refused = true;
            } else if (!CopyFileSafe(row.workingTif, destination, &why,
                                     {&run.placing, run.whenPlaced(row.i, source, destination)})) {
                failure = ResultNotWritten(destination, why);
            } else {
                run.ledger.resultWritten(destination, source);
            }
        });
        guard.step(176, [&] { DeleteFileSafe(row.workingTif); });
    } else {
        failure =
            exitCode == kStartFailure
                ? QStringLiteral("the converter could not be started: ") + row.command.displayText()
                : ConverterCause(child, exitCode, row.workingPng);
    }
    guard.step(178, [&] { DeleteFileSafe(row.workingPng); });
    run.placing.flushIfDue();
    if (failure.isEmpty())
        return RowOutcome::converted();
    return refused ? RowOutcome::refused(failure) : RowOutcome::failed(failure);
}

} // namespace pictavia
