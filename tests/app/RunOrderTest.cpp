// A run converts what the list holds while it goes on: rows dragged into
// another order or added during the run are converted once each.
#include "FileListModel.h"
#include "PathUtils.h"
#include "ProgressBar.h"
#include "support/TestWindow.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

using namespace pictavia;

namespace {

class RunOrder : public pictavia::testing::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // What the bar names, once for each row the run starts.
        auto* bar = control<ProgressBar>("ProgressBar1");
        QObject::connect(bar, &QProgressBar::valueChanged, [this, bar] {
            // The text follows the value at once; read it once it stands.
            QTimer::singleShot(0, bar, [this, bar] {
                if (bar->text().startsWith("Processing: "))
                    processed << bar->text().mid(12);
            });
        });
    }
    QString file(const QString& name) {
        const QString path = files.path() + "/" + name;
        QFile::copy(pictavia::testing::BuiltProgramFolder() + "/Samples/grey-ramp.png", path);
        return path;
    }
    void start() { QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton); }

    QStringList processed;
};

} // namespace

TEST_F(RunOrder, RowsDraggedAndAddedDuringTheRunAreEachConvertedOnce) {
    for (const char* name : {"a.png", "b.png", "c.png"})
        window->fileList().AddListEntry(file(name));
    const QString dropped = file("dropped.png");
    whileConverting("a.png", [&] {
        // a is dragged to the bottom by hand...
        press(1);
        dragOver(2);
        dragOver(3);
        release(3);
        // ...then the samples are loaded ("No" to opening their folder).
        desktop.answers.enqueue(MessageAnswer::No);
        QTest::mouseClick(control<QPushButton>("PushButton5"), Qt::LeftButton);
    });
    whileConverting("c.png", [&] { window->fileList().AddListEntry(dropped); });
    start();
    EXPECT_EQ(lastMessage(), "Done.");
    const QStringList samples =
        QDir(pictavia::testing::BuiltProgramFolder() + "/Samples")
            .entryList({"*.png"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    ASSERT_EQ(samples.size(), 6);
    QStringList expected = {"a.png", "b.png", "c.png"};
    expected += samples;
    expected << "dropped.png";
    QStringList sortedProcessed = processed;
    EXPECT_EQ(processed.mid(0, 3), QStringList({"a.png", "b.png", "c.png"}));
    EXPECT_EQ(processed.last(), "dropped.png");
    sortedProcessed.sort();
    expected.sort();
    EXPECT_EQ(sortedProcessed, expected) << "each row exactly once";
    QStringList results;
    for (const QString& name : expected)
        results << StripExtension(name) + ".tif";
    results.sort();
    QStringList written = QDir(out).entryList(QDir::Files);
    written.sort();
    EXPECT_EQ(written, results);
    EXPECT_EQ(window->fileList().count(), 10);
}

TEST_F(RunOrder, AMoveWithNoButtonHeldEndsTheDrag) {
    for (const char* name : {"a.png", "b.png", "c.png"})
        window->fileList().AddListEntry(file(name));
    press(1);
    EXPECT_TRUE(window->dragInProgress());
    // The release went to a message box: the list sees moves without a button.
    mouse(QEvent::MouseMove, rowCentre(2), Qt::NoButton);
    EXPECT_FALSE(window->dragInProgress());
    mouse(QEvent::MouseMove, rowCentre(3), Qt::NoButton);
    EXPECT_EQ(
        pictavia::testing::ListTexts(window->fileList()),
        QStringList({files.path() + "/a.png", files.path() + "/b.png", files.path() + "/c.png"}));
    EXPECT_EQ(window->listPointer().shape(), Qt::ArrowCursor);
}
