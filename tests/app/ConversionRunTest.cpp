/*
 * Drives the main window's conversion run end to end through the RunTest fixture. Each test copies
 * sample images into the fixture's temporary folder and lists them. It sets the combo, the output
 * box and the save options by their control names, clicks start, then checks the closing message
 * recorded by the fake desktop, the files written and the window's idle state. Every check follows
 * start directly, because the click returns only once the run has ended. copyIn, start and
 * expectIdle are shared by the tests.
 */
#include "ConversionRun.h"
#include "FileListModel.h"
#include "PathUtils.h"
#include "ProgressBar.h"
#include "QtDesktop.h"
#include "support/TestWindow.h"
#include "support/TiffReader.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include <csignal>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

using namespace pictavia;

namespace {

// Builds the path of a sample image in the Samples folder beside the built program; nothing here
// checks that the file exists.
QString samplePath(const char* name) {
    return pictavia::testing::BuiltProgramFolder() + "/Samples/" + name;
}

} // namespace

class WindowRun : public pictavia::testing::RunTest {
  protected:
    // Copies a sample under a relative name, making any subfolders first, and returns the copy's
    // full path. The name may differ from the sample's, e.g. "in/.png" or a PNG saved as
    // "photo.tif", so tests can set up odd names. A failed copy is not reported here, so later
    // checks fail instead.
    QString copyIn(const char* sample, const QString& as) {
        const QString path = files.path() + "/" + as;
        QDir().mkpath(GetFolderPart(path));
        QFile::copy(samplePath(sample), path);
        return path;
    }
    // Clicking PushButton2 starts a run; the click returns only after the run and its closing
    // message.
    void start() { QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton); }
    // A run must leave nothing behind: no conversion flagged, the default pointer, the bar back at
    // 0 with its resting text, and the run's working folder removed.
    void expectIdle() {
        EXPECT_FALSE(window->isConverting());
        EXPECT_EQ(window->mousePointer(), DefaultPointer);
        auto* bar = control<ProgressBar>("ProgressBar1");
        EXPECT_EQ(bar->barValue(), 0);
        EXPECT_EQ(bar->text(), "Progress Bar");
        EXPECT_TRUE(workingFolderGone());
    }
};

TEST_F(WindowRun, ConvertsIntoTheOutputFolderAndNextToSources) {
    window->fileList().AddListEntry(copyIn("harbour-evening.png", "in/harbour-evening.png"));
    window->fileList().AddListEntry(copyIn("poster-palette.png", "in/poster.palette.png"));
    window->fileList().AddListEntry(copyIn("line-art-300dpi.png", "in/.png"));
    // Index 2 of Combo1 is the choice that the check below expects to give COMPRESSION_LZW.
    control<QComboBox>("Combo1")->setCurrentIndex(2);
    QList<QString> barTexts;
    QList<double> barValues;
    auto* bar = control<ProgressBar>("ProgressBar1");
    // Records the bar's text and value on each value change, so the first step can be checked:
    // with three rows, the first finished row gives 100 / 3, about 33.33.
    QObject::connect(bar, &QProgressBar::valueChanged, [&] {
        barTexts << bar->text();
        barValues << bar->barValue();
    });
    start();
    EXPECT_EQ(lastMessage(), "Done.");
    expectIdle();
    // Hidden files are listed so the result of "in/.png" shows. That whole name ".png" gets .tif
    // added, while "poster.palette.png" loses only its last suffix.
    const QStringList results = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(results, QStringList({".png.tif", "harbour-evening.tif", "poster.palette.tif"}));
    // The photo matches its PNG pixel for pixel.
    const TiffImage tif = readTiff(QFile::encodeName(out + "/harbour-evening.tif").toStdString());
    ASSERT_TRUE(tif.ok) << tif.error;
    EXPECT_EQ(tif.compression, COMPRESSION_LZW);
    const QImage png(samplePath("harbour-evening.png"));
    ASSERT_EQ(int(tif.width), png.width());
    // Compares every 5th column of every 7th row with the PNG, on the red and blue samples
    // (channels 0 and 2), which keeps the loop short.
    for (int y = 0; y < png.height(); y += 7)
        for (int x = 0; x < png.width(); x += 5) {
            const QRgb p = png.pixel(x, y);
            ASSERT_EQ(tif.sample(x, y, 0), unsigned(qRed(p)));
            ASSERT_EQ(tif.sample(x, y, 2), unsigned(qBlue(p)));
        }
    // At least one value change per row; the first is one row done of three.
    EXPECT_GE(barValues.size(), 3);
    EXPECT_NEAR(barValues.value(0), 33.33, 0.01);

    // Next to the sources, with G4.
    QTest::mouseClick(control<QRadioButton>("Option2"), Qt::LeftButton);
    // Index 7 of Combo1 is the choice expected to give CCITT Group 4, checked below on the file
    // written beside its source.
    control<QComboBox>("Combo1")->setCurrentIndex(7);
    start();
    EXPECT_EQ(lastMessage(), "Done.");
    const TiffImage fax =
        readTiff(QFile::encodeName(files.path() + "/in/harbour-evening.tif").toStdString());
    EXPECT_EQ(fax.compression, COMPRESSION_CCITTFAX4);
    EXPECT_TRUE(QFile::exists(files.path() + "/in/poster.palette.tif"));
    expectIdle();
}

