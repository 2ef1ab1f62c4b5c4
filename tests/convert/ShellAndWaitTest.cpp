#include "Progress.h"
#include "Shell32.h"
#include "support/RecordingProgress.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace pictavia;
using Bar = pictavia::testing::RecordingProgress;

namespace {

// A tick so long that a wait for one would never end the test.
constexpr int kHourTick = 3600 * 1000;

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
    bar.setText("Processing: a.png");
    // Returns once the child has ended, not at the next tick: with ticks of
    // an hour, only the child's end can end the wait.
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "echo boom >&2; echo out; exit 3"}, &bar, 2, &outcome,
                           kHourTick),
              3);
    EXPECT_EQ(outcome.standardError, "boom\n");
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(bar.text(), "Processing: a.png");
    // An empty text comes back as "Progress Bar"; no bar at all only waits.
    bar.setText("");
    EXPECT_EQ(ShellAndWait("/bin/true", {}, &bar, 1, nullptr, kHourTick), 0);
    EXPECT_EQ(bar.text(), "Progress Bar");
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "exit 7"}, nullptr, 1, nullptr, kHourTick), 7);
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "kill -9 $$"}, nullptr, 1, &outcome, kHourTick), -1);
    EXPECT_EQ(outcome.signal, 9);
}

TEST(ShellAndWait, TheChildDoesNotOutliveTheProgram) {
    // A program that runs a long child through ShellAndWait and is killed:
    // the child goes with it. The child tells its process id through a pipe
    // the program and the child inherit.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
    QProcess program;
    program.start(TESTCHILD, {"shell-and-wait", "/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 600",
                              QString("/dev/fd/%1").arg(report[1])});
    ::close(report[1]);
    ASSERT_TRUE(program.waitForStarted());
    FILE* reports = ::fdopen(report[0], "r");
    ASSERT_NE(reports, nullptr);
    long child = 0;
    const int got = std::fscanf(reports, "%ld", &child);
    std::fclose(reports);
    ASSERT_EQ(got, 1) << "the child told no process id";
    ASSERT_GT(child, 0);
    // A handle on the child, taken while it surely runs, which becomes
    // readable once it has ended.
    const int handle = int(::syscall(SYS_pidfd_open, pid_t(child), 0));
    ASSERT_GE(handle, 0);
    ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished();
    pollfd ended{handle, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 60000), 1) << "the child " << child << " still runs";
    ::close(handle);
}

TEST(ShellAndWait, SlowChildShowsTheWaitingText) {
    // The child runs until the test lets it go, through a FIFO: once the bar
    // has counted a few ticks of waiting.
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.path() + "/go");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    Bar bar;
    bar.setBarValue(33.3);
    bar.setText("Processing: big.png");
    int waiting = 0;
    bool released = false;
    bar.onText = [&](const QString& text) {
        if (text.startsWith("Processing: big.png, Please wait.. "))
            ++waiting;
        if (released || waiting < 3)
            return;
        // Fails while the child has not opened the FIFO yet; then the next
        // tick tries again.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            released = ::write(fd, "go\n", 3) == 3;
            ::close(fd);
        }
    };
    // Ticks of 10 ms: the waiting text and the first creep from the 50th
    // tick on, as after 5 s with the real 100 ms ticks.
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "read line < \"$0\"", dir.path() + "/go"}, &bar, 3,
                           nullptr, 10),
              0);
    ASSERT_GE(bar.texts.size(), 5) << bar.texts.join('|').toStdString();
    EXPECT_EQ(bar.texts.first(), "Processing: big.png");
    // One more every tick, counting from 0, until the child has ended.
    for (qsizetype i = 1; i + 1 < bar.texts.size(); ++i)
        EXPECT_EQ(bar.texts[i], "Processing: big.png, Please wait.. " + QString::number(i - 1));
    // The first milestone writes the unchanged value back.
    EXPECT_EQ(bar.values, QList<double>({33.3, 33}));
    EXPECT_EQ(bar.barValue(), 33);
    EXPECT_EQ(bar.text(), "Processing: big.png");
}

TEST(ShellAndWait, CreepStepsAndCaps) {
    const std::pair<int, int> steps[] = {{1, 10}, {2, 5},  {3, 3},  {4, 2},  {6, 2},
                                         {7, 1},  {19, 1}, {20, 0}, {100, 0}};
    for (const auto& [rows, step] : steps)
        EXPECT_EQ(CreepStep(rows), step) << rows;
    EXPECT_EQ(CreepCap(1, 100), 190);
    EXPECT_EQ(CreepCap(3, 33), 63); // 33.33 + 33 - 3 = 63.33
    EXPECT_EQ(CreepCap(4, 25), 48); // 25 + 25 - 2
    EXPECT_EQ(CreepCap(8, 12), 24); // 12.5 + 12 - 1 = 23.5, to even
    EXPECT_EQ(CreepCap(8, 13), 24); // 24.5, to even
}
