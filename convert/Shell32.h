// The process runner: starts the converter and waits for its end while the
// window stays alive and the progress bar tells that work goes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pictavia {

class Progress;

// What ShellAndWait returns when the program cannot be started: error 53
// ("file not found") plus 0x80040000 read as a signed number.
inline constexpr int kStartFailure = 53 - 2147221504;

// The creep of the bar during a long conversion: its step and cap for a run
// over rowCount rows whose bar stood at barValue, rounded half to even.
int CreepStep(int rowCount);
int CreepCap(int rowCount, int barValue);

inline constexpr int kTickMilliseconds = 100;

// What is known of a child beyond its exit code.
struct ChildOutcome {
    QByteArray standardError; // at most 64 KiB of it
    int signal = 0;           // the signal that stopped it, or 0
};

// Runs program with arguments (no shell) and returns its exit code once it
// has ended (a child killed by a signal gives -1), or kStartFailure. Every
// tick (100 ms) it lets the event loop run; with a progress, whose text and
// value (rounded) at the start are the bar's text and value, from the 50th
// tick on the text reads that text + ", Please wait.. N", and every 150
// ticks the value creeps towards the next row's share of rowCount rows. The
// text is put back at the end. The child's standard error and the signal that
// stopped it are kept in outcome when given. The child never outlives the
// program: it is stopped when the program ends, however it ends. The child
// gets the program's environment with the "NAME=value" texts of environment
// added.
int ShellAndWait(const QString& program, const QStringList& arguments, Progress* progress,
                 int rowCount, ChildOutcome* outcome = nullptr,
                 int tickMilliseconds = kTickMilliseconds, const QStringList& environment = {});

} // namespace pictavia