TEST_F(WindowRun, EarlyExitsLeaveTheRunIdle) {
    // With an empty list the run stops at once with a message titled with the program name and
    // never enters the converting state.
    start();
    EXPECT_EQ(lastMessage(), "No files added.");
    EXPECT_EQ(desktop.messages.last().title, "Pictavia");
    EXPECT_FALSE(window->isConverting());
    window->fileList().AddListEntry(copyIn("grey-ramp.png", "grey.png"));
    // An empty box, a folder that does not exist and a path naming a regular file are each refused
    // as the output folder.
    for (const QString& text :
         QStringList{"", files.path() + "/missing/", files.path() + "/grey.png"}) {
        control<QLineEdit>("Text2")->setText(text);
        start();
        EXPECT_EQ(lastMessage(), "Folder does not exist. Please select another folder.");
        EXPECT_FALSE(window->isConverting());
    }
    // With the results next to the sources the box is not looked at.
    QTest::mouseClick(control<QRadioButton>("Option2"), Qt::LeftButton);
    start();
    EXPECT_EQ(lastMessage(), "Done.");
    EXPECT_TRUE(QFile::exists(files.path() + "/grey.tif"));
}

TEST_F(WindowRun, DestinationFormsAndAResultOfThisRunIsNeverReplaced) {
    const QString one = copyIn("grey-ramp.png", "one/same.png");
    const QString two = copyIn("glass-badge.png", "two/same.png");
    window->fileList().AddListEntry(one);
    window->fileList().AddListEntry(two);
    window->fileList().AddListEntry(one); // the same file twice: converted once, not reported
    // A result from before the run is replaced as usual.
    QFile old(out + "/same.tif");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("from an earlier run");
    old.close();
    // A doubled trailing separator still names the output folder.
    control<QLineEdit>("Text2")->setText(out + "//");
    start();
    // Both sources are called same.png in different folders, so both map to same.tif. The second
    // is refused and reported against the first. The repeated entry of the first counts neither as
    // a file nor as a failure, which gives "1 of 2".
    EXPECT_EQ(lastMessage(), "Done.\r\n\r\n1 of 2 files were not converted:\r\n" + two +
                                 ": same.tif was already written in this run from " + one);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"same.tif"});
    EXPECT_EQ(readTiff(QFile::encodeName(out + "/same.tif").toStdString()).samplesPerPixel, 1)
        << "the grey ramp, converted first, is the one kept";
    // A new run may replace what the last one wrote.
    window->fileList().clearEntries();
    window->fileList().AddListEntry(two);
    control<QLineEdit>("Text2")->setText(out);
    start();
    EXPECT_EQ(lastMessage(), "Done.");
    // Four samples per pixel identify the glass badge, now written over the result of the earlier
    // run.
    EXPECT_EQ(readTiff(QFile::encodeName(out + "/same.tif").toStdString()).samplesPerPixel, 4);
}

