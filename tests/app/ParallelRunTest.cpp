// A run keeps a converter going on every core it may use: several rows
// convert at once while rows are dragged and files dropped, and what the
// user sees is what a run one row at a time shows.
#include "ConversionRun.h"
#include "FileListModel.h"
#include "PathUtils.h"
#include "ProgressBar.h"
#include "support/TestWindow.h"
#include "support/TiffReader.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <sched.h>
#include <unistd.h>

using namespace pictavia;

namespace {

// What a look during the run saw.
struct Look {
    QString named;         // the file the bar names
    QList<int> running;    // the rows whose converter runs (the run's count of rows taken)
    QList<int> unfinished; // the rows whose working copy is still there
};

// The number n of a working file "temp-<n>.png" at the end of text, or 0.
int workingRow(const QString& text) {
    static const QRegularExpression name(QStringLiteral("/temp-(\\d+)\\.png$"));
    const QRegularExpressionMatch match = name.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The rows whose converter runs now: the children of this process, by the
// working copy each converts.
QList<int> runningConverters() {
    QList<int> rows;
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        if (!entry.front().isDigit())
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, not ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[1] != self || fields[0] == "Z")
            continue;
        QFile command("/proc/" + entry + "/cmdline");
        if (!command.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = command.readAll().split('\0');
        for (const QByteArray& argument : arguments)
            if (const int row = workingRow(QFile::decodeName(argument)); row > 0)
                rows << row;
    }
    return rows;
}

// The cores the calling thread may use, cut down to the first n of them;
// false when there are fewer.
bool keepCores(int n, cpu_set_t* before) {
    if (::sched_getaffinity(0, sizeof *before, before) != 0 || CPU_COUNT(before) < n)
        return false;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < n; ++cpu)
        if (CPU_ISSET(cpu, before)) {
            CPU_SET(cpu, &some);
            ++kept;
        }
    return ::sched_setaffinity(0, sizeof some, &some) == 0;
}

class ParallelRun : public pictavia::testing::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        if (restore)
            ::sched_setaffinity(0, sizeof cores, &cores);
        RunTest::TearDown();
    }
    QString photo(const QString& name) {
        const QString path = files.path() + "/" + name;
        QFile::copy(pictavia::testing::BuiltProgramFolder() + "/Samples/harbour-evening.png", path);
        return path;
    }
    QString damaged(const QString& name) {
        const QString path = files.path() + "/" + name;
        QFile bad(path);
        EXPECT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("\x89PNG\r\n\x1a\nnot really");
        return path;
    }
    // The rows whose working copy is in the run's working folder.
    QList<int> unfinishedRows() const {
        QList<int> rows;
        const QDir tempFolder(temp.path());
        for (const QString& work : tempFolder.entryList({"pictavia-*"}, QDir::Dirs))
            for (const QString& name :
                 QDir(tempFolder.filePath(work)).entryList({"temp-*.png"}, QDir::Files))
                rows << workingRow("/" + name);
        return rows;
    }
    void runOnCores(int n);

    cpu_set_t cores;
    bool restore = false;
};

// Sixteen rows, three of them damaged and one missing; while the first
// converts the last is dragged up among those not taken yet, and while the
// fifth converts two files are dropped on the list.
void ParallelRun::runOnCores(int n) {
    if (!keepCores(n, &cores))
        GTEST_SKIP() << "this machine lets the test use fewer than " << n << " cores";
    restore = true;
    ASSERT_EQ(UsableCores(), n);
    QStringList bad;
    for (int i = 1; i <= 16; ++i) {
        const QString name = QString("r%1.png").arg(i, 2, 10, QChar('0'));
        if (i == 3 || i == 7 || i == 16)
            window->fileList().AddListEntry(damaged(name));
        else if (i == 13)
            window->fileList().AddListEntry(files.path() + "/" + name);
        else
            window->fileList().AddListEntry(photo(name));
    }
    const QStringList dropped = {photo("x-late.png"), damaged("y-late.png")};

    auto* bar = control<ProgressBar>("ProgressBar1");
    QStringList named; // the files the bar names, in turn
    QObject::connect(bar, &QProgressBar::valueChanged, [&] {
        // The text follows the value at once; read it once it stands.
        QTimer::singleShot(0, bar, [&] {
            if (bar->text().startsWith("Processing: "))
                named << bar->text().mid(12);
        });
    });
    QList<Look> looks;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (bar->text().startsWith("Processing: "))
            looks << Look{bar->text().mid(12), runningConverters(), unfinishedRows()};
    });
    look.start(1);
    whileConverting("r01.png", [&] {
        QTreeView* list = listView();
        list->scrollToBottom();
        press(16);
        for (int row = 15; row >= 11; --row)
            dragOver(row);
        release(11);
    });
    whileConverting("r05.png", [&] { window->addPathsAsDropped(dropped); });
    QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton);
    look.stop();

    // The bar named every row once, in the list's order as it now stands:
    // the rows that moved had not been taken yet.
    const QStringList list = pictavia::testing::ListTexts(window->fileList());
    ASSERT_EQ(list.size(), 18);
    QStringList inListOrder;
    for (const QString& row : list)
        inListOrder << GetFileNamePart(row);
    EXPECT_EQ(inListOrder.mid(10, 2), QStringList({"r16.png", "r11.png"})) << "dragged";
    EXPECT_EQ(inListOrder.mid(16), QStringList({"x-late.png", "y-late.png"})) << "dropped";
    EXPECT_EQ(named, inListOrder);

    // Every good row converted, once; the failures in the list's order.
    QStringList results, failures;
    for (const QString& row : list) {
        if (row.endsWith("-late.png") ? row == dropped[1]
                                      : QRegularExpression("r(03|07|13|16)").match(row).hasMatch())
            failures << row;
        else
            results << StripExtension(GetFileNamePart(row)) + ".tif";
    }
    results.sort();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), results);
    const QString message = lastMessage();
    EXPECT_TRUE(message.startsWith("Done.\r\n\r\n5 of 18 files were not converted:\r\n"))
        << message.toStdString();
    const QStringList details = desktop.messages.last().details.split("\r\n");
    ASSERT_EQ(details.size(), failures.size()) << message.toStdString();
    for (qsizetype i = 0; i < failures.size(); ++i)
        EXPECT_TRUE(details[i].startsWith(failures[i] + ": ")) << details[i].toStdString();
    EXPECT_EQ(details[failures.indexOf(files.path() + "/r13.png")],
              files.path() + "/r13.png: the file does not exist");

    // Whenever the run let the window look, the bar named the oldest row
    // still converting: its working copy was there and no older row's; and
    // never more than n converters ran at once.
    ASSERT_FALSE(looks.isEmpty());
    qsizetype most = 0;
    for (const Look& seen : looks) {
        const int oldest = int(named.indexOf(seen.named)) + 1;
        ASSERT_GT(oldest, 0) << seen.named.toStdString();
        for (int row : seen.unfinished)
            EXPECT_GE(row, oldest) << seen.named.toStdString() << " named, row " << row;
        for (int row : seen.running)
            EXPECT_GE(row, oldest) << seen.named.toStdString() << " named, row " << row;
        // The missing file had no working copy; the last row's is gone while
        // the run ends, before the bar goes back to "Progress Bar".
        if (seen.named != "r13.png" && seen.named != named.last()) {
            EXPECT_TRUE(seen.unfinished.contains(oldest)) << seen.named.toStdString();
        }
        EXPECT_LE(seen.running.size(), n);
        most = std::max(most, seen.running.size());
    }
    EXPECT_EQ(most, n) << "conversions at once";
}

} // namespace

