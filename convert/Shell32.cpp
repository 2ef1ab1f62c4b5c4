/*
 * Runs converter processes and waits for them while a Qt event loop keeps the window alive.
 * Children owns each QProcess under a number and keeps its standard error, up to a cap, as it
 * arrives. A child is marked ended by its finished signal or by a sweep of process states.
 * waitForAnEnd spins a local event loop, ticked by a timer, until a child ends, and steps a
 * WaitingBar that rewrites the bar's text and creeps its value. ShellAndWait is the one-child
 * case: start, wait, collect, then put the text back.
 */
#include "Shell32.h"

#include "ErrorReport.h"
#include "EventPump.h"
#include "Progress.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <exception>
#include <sys/prctl.h>
#include <unistd.h>

namespace pictavia {

namespace {

constexpr int kWaitingTextFrom = 50;
constexpr int kCreepEvery = 150;
constexpr qint64 kMaxErrorBytes = 64 * 1024;

// Rounds to the nearest whole number, halves to even.
double roundHalfEven(double value) {
    // std::nearbyint rounds in the current rounding mode, which by default rounds to nearest with
    // halves to even: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

double rowShare(int rowCount) {
    // A run over no rows has no share, so the Failure reaches whoever called CreepStep or
    // CreepCap.
    if (rowCount == 0)
        throw Failure(QStringLiteral("Division by zero"));
    return 100.0 / rowCount;
}

} // namespace

int CreepStep(int rowCount) {
    // A tenth of one row's share: for 4 rows, 25 / 10 = 2.5, which rounds to 2.
    return int(roundHalfEven(rowShare(rowCount) / 10));
}

int CreepCap(int rowCount, int barValue) {
    // One row's share above the starting value, less one step: for 4 rows starting from 50, 25 +
    // 50 - 2 = 73.
    return int(roundHalfEven(rowShare(rowCount) + barValue - CreepStep(rowCount)));
}

WaitingBar::WaitingBar(Progress* progress, int rowCount)
    : m_progress(progress), m_text(progress ? progress->text() : QString()),
      m_value(progress ? int(roundHalfEven(progress->barValue())) : 0), m_rowCount(rowCount) {}

void WaitingBar::tick() {
    if (!m_progress)
        return;
    ++m_counter;
    if (m_counter < kWaitingTextFrom)
        return;
    // waited is 0 at the 50th tick, so the first text shown ends in "Please wait.. 0".
    const int waited = m_counter - kWaitingTextFrom;
    m_progress->setText(m_text + (m_text.isEmpty() ? QString() : QStringLiteral(", ")) +
                        QStringLiteral("Please wait.. ") + QString::number(waited));
    // With 4 rows starting from 50, the value goes to 50, 52 and 54 at waited 0, 150 and 300, and
    // never goes past the cap of 73.
    if (waited % kCreepEvery == 0) {
        const int step = CreepStep(m_rowCount);
        const int cap = CreepCap(m_rowCount, m_value);
        const double x = double(waited / kCreepEvery) * step + m_value;
        m_progress->setBarValue(x < cap ? x : cap);
    }
}

void WaitingBar::restore() {
    if (m_progress)
        m_progress->setText(m_text.isEmpty() ? QLatin1String(kIdleBarText) : m_text);
}

struct Children::Child {
    QProcess process;
    QByteArray errors; // at most kMaxErrorBytes of its standard error
    bool ended = false;