// A symbolic link and a hard link, each listed under its own name, get a
// result of their own, converted from the file they name; in both save modes.
TEST_F(WindowRun, ALinkListedUnderItsOwnNameGetsItsOwnResult) {
    const QString a = copyIn("grey-ramp.png", "in/a.png");
    const QString in = files.path() + "/in";
    // The symbolic link is relative to the in folder and b.png is a hard link to a.png, so all
    // three names reach the same bytes.
    ASSERT_EQ(::symlink("a.png", NativePath(in + "/link.png").constData()), 0);
    ASSERT_EQ(::link(NativePath(a).constData(), NativePath(in + "/b.png").constData()), 0);
    // Option1 writes into the output folder and Option2 beside the sources; the list is rebuilt
    // for each pass.
    for (const char* option : {"Option1", "Option2"}) {
        SCOPED_TRACE(option);
        window->fileList().clearEntries();
        // As the folder scan lists them, and the same file once more.
        for (const char* name : {"a.png", "b.png", "link.png", "a.png"})
            window->fileList().AddListEntry(in + "/" + name);
        QTest::mouseClick(control<QRadioButton>(option), Qt::LeftButton);
        start();
        EXPECT_EQ(lastMessage(), "Done.");
        const QString where = QString(option) == "Option1" ? out : in;
        EXPECT_EQ(QDir(where).entryList({"*.tif"}, QDir::Files, QDir::Name),
                  QStringList({"a.tif", "b.tif", "link.tif"}));
        for (const char* name : {"a.tif", "b.tif", "link.tif"}) {
            const TiffImage tif = readTiff(NativePath(where + "/" + name).toStdString());
            EXPECT_TRUE(tif.ok) << name << ": " << tif.error;
            // One sample per pixel shows that every result was converted from the grey ramp.
            EXPECT_EQ(tif.samplesPerPixel, 1) << name;
        }
        expectIdle();
    }
}

TEST_F(WindowRun, NamesThatDifferOnlyInCaseMeetTheSameRule) {
    const QString lower = copyIn("grey-ramp.png", "x.png");
    // x.png and x.PNG both map to x.tif; the upper-case one is listed first, so it wins and the
    // lower-case one is reported.
    const QString upper = copyIn("glass-badge.png", "x.PNG");
    window->fileList().AddListEntry(upper);
    window->fileList().AddListEntry(lower);
    QTest::mouseClick(control<QRadioButton>("Option2"), Qt::LeftButton);
    start();
    EXPECT_EQ(lastMessage(), "Done.\r\n\r\n1 of 2 files were not converted:\r\n" + lower +
                                 ": x.tif was already written in this run from " + upper);
    // Four samples per pixel: the kept result comes from the glass badge in x.PNG.
    EXPECT_EQ(readTiff(QFile::encodeName(files.path() + "/x.tif").toStdString()).samplesPerPixel,
              4);
}

TEST_F(WindowRun, AResultNeverReplacesItsOwnSource) {
    // A PNG stored under a .tif name, so converting it beside itself would target its own path.
    const QString photo = copyIn("harbour-evening.png", "photo.tif");
    QFile source(photo);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray before = source.readAll();
    source.close();
    window->fileList().AddListEntry(photo);
    QTest::mouseClick(control<QRadioButton>("Option2"), Qt::LeftButton);
    start();
    EXPECT_EQ(lastMessage(), "Done.\r\n\r\n1 of 1 files were not converted:\r\n" + photo +
                                 ": the result would replace the source");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The source's bytes are unchanged after the refusal.
    EXPECT_EQ(source.readAll(), before);
    expectIdle();
}