TEST_F(ParallelRun, OneCoreConvertsOneRowAtATime) {
    runOnCores(1);
}

TEST_F(ParallelRun, TwoCoresConvertTwoRowsAtOnce) {
    runOnCores(2);
}

// Closing the window while converters run side by side stops every one of
// them and removes the working folder, as it does with one.
TEST_F(ParallelRun, ClosingStopsEveryConverter) {
    if (!keepCores(2, &cores))
        GTEST_SKIP() << "this machine lets the test use fewer than 2 cores";
    restore = true;
    for (int i = 1; i <= 12; ++i)
        window->fileList().AddListEntry(photo(QString("p%1.png").arg(i)));
    // The window closes at the first look, from the third row on, that finds
    // a converter running: a converter that has just ended and not yet been
    // reaped by the run is no longer seen as running.
    qsizetype runningAtClose = 0;
    bool closed = false;
    auto* bar = control<ProgressBar>("ProgressBar1");
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&] {
        QTimer::singleShot(0, bar, [&] {
            static const QRegularExpression named(QStringLiteral("^Processing: p(\\d+)\\.png"));
            const QRegularExpressionMatch match = named.match(bar->text());
            if (closed || !match.hasMatch() || match.captured(1).toInt() < 3)
                return;
            runningAtClose = runningConverters().size();
            if (runningAtClose == 0)
                return;
            closed = true;
            window->close();
        });
    });
    QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton);
    EXPECT_TRUE(IsClosing());
    EXPECT_GE(runningAtClose, 1);
    EXPECT_EQ(runningConverters(), QList<int>()) << "a converter outlived the run";
    EXPECT_LT(QDir(out).entryList(QDir::Files).size(), 12);
    EXPECT_TRUE(workingFolderGone());
    EXPECT_TRUE(desktop.messages.isEmpty()) << "no report, no Done.";
}

// Two rows that would write one result convert side by side: the first in the
// list keeps it, unless it fails, and then the second writes it.
TEST_F(ParallelRun, RowsMeetingAtOneResultKeepTheListsOrder) {
    if (!keepCores(2, &cores))
        GTEST_SKIP() << "this machine lets the test use fewer than 2 cores";
    restore = true;
    QDir().mkpath(files.path() + "/one");
    QDir().mkpath(files.path() + "/two");
    const QString first = photo("one/same.png");
    const QString second = files.path() + "/two/same.png";
    QFile::copy(pictavia::testing::BuiltProgramFolder() + "/Samples/grey-ramp.png", second);
    window->fileList().AddListEntry(first);
    window->fileList().AddListEntry(second);
    QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton);
    EXPECT_EQ(lastMessage(), "Done.\r\n\r\n1 of 2 files were not converted:\r\n" + second +
                                 ": same.tif was already written in this run from " + first);
    EXPECT_EQ(readTiff(NativePath(out + "/same.tif").toStdString()).samplesPerPixel, 3);

    // The first is damaged now: the second's result is the one written.
    QFile::remove(out + "/same.tif");
    QFile::remove(first);
    damaged("one/same.png");
    QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton);
    EXPECT_TRUE(lastMessage().startsWith("Done.\r\n\r\n1 of 2 files were not converted:\r\n" +
                                         first + ": "))
        << lastMessage().toStdString();
    EXPECT_EQ(readTiff(NativePath(out + "/same.tif").toStdString()).samplesPerPixel, 1);
}
