// The conversion run: every row of the list through the converter, and the
// pieces of it that stand on their own (the converter's command, the private
// working folder, the summary of failed rows).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

class QWidget;

namespace pictavia {

struct ChildOutcome;
class Desktop;
class Guard;
class Progress;

// What the run reads, afresh for every row: the list and the window's
// choices as they stand at that moment.
class RunInputs {
public:
    virtual ~RunInputs() = default;
    virtual int rowCount() const = 0;
    // The text of row position (1 to rowCount()).
    virtual QString rowText(int position) const = 0;
    // The run takes each row once: the first row, in the list's order as it
    // stands, that it has not taken yet (0 when there is none).
    virtual void forgetTakenRows() = 0;
    virtual int takeNextRow() = 0;
    virtual int compressionIndex() const = 0; // the chosen compression, -1 for none
    virtual bool saveToFolder() const = 0;     // "Save results to this folder"
    virtual bool saveBesideSource() const = 0; // "Save results in folder of original file"
    virtual QString outputFolder() const = 0;  // the output folder's box
};

// What the run shows while it goes on.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void setMousePointer(int pointer) = 0;
    virtual Progress& progress() = 0;
};

// "Start Converting To TIFF": converts the rows from the top of the list to
// the bottom in the caller's guard, shows the failures (if any) after
// "Done.", and cleans up after itself however it ends.
class ConversionRun {
public:
    ConversionRun(Desktop& desktop, QWidget* owner, RunInputs& inputs, RunView& view)
        : m_desktop(desktop), m_owner(owner), m_inputs(inputs), m_view(view) {}

    void run(Guard& guard);
    bool IsConverting() const { return m_converting; }

private:
    Desktop& m_desktop;
    QWidget* m_owner;
    RunInputs& m_inputs;
    RunView& m_view;
    bool m_converting = false;
};

// The converter's command for one working PNG. This is the one place that
// builds it; the run passes program and arguments to the process runner as
// they are (no shell), and displayText() is the command line as a person
// would type it.
struct ConverterCommand {
    QString program;
    QStringList arguments;
    QStringList environment; // "NAME=value" added to the program's own
    QString displayText() const;
};
ConverterCommand MakeConverterCommand(const QString& converter, int compression,
                                      const QString& workingPng);

// What one run has done, so that no row is converted twice and no result
// it wrote is replaced by another row's. A row repeats an earlier one when it
// would make the same result from the same file: files are told apart by
// device and inode (two spellings of one path meet), results by their
// folder's device and inode and their name; either by its path text where it
// cannot be examined. A link listed under its own name makes a result of its
// own. Every check costs a few hash look-ups, whatever the number of rows.
class RunLedger {
public:
    enum class Verdict {
        Convert,        // go ahead
        SameSource,     // an earlier row had this file and this result: skip it quietly
        ResultTaken,    // the destination holds a result of this run: not written
        ReplacesSource, // the result would replace the source itself: not written
    };
    RunLedger();
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    // Decides for a row, and remembers the row so that a repeat of it is
    // skipped. earlierSource names the source of the result in the way, for
    // ResultTaken.
    Verdict check(const QString& source, const QString& destination, QString* earlierSource);
    void resultWritten(const QString& destination, const QString& source);
    // How many times two keys were compared in full so far: a bound on the
    // ledger's work that tests can read.
    std::size_t keyComparisons() const { return m_comparisons; }

private:
    struct KeyHash {
        std::size_t operator()(const QByteArray& key) const noexcept { return qHash(key); }
    };
    struct CountedEqual {
        std::size_t* count;
        bool operator()(const QByteArray& a, const QByteArray& b) const {
            ++*count;
            return a == b;
        }
    };
    std::size_t m_comparisons = 0;
    // Source and result of every row decided, joined.
    std::unordered_set<QByteArray, KeyHash, CountedEqual> m_rows;
    // A result written (by its place, and by its file) -> its source.
    std::unordered_map<QByteArray, QString, KeyHash, CountedEqual> m_results;
};

// The rows that produced no result, and the final message of the run.
class RunReport {
public:
    void failed(const QString& source, const QString& reason);
    int failures() const { return int(m_lines.size()); }
    // "Done." alone when every row converted; otherwise followed by an empty
    // line, how many of the files were not converted, and why (the first 20,
    // then how many more).
    QString message(int rows) const;
    // Every file that was not converted with its reason, one a line, for the
    // message's details; empty when every row converted.
    QString details() const;

private:
    QStringList m_lines;
};

// The cause in the converter's one-line message ("png2tiff: <file>: <cause>"),
// or the signal that stopped it.
QString ConverterCause(const ChildOutcome& outcome, int exitCode, const QString& workingPng);

} // namespace pictavia