TEST_F(WindowRun, FailedRowsAreListedAndTheOthersConvert) {
    const QString good = copyIn("grey-ramp.png", "good.png");
    const QString missing = files.path() + "/missing.png";
    const QString corrupt = files.path() + "/corrupt.png";
    QFile bad(corrupt);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A valid PNG signature followed by junk, so the file exists but cannot be decoded; the test
    // checks only that some reason follows its path.
    bad.write("\x89PNG\r\n\x1a\nnot really");
    bad.close();
    const QString locked = copyIn("glass-badge.png", "locked.png");
    QFile::copy(samplePath("glass-badge.png"), out + "/locked.tif");
    ::chmod(NativePath(out + "/locked.tif").constData(), 0444);
    const QByteArray before = [&] {
        QFile f(out + "/locked.tif");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The missing file comes first, so a failure early in the list must not stop the rows after
    // it.
    for (const QString& row : {missing, good, corrupt, locked})
        window->fileList().AddListEntry(row);
    start();
    const QString message = lastMessage();
    EXPECT_TRUE(message.startsWith("Done.\r\n\r\n3 of 4 files were not converted:\r\n"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(missing + ": the file does not exist"));
    EXPECT_TRUE(message.contains(corrupt + ": ")) << message.toStdString();
    EXPECT_TRUE(
        message.contains(locked + ": the result could not be written to " + out + "/locked.tif"));
    EXPECT_TRUE(QFile::exists(out + "/good.tif"));
    QFile kept(out + "/locked.tif");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    expectIdle();
}

// The closing message on the real desktop: the first failures in its text,
// every failure in its details, the warning icon; "Done." alone is the plain
// box it always was.
TEST_F(WindowRun, TheMessageBoxKeepsEveryFailureInItsDetails) {
    // A second window on the real desktop, so the actual QMessageBox is shown instead of being
    // recorded by the fake desktop.
    QtDesktop realDesktop;
    Form1 real(realDesktop, pictavia::testing::BuiltProgramFolder());
    real.Form_Load();
    real.findChild<QLineEdit*>("Text2")->setText(out + "/");
    struct Box {
        QString text, details, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hasDetailsButton = false;
    };
    // Clicks start and returns what the closing box showed. A zero-interval timer polls for the
    // modal box, because the click does not return until the box is closed.
    auto runAndRead = [&] {
        Box box;
        // The box is modal: read it from inside its own loop, then close it.
        // The run lets the event loop run too, so look until the box is there.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible())
                return;
            look.stop();
            box = {shown->text(), shown->detailedText(), shown->windowTitle(), shown->icon(),
                   false};
            for (QAbstractButton* button : shown->buttons())
                box.hasDetailsButton |= shown->buttonRole(button) == QMessageBox::ActionRole;
            // Accepting ends the box's modal loop, so the click, and with it runAndRead, can
            // return.
            shown->accept();
        });
        look.start(0);
        QTest::mouseClick(real.findChild<QPushButton*>("PushButton2"), Qt::LeftButton);
        return box;
    };

    real.fileList().AddListEntry(copyIn("grey-ramp.png", "good.png"));
    const Box done = runAndRead();
    EXPECT_EQ(done.text, "Done.");
    EXPECT_EQ(done.title, "Pictavia");
    EXPECT_EQ(done.icon, QMessageBox::NoIcon);
    EXPECT_EQ(done.details, "");
    EXPECT_FALSE(done.hasDetailsButton);

    QStringList expected;
    // 23 missing files plus the good one make 24 rows. The real box uses plain newlines where the
    // fake desktop's message uses CR LF.
    for (int i = 0; i < 23; ++i) {
        const QString gone = QString("%1/gone/image-%2.png").arg(files.path()).arg(i);
        real.fileList().AddListEntry(gone);
        expected << gone + ": the file does not exist";
    }
    const Box failed = runAndRead();
    EXPECT_TRUE(failed.text.startsWith("Done.\n\n23 of 24 files were not converted:\n" +
                                       expected[0] + "\n"))
        << failed.text.toStdString();
    // Failures 1 to 20 are in the text and the 21st onward are left out: 23 failures less 20 shown
    // gives "and 3 more".
    EXPECT_TRUE(failed.text.contains(expected[19]));
    EXPECT_FALSE(failed.text.contains(expected[20]));
    EXPECT_TRUE(failed.text.endsWith("\nand 3 more"));
    EXPECT_EQ(failed.details, expected.join("\n"));
    EXPECT_EQ(failed.icon, QMessageBox::Warning);
    EXPECT_TRUE(failed.hasDetailsButton);
}