    void keepErrors() {
        const QByteArray more = process.readAllStandardError();
        // Bytes beyond the 64 KiB limit are read and then dropped, so the pipe keeps draining.
        if (errors.size() < kMaxErrorBytes)
            errors += more.left(kMaxErrorBytes - errors.size());
    }
};

Children::Children() = default;

Children::~Children() {
    for (auto& [number, child] : m_children)
        stop(number);
}

int Children::start(const QString& program, const QStringList& arguments,
                    const QStringList& environment) {
    auto child = std::make_unique<Child>();
    QProcess& process = child->process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        // Each text is split at its first '=', so the value may itself contain '=' signs.
        for (const QString& variable : environment)
            variables.insert(variable.section(QLatin1Char('='), 0, 0),
                             variable.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(variables);
    }
    // The child is stopped when the program ends, even by a signal or an
    // exit that runs no clean-up of ours.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal would never arrive, so the
        // child leaves at once.
        if (::getppid() != parent)
            ::_exit(127); // the program ended before the child was set up
    });
    Child* raw = child.get();
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [raw] { raw->keepErrors(); });
    // Quitting the waiting loop here lets waitForAnEnd return as soon as a child ends, rather than
    // at the next tick.
    QObject::connect(&process, &QProcess::finished, &process, [this, raw] {
        raw->ended = true;
        if (m_waiting)
            m_waiting->quit();
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return 0;
    // Numbers start at 1, which leaves 0 free to mean a failed start. A child that fails to start
    // is destroyed here without being recorded.
    m_children.emplace(++m_last, std::move(child));
    return m_last;
}

int Children::running() const {
    int count = 0;
    for (const auto& entry : m_children)
        count += entry.second->ended ? 0 : 1;
    return count;
}

bool Children::ended(int child) const {
    const auto found = m_children.find(child);
    return found == m_children.end() || found->second->ended;
}

int Children::collect(int number, ChildOutcome* outcome) {
    const auto found = m_children.find(number);
    if (found == m_children.end())
        return kStartFailure;
    Child& child = *found->second;
    // A child that was stopped but not yet reaped is waited for here, and a last keepErrors takes
    // whatever standard error is left.
    if (child.process.state() != QProcess::NotRunning)
        child.process.waitForFinished(-1);
    child.keepErrors();
    if (outcome) {
        outcome->standardError = child.errors;
        // On a crash exit, the signal is read from the exit code.
        outcome->signal =
            child.process.exitStatus() == QProcess::CrashExit ? child.process.exitCode() : 0;
    }
    const int code =
        child.process.exitStatus() == QProcess::NormalExit ? child.process.exitCode() : -1;
    m_children.erase(found);
    return code;
}

void Children::stop(int number) {
    const auto found = m_children.find(number);
    if (found == m_children.end())
        return;
    QProcess& process = found->second->process;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // The child stays in the map, marked ended, until collect is called for it.
        process.waitForFinished(1000);
    }
    found->second->ended = true;
}

void Children::waitForAnEnd(WaitingBar* bar, int tickMilliseconds) {
    // The wait ends only when the running count drops below its value at the time of the call.
    const int before = running();
    // A child whose end the event loop has seen counts as ended.
    auto anEnd = [&] {
        for (auto& entry : m_children)
            if (entry.second->process.state() == QProcess::NotRunning)
                entry.second->ended = true;
        return running() < before;
    };
    if (before == 0 || anEnd())
        return;
    QEventLoop wait;
    QTimer tick;
    tick.setInterval(tickMilliseconds);
    std::exception_ptr failure;
    // Exceptions must not cross Qt's event loop, so a tick that throws is caught here and the loop
    // is quit.
    QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
        try {
            if (anEnd()) {
                wait.quit();
                return;
            }
            if (bar)
                bar->tick();
        } catch (...) {
            // Failures of the bar go to the caller once the loop has returned.
            failure = std::current_exception();
            wait.quit();
        }
    });
    m_waiting = &wait;
    tick.start();
    wait.exec();
    tick.stop();
    m_waiting = nullptr;
    if (IsClosing()) {
        // The window is closing: the converters go with it.
        for (auto& entry : m_children)
            stop(entry.first);
        throw Closing{};
    }
    if (failure)
        std::rethrow_exception(failure);
}

int ShellAndWait(const QString& program, const QStringList& arguments, Progress* progress,
                 int rowCount, ChildOutcome* outcome, int tickMilliseconds,
                 const QStringList& environment) {
    WaitingBar waiting(progress, rowCount);
    Children children;
    const int child = children.start(program, arguments, environment);
    if (child == 0)
        return kStartFailure;
    children.waitForAnEnd(progress ? &waiting : nullptr, tickMilliseconds);
    const int exitCode = children.collect(child, outcome);
    waiting.restore();
    return exitCode;
}

} // namespace pictavia
