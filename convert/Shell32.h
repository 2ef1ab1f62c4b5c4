// The process runner: starts the converter and waits for its end while the
// window stays alive and the progress bar tells that work goes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace pictavia {

class ProgressBar;

// What ShellAndWait returns when the program cannot be started: error 53
// ("file not found") plus 0x80040000 read as a signed number.
inline constexpr int kStartFailure = 53 - 2147221504;

// The window style as the process start takes it: missing, below 0 or above
// 6 means 6. (Linux shows no window for the converter either way.)
int NormalisedWindowStyle(std::optional<int> windowStyle);

// The creep of the bar during a long conversion: its step and cap for a run
// over rowCount rows whose bar stood at barValue, rounded half to even.
int CreepStep(int rowCount);
int CreepCap(int rowCount, int barValue);

// Runs program with arguments (no shell) and returns its exit code once it
// has ended (a child killed by a signal gives -1), or kStartFailure. Every
// 100 ms it lets the event loop run; with a bar, from the 50th tick on the
// bar reads barText + ", Please wait.. N", and every 150 ticks its value
// creeps towards the next row's share. The bar's text is put back at the end.
// The child's standard error is kept in standardError when given.
int ShellAndWait(const QString& program, const QStringList& arguments,
                 std::optional<int> windowStyle, ProgressBar* bar, const QString& barText,
                 int barValue, int rowCount, QByteArray* standardError = nullptr);

} // namespace pictavia
