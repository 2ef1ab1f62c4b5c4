#include "convert/Shell32.h"

#include "app/ErrorReport.h"
#include "app/EventPump.h"
#include "app/ProgressBar.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <exception>

namespace pictavia {

namespace {

constexpr int kTickMilliseconds = 100;
constexpr int kWaitingTextFrom = 50;
constexpr int kCreepEvery = 150;
constexpr qint64 kMaxErrorBytes = 64 * 1024;

// Rounds to the nearest whole number, halves to even.
double roundHalfEven(double value) { return std::nearbyint(value); }

double rowShare(int rowCount) {
    if (rowCount == 0)
        throw Failure(QStringLiteral("Division by zero"));
    return 100.0 / rowCount;
}

} // namespace

int NormalisedWindowStyle(std::optional<int> windowStyle) {
    return !windowStyle || *windowStyle < 0 || *windowStyle > 6 ? 6 : *windowStyle;
}

int CreepStep(int rowCount) { return int(roundHalfEven(rowShare(rowCount) / 10)); }

int CreepCap(int rowCount, int barValue) {
    return int(roundHalfEven(rowShare(rowCount) + barValue - CreepStep(rowCount)));
}

int ShellAndWait(const QString& program, const QStringList& arguments,
                 std::optional<int> windowStyle, ProgressBar* bar, const QString& barText,
                 int barValue, int rowCount, QByteArray* standardError) {
    (void)NormalisedWindowStyle(windowStyle);
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(-1))
        return kStartFailure;

    QPointer<ProgressBar> shownBar(bar);
    QEventLoop wait;
    QTimer tick;
    tick.setInterval(kTickMilliseconds);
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
            if (!shownBar)
                return;
            ++counter;
            if (counter < kWaitingTextFrom)
                return;
            const int waited = counter - kWaitingTextFrom;
            shownBar->setText(barText + (barText.isEmpty() ? QString() : QStringLiteral(", ")) +
                              QStringLiteral("Please wait.. ") + QString::number(waited));
            if (waited % kCreepEvery == 0) {
                const int step = CreepStep(rowCount);
                const int cap = CreepCap(rowCount, barValue);
                const double x = double(waited / kCreepEvery) * step + barValue;
                shownBar->setBarValue(x < cap ? x : cap);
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
    if (standardError)
        *standardError = errors;
    if (shownBar)
        shownBar->setText(barText.isEmpty() ? QStringLiteral("Progress Bar") : barText);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace pictavia
