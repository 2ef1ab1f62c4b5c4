#include "Progress.h"
#include "Shell32.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace pictavia;

namespace {

// The bar as the process runner sees it.
class Bar : public Progress {
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }
    double barValue() const override { return m_value; }
    void setBarValue(double value) override { m_value = value; }

private:
    QString m_text = QLatin1String(kIdleBarText);
    double m_value = 0;
};

} // namespace

TEST(ShellAndWait, MissingProgramFailsAtOnce) {
    Bar bar;
    bar.setText("untouched");
    EXPECT_EQ(ShellAndWait("/no/such/program", {}, &bar, 1), -2147221451);
    EXPECT_EQ(kStartFailure, -2147221451);
    EXPECT_EQ(bar.text(), "untouched");
}

TEST(ShellAndWait, ReturnsTheExitCodeAndTheErrorsOfAFastChild) {
    Bar bar;
    ChildOutcome outcome;
    QElapsedTimer timer;
    timer.start();
    bar.setText("Processing: a.png");
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "echo boom >&2; echo out; exit 3"}, &bar, 2, &outcome), 3);
    EXPECT_LT(timer.elapsed(), 1000) << "no sleep after the child's end";
    EXPECT_EQ(outcome.standardError, "boom\n");
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(bar.text(), "Processing: a.png");
    // An empty text comes back as "Progress Bar"; no bar at all only waits.
    bar.setText("");
    EXPECT_EQ(ShellAndWait("/bin/true", {}, &bar, 1), 0);
    EXPECT_EQ(bar.text(), "Progress Bar");
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "exit 7"}, nullptr, 1), 7);
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "kill -9 $$"}, nullptr, 1, &outcome), -1);
    EXPECT_EQ(outcome.signal, 9);
}

TEST(ShellAndWait, TheChildDoesNotOutliveTheProgram) {
    // A program that runs a long child through ShellAndWait and is killed:
    // the child goes with it.
    QTemporaryDir dir;
    const QString pidFile = dir.path() + "/child.pid";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SHELL_AND_WAIT_PID_FILE", pidFile);
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=ShellAndWait.DISABLED_RunsALongChild", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(program.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(pidFile) && timer.elapsed() < 10000)
        QThread::msleep(20);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(child, 0);
    ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished();
    timer.restart();
    while (::kill(child, 0) == 0 && timer.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_NE(::kill(child, 0), 0) << "the child " << child << " still runs";
}

// Run by TheChildDoesNotOutliveTheProgram in a process of its own.
TEST(ShellAndWait, DISABLED_RunsALongChild) {
    const QByteArray pidFile = qgetenv("SHELL_AND_WAIT_PID_FILE");
    ShellAndWait("/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 60", QString::fromLocal8Bit(pidFile)},
                 nullptr, 1);
}

TEST(ShellAndWait, SlowChildShowsTheWaitingText) {
    Bar bar;
    bar.setBarValue(33.3);
    bar.setText("Processing: big.png");
    QStringList seen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { seen << bar.text(); });
    sampler.start(25);
    // Ticks of 10 ms: the waiting text and the first creep from the 50th
    // tick on, as after 5 s with the real 100 ms ticks.
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "sleep 1"}, &bar, 3, nullptr, 10), 0);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), "Processing: big.png");
    EXPECT_TRUE(seen.last().startsWith("Processing: big.png, Please wait.. ")) << seen.last().toStdString();
    // The first milestone writes the unchanged value back.
    EXPECT_EQ(bar.barValue(), 33);
    EXPECT_EQ(bar.text(), "Processing: big.png");
}

TEST(ShellAndWait, CreepStepsAndCaps) {
    const std::pair<int, int> steps[] = {{1, 10}, {2, 5}, {3, 3}, {4, 2}, {6, 2},
                                         {7, 1},  {19, 1}, {20, 0}, {100, 0}};
    for (const auto& [rows, step] : steps)
        EXPECT_EQ(CreepStep(rows), step) << rows;
    EXPECT_EQ(CreepCap(1, 100), 190);
    EXPECT_EQ(CreepCap(3, 33), 63);  // 33.33 + 33 - 3 = 63.33
    EXPECT_EQ(CreepCap(4, 25), 48);  // 25 + 25 - 2
    EXPECT_EQ(CreepCap(8, 12), 24);  // 12.5 + 12 - 1 = 23.5, to even
    EXPECT_EQ(CreepCap(8, 13), 24);  // 24.5, to even
}