// A run over many rows that end at once (files that are gone) paints the bar
// by the frame, not once for every row, and the bar's last state is painted.
TEST_F(WindowRun, QuickRowsPaintTheBarByTheFrame) {
    // Each row names a file in a folder that does not exist, so every row fails at once and
    // repainting is most of the run's work.
    constexpr int kRows = 20000;
    QStringList rows;
    for (int i = 0; i < kRows; ++i)
        rows << QString("%1/gone/image-%2.png").arg(files.path()).arg(i);
    window->fileList().AddListEntries(rows);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* bar = control<ProgressBar>("ProgressBar1");
    // Counts paint events reaching the bar and records its text at each one; returning false lets
    // every event through.
    struct PaintCounter : QObject {
        ProgressBar* bar;
        int paints = 0;
        QString lastPainted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++paints;
                lastPainted = bar->text();
            }
            return false;
        }
    } counter;
    counter.bar = bar;
    bar->installEventFilter(&counter);
    start();
    EXPECT_TRUE(lastMessage().startsWith("Done.\r\n\r\n20000 of 20000 files were not converted:"));
    // Waits until a paint shows the resting text, proving that the bar's final state reached the
    // screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.lastPainted == "Progress Bar"; }))
        << counter.lastPainted.toStdString();
    // About 100 steps of the value and a paint a frame (16 ms): far fewer than the rows.
    EXPECT_LT(counter.paints, kRows / 10);
    expectIdle();
}

TEST_F(WindowRun, NeitherOptionConvertsNothingOut) {
    // A store file with both options off loads a window with no destination chosen. Each row then
    // fails with that reason, and nothing is written in either place.
    writeStoreFile("[Pictavia]\nOption1=False\nOption2=False\n");
    loadWindow();
    control<QLineEdit>("Text2")->setText(out + "/");
    const QString source = copyIn("grey-ramp.png", "g.png");
    window->fileList().AddListEntry(source);
    start();
    EXPECT_TRUE(lastMessage().contains(source + ": no destination was chosen"));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(files.path() + "/g.tif"));
    expectIdle();
}

TEST_F(WindowRun, ListRefusesRemovalDuringTheRun) {
    window->fileList().AddListEntry(copyIn("harbour-evening.png", "a.png"));
    window->fileList().AddListEntry(copyIn("grey-ramp.png", "b.png"));
    int countDuring = -1;
    // Runs from inside the run's event processing: it clicks PushButton4, which removes list rows,
    // and records the count while the run is still going.
    QTimer::singleShot(0, [&] {
        // The pointer may be reset by a folder scan meanwhile; the run still refuses.
        window->setMousePointer(DefaultPointer);
        QTest::mouseClick(control<QPushButton>("PushButton4"), Qt::LeftButton);
        countDuring = window->fileList().count();
    });
    start();
    EXPECT_EQ(countDuring, 2);
    EXPECT_EQ(lastMessage(), "Done.");
}

TEST_F(WindowRun, ATerminationSignalEndsTheRunAsClosingDoes) {
    for (int i = 0; i < 20; ++i)
        window->fileList().AddListEntry(copyIn("harbour-evening.png", QString("p%1.png").arg(i)));
    window->show();
    window->closeOnTerminationSignals();
    // SIGTERM is raised 30 ms into a twenty-photo run, after closeOnTerminationSignals has tied
    // the signal to the window's closing.
    QTimer::singleShot(30, [] { ::raise(SIGTERM); });
    start();
    EXPECT_TRUE(IsClosing());
    EXPECT_FALSE(window->isVisible());
    // Fewer than twenty results show that the run stopped before it finished.
    EXPECT_LT(QDir(out).entryList(QDir::Files).size(), 20);
    EXPECT_TRUE(workingFolderGone());
    EXPECT_TRUE(desktop.messages.isEmpty()) << "no report, no Done.";
}

TEST_F(WindowRun, ClosingTheWindowEndsTheRunAndCleansUp) {
    for (int i = 0; i < 20; ++i)
        window->fileList().AddListEntry(copyIn("harbour-evening.png", QString("p%1.png").arg(i)));
    window->show();
    // Closes the window 30 ms into the run, while start has not yet returned.
    QTimer::singleShot(30, [&] { window->close(); });
    start();
    EXPECT_TRUE(IsClosing());
    EXPECT_LT(QDir(out).entryList(QDir::Files).size(), 20);
    EXPECT_TRUE(workingFolderGone());
    EXPECT_TRUE(desktop.messages.isEmpty()) << "no report, no Done.";
}
