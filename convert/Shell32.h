// The process runner: starts the converter and waits for its end while the
// window stays alive and the progress bar tells that work goes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QEventLoop;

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

// The bar while a child runs: from the 50th tick on its text reads the text
// it had at the start + ", Please wait.. N", and every 150 ticks its value
// creeps towards the next row's share of rowCount rows. ShellAndWait shows
// it for its one child, the conversion run for its oldest row.
class WaitingBar {
  public:
    // Reads the bar's text and value (rounded) as they stand; no bar, no show.
    WaitingBar(Progress* progress, int rowCount);
    // One tick of waiting. What the bar throws goes to the caller.
    void tick();
    // Puts the text back ("Progress Bar" for an empty one).
    void restore();

  private:
    Progress* m_progress;
    QString m_text;
    int m_value = 0;
    int m_rowCount;
    int m_counter = 0;
};

// Children that run at once, each started as ShellAndWait starts its one,
// and waited for together: the conversion run keeps a converter going on
// every core. Every child still running is stopped when the object goes.
class Children {
  public:
    Children();
    ~Children();
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // Starts program with arguments (no shell) and the "NAME=value" texts of
    // environment added to the program's own. Returns the child's number, or
    // 0 when it cannot be started.
    int start(const QString& program, const QStringList& arguments,
              const QStringList& environment = {});
    // How many children have not ended yet.
    int running() const;
    bool ended(int child) const;
    // The exit code of a child that has ended (-1 when a signal stopped it),
    // with its standard error and signal in outcome when given; the child is
    // forgotten.
    int collect(int child, ChildOutcome* outcome = nullptr);
    // Stops a child at once; it counts as ended.
    void stop(int child);
    // Lets the event loop run until one of the children running at the call
    // ends (returns at once when none runs), stepping the bar every tick when
    // one is given. Once the window is closing, every child is stopped and
    // Closing thrown; a failure of the bar comes back here once the loop has
    // returned.
    void waitForAnEnd(WaitingBar* bar, int tickMilliseconds = kTickMilliseconds);

  private:
    struct Child;
    std::map<int, std::unique_ptr<Child>> m_children;
    int m_last = 0;
    QEventLoop* m_waiting = nullptr;
};

} // namespace pictavia
