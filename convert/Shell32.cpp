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
    return std::nearbyint(value);
}

double rowShare(int rowCount) {
    if (rowCount == 0)
        throw Failure(QStringLiteral("Division by zero"));
    return 100.0 / rowCount;
}

} // namespace

int CreepStep(int rowCount) {
    return int(roundHalfEven(rowShare(rowCount) / 10));
}

int CreepCap(int rowCount, int barValue) {
    return int(roundHalfEven(rowShare(rowCount) + barValue - CreepStep(rowCount)));
}

int ShellAndWait(const QString& program, const QStringList& arguments, Progress* progress,
                 int rowCount, ChildOutcome* outcome, int tickMilliseconds,
                 const QStringList& environment) {
    const QString barText = progress ? progress->text() : QString();
    const int barValue = progress ? int(roundHalfEven(progress->barValue())) : 0;
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardInputFile(QProcess::nullDevice());
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : environment)
            variables.insert(variable.section(QLatin1Char('='), 0, 0),
                             variable.section(QLatin1Char('='), 1));
        child.setProcessEnvironment(variables);
    }
    // The child is stopped when the program ends, even by a signal or an
    // exit that runs no clean-up of ours.
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the program ended before the child was set up
    });
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(-1))
        return kStartFailure;

    QEventLoop wait;
    QTimer tick;
    tick.setInterval(tickMilliseconds);
    int counter = 0;
    std::exception_ptr failure;
    QByteArray errors;
    auto keepErrors = [&] {
        const QByteArray more = child.readAllStandardError();
        if (errors.size() < kMaxErrorBytes)
            errors += more.left(kMaxErrorBytes - errors.size());
    };
    QObject::connect(&child, &QProcess::readyReadStandardError, &wait, keepErrors);
    QObject::connect(&child, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
        try {
            if (child.state() == QProcess::NotRunning) {
                wait.quit();
                return;
            }
            if (!progress)
                return;
            ++counter;
            if (counter < kWaitingTextFrom)
                return;
            const int waited = counter - kWaitingTextFrom;
            progress->setText(barText + (barText.isEmpty() ? QString() : QStringLiteral(", ")) +
                              QStringLiteral("Please wait.. ") + QString::number(waited));
            if (waited % kCreepEvery == 0) {
                const int step = CreepStep(rowCount);
                const int cap = CreepCap(rowCount, barValue);
                const double x = double(waited / kCreepEvery) * step + barValue;
                progress->setBarValue(x < cap ? x : cap);
            }
        } catch (...) {
            // Failures of the bar go to the caller once the loop has returned.
            failure = std::current_exception();
            wait.quit();
        }
    });
    tick.start();
    if (child.state() != QProcess::NotRunning)
        wait.exec();
    tick.stop();
    if (IsClosing()) {
        child.kill(); // the window is closing: the converter goes with it
        child.waitForFinished(1000);
        throw Closing{};
    }
    if (failure)
        std::rethrow_exception(failure);
    if (child.state() != QProcess::NotRunning)
        child.waitForFinished(-1);
    keepErrors();
    if (outcome) {
        outcome->standardError = errors;
        outcome->signal = child.exitStatus() == QProcess::CrashExit ? child.exitCode() : 0;
    }
    if (progress)
        progress->setText(barText.isEmpty() ? QLatin1String(kIdleBarText) : barText);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace pictavia
