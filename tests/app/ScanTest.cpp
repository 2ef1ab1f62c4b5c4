/*
 * Tests for the three ways files reach the list: scanning a chosen folder for PNG files, loading
 * the sample files recorded at first start, and dropping files or folders on the list view. Each
 * fixture builds its window through WindowTest. The fake desktop hands out queued folder choices
 * and message answers, and it records dialogs, messages and opened URLs. The tests click buttons
 * or send events, then check the list texts, the stored settings and what the desktop recorded.
 * FolderScan owns a temporary tree that its TearDown removes. Dropping reuses that tree and sends
 * drag events straight to the list's viewport.
 */
#include "AddFolder.h"
#include "FileListModel.h"
#include "PathUtils.h"
#include "Samples.h"
#include "Settings.h"
#include "support/TestWindow.h"
#include "support/TouchFile.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictavia;

namespace {

// Files are made with mode 0644 unless asked otherwise; 0444 gives the read-only files used below.
void touch(const QString& path, int mode = 0644) {
    pictavia::testing::TouchFile(path, mode);
}

// A tree with every case the scan rules speak of; returns the files a scan
// for "*.png" adds, in order.
QStringList makeTree(const QString& root) {
    touch(root + "/a.png");
    touch(root + "/b.PNG");
    touch(root + "/c.jpg");
    touch(root + "/~temp.png");
    touch(root + "/.hidden.png");         // hidden + archive: 34, left out
    touch(root + "/.readonly.png", 0444); // 35: added
    // A link to a file is expected among the results as link.png, so a file link is added like any
    // file.
    EXPECT_EQ(::symlink("a.png", NativePath(root + "/link.png").constData()), 0);
    touch(root + "/2020/d.png");
    touch(root + "/2020/deep/e.png");
    touch(root + "/.dotdir/f.png"); // a dot-folder is scanned
    touch(root + "/Übung/j.png");
    touch(root + "/bad\x01name/g.png"); // control character
    // None of g.png, h.png or i.png is in the returned list, so the scan leaves out these three
    // folders and everything below them.
    touch(root + "/what?/h.png");
    touch(root + QString("/x") + QChar(0x85) + "y/i.png"); // U+0085
    // 2020's files appear once in the returned list, only under 2020 itself, so this folder link
    // is not followed.
    EXPECT_EQ(::symlink("2020", NativePath(root + "/link-to-folder").constData()), 0);
    // A name that is not UTF-8 is added with its bytes.
    const QByteArray undecodable = NativePath(root) + "/k\xff.png";
    ::close(::open(undecodable.constData(), O_CREAT | O_WRONLY, 0644));
    // The order is every added file of the root, then the files of each first-level folder, then
    // the second level. Left out are c.jpg for its extension, ~temp.png and .hidden.png; b.PNG
    // shows the extension is matched without regard to case.
    return {root + "/.readonly.png",     root + "/a.png",       root + "/b.PNG",
            PathFromNative(undecodable), root + "/link.png",    root + "/.dotdir/f.png",
            root + "/2020/d.png",        root + "/Übung/j.png", root + "/2020/deep/e.png"};
}

} // namespace

// Builds the test tree in a temporary folder and loads the window only once that folder exists.
class FolderScan : public pictavia::testing::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(tree.isValid());
        loadWindow();
    }
    void TearDown() override {
        // Qt cannot name the tree's undecodable file; the standard library can.
        std::error_code ignored;
        // The error_code form of remove_all reports a failure there instead of throwing, so
        // teardown always goes on to the base class.
        std::filesystem::remove_all(NativePath(tree.path()).toStdString(), ignored);
        WindowTest::TearDown();
    }
    // The list's row texts in row order.
    QStringList texts() const { return pictavia::testing::ListTexts(window->fileList()); }
    QTemporaryDir tree;
};

TEST_F(FolderScan, AddsPngFilesLevelByLevel) {
    const QStringList expected = makeTree(tree.path());
    // The folder dialog of the fake desktop answers with this queued path.
    desktop.folderChoices.enqueue(tree.path());
    QList<int> pointers;
    // A zero timer only fires when events are processed. A single Hourglass reading means it fired
    // once, while the scan ran inside the click.
    QTimer::singleShot(0, [&] { pointers << window->mousePointer(); });
    QTest::mouseClick(control<QPushButton>("PushButton3"), Qt::LeftButton);
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(pointers, QList<int>{Hourglass});
    EXPECT_EQ(window->mousePointer(), DefaultPointer);
    EXPECT_TRUE(desktop.messages.isEmpty());
    // The chosen folder is stored as LastFolder.
    EXPECT_EQ(stored("LastFolder").toString(), tree.path());
    EXPECT_EQ(desktop.folderDialogs[0].title, "Please select folder:");
    // The next use opens on the folder chosen last; a second scan adds again.
    desktop.folderChoices.enqueue(tree.path() + "/2020");
    QTest::mouseClick(control<QPushButton>("PushButton3"), Qt::LeftButton);
    // The second dialog opens on the folder stored by the first scan.
    EXPECT_EQ(desktop.folderDialogs[1].filterOrFolder, tree.path());
    // The second scan appends 2020's two files after the first results, even though both are
    // already in the list.
    EXPECT_EQ(texts().mid(expected.size()),
              QStringList({tree.path() + "/2020/d.png", tree.path() + "/2020/deep/e.png"}));
}

TEST_F(FolderScan, ClosingTheWindowEndsTheScanAtOnce) {
    // Two hundred subfolders make the scan long enough to yield many times before it ends.
    for (int i = 0; i < 200; ++i)
        touch(tree.path() + QString("/f%1/a.png").arg(i));
    desktop.folderChoices.enqueue(tree.path());
    window->show();
    int yieldsAfterClose = 0;
    QTimer closer;
    // A zero-interval timer fires on every pass of the event loop. The first pass closes the
    // window; each later pass counts one yield that came after closing began.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (IsClosing())
            ++yieldsAfterClose;
        else
            window->close();
    });
    closer.start(0);
    QTest::mouseClick(control<QPushButton>("PushButton3"), Qt::LeftButton);
    EXPECT_TRUE(IsClosing());
    // Fewer than 200 rows shows the scan stopped before it reached every folder.
    EXPECT_LT(window->fileList().count(), 200);
    EXPECT_LE(yieldsAfterClose, 1) << "the scan went on after the window closed";
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// No folder is queued, so the dialog comes back with no choice.
TEST_F(FolderScan, CancelChangesNothing) {
    makeTree(tree.path());
    // Stored before the click so that the test can show a cancelled dialog leaves it unchanged.
    WriteSetting(Setting::LastFolder, "/before");
    QTest::mouseClick(control<QPushButton>("PushButton3"), Qt::LeftButton);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(stored("LastFolder").toString(), "/before");
    EXPECT_EQ(window->mousePointer(), DefaultPointer);
}

// A temporary folder stands in as the program folder and is given to loadWindow; its Samples
// subfolder is where the samples are looked for.
class SampleFiles : public pictavia::testing::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(programFolder.isValid());
        samples = programFolder.path() + "/Samples";
        QDir().mkpath(samples);
    }
    void clickLoad() { QTest::mouseClick(control<QPushButton>("PushButton5"), Qt::LeftButton); }
    QStringList texts() const { return pictavia::testing::ListTexts(window->fileList()); }
    QTemporaryDir programFolder;
    QString samples;
};

// b.png is made before a.png, yet the record lists a.png first, so the record is in name order.
// notes.txt is recorded too, so any file in the folder counts, not only PNG files.
TEST_F(SampleFiles, FirstStartRecordsAndTheButtonAddsOnce) {
    touch(samples + "/b.png");
    touch(samples + "/a.png");
    touch(samples + "/notes.txt");
    loadWindow(programFolder.path());
    const QString snapshot = stored("Snapshot").toString();
    EXPECT_EQ(UnscrambleText(snapshot, kSampleKey),
              samples + "/a.png|" + samples + "/b.png|" + samples + "/notes.txt");
    // Answers the question about opening the sample folder.
    desktop.answers.enqueue(MessageAnswer::No);
    clickLoad();
    EXPECT_EQ(texts(),
              QStringList({samples + "/a.png", samples + "/b.png", samples + "/notes.txt"}));
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].text,
              "Would you like this software to open the folder where these sample files are stored "
              "(so that you can view them before working with them)?");
    EXPECT_EQ(desktop.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(desktop.messages[0].title, "Pictavia");
    EXPECT_TRUE(desktop.openedUrls.isEmpty());
    // Again: nothing new, the question again; Yes opens the folder.
    clickLoad();
    EXPECT_EQ(texts().size(), 3);
    EXPECT_EQ(desktop.messages.size(), 2);
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    // The opened URL is the sample folder itself, ending in a slash.
    EXPECT_EQ(desktop.openedUrls[0], QUrl::fromLocalFile(samples + "/"));
}

// The record made at the first start is kept, so a sample added later is never offered and a
// deleted one is skipped.
TEST_F(SampleFiles, LaterStartsKeepTheRecordAndSkipDeletedSamples) {
    touch(samples + "/a.png");
    touch(samples + "/b.png");
    loadWindow(programFolder.path());
    const QString snapshot = stored("Snapshot").toString();
    touch(samples + "/new.png"); // added later: never offered
    QFile::remove(samples + "/a.png");
    loadWindow(programFolder.path());
    EXPECT_EQ(stored("Snapshot").toString(), snapshot);
    // A row differing only in case does not stop b.png from being added, so the match against rows
    // already in the list is case-sensitive.
    window->fileList().AddListEntry((samples + "/B.png"));
    clickLoad();
    EXPECT_EQ(texts(), QStringList({samples + "/B.png", samples + "/b.png"}));
}

// An empty folder is recorded as the empty text. The click adds nothing but still asks its
// question, and a file added before the next start is recorded then.
TEST_F(SampleFiles, EmptySampleFolderIsRecordedAgainAtEveryStart) {
    loadWindow(programFolder.path());
    EXPECT_EQ(stored("Snapshot").toString(), "");
    clickLoad();
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(desktop.messages.size(), 1);
    touch(samples + "/late.png");
    loadWindow(programFolder.path());
    EXPECT_EQ(UnscrambleText(stored("Snapshot").toString(), kSampleKey), samples + "/late.png");
}

// With no folder given, the window uses the built program folder, whose Samples folder holds six
// files.
TEST_F(SampleFiles, InstalledSamplesAreRecorded) {
    loadWindow();
    const QStringList recorded =
        UnscrambleText(stored("Snapshot").toString(), kSampleKey).split('|');
    EXPECT_EQ(recorded.size(), 6);
    for (const QString& path : recorded)
        EXPECT_TRUE(path.startsWith(pictavia::testing::BuiltProgramFolder() + "/Samples/"))
            << path.toStdString();
}

class Dropping : public FolderScan {
  protected:
    // Sends a drop, or a drag-enter for any other type, to the list's viewport at a fixed point,
    // and returns whether the list accepted it.
    bool drag(QEvent::Type type, QMimeData* data) {
        QWidget* viewport = control<QTreeView>("ListView1")->viewport();
        const QPoint at(10, 10);
        if (type == QEvent::Drop) {
            QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
            return drop.isAccepted();
        }
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        return enter.isAccepted();
    }
    void dropPaths(const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        EXPECT_TRUE(drag(QEvent::DragEnter, &data));
        EXPECT_TRUE(drag(QEvent::Drop, &data));
        QApplication::processEvents(); // the drop is handled after it returns
    }
};

// From dropped folders every file is added whatever its extension, but ~lock.png and .hidden are
// left out. Dropped files go in as they are: the missing gone.png is skipped and single.txt is
// added twice.
TEST_F(Dropping, FoldersAddEveryFileAndFilesGoInAsDropped) {
    const QString root = tree.path();
    touch(root + "/pics/a.png");
    touch(root + "/pics/b.jpg");
    touch(root + "/pics/~lock.png");
    touch(root + "/pics/.hidden");         // 34: left out
    touch(root + "/pics/.readonly", 0444); // 35: added
    touch(root + "/pics/sub/c.tif");
    touch(root + "/single.txt");
    touch(root + "/other/d.png");
    dropPaths({root + "/pics", root + "/single.txt", root + "/gone.png", root + "/other",
               root + "/single.txt"});
    EXPECT_EQ(texts(),
              QStringList({root + "/pics/.readonly", root + "/pics/a.png", root + "/pics/b.jpg",
                           root + "/pics/sub/c.tif", root + "/single.txt", root + "/other/d.png",
                           root + "/single.txt"}));
    EXPECT_EQ(window->mousePointer(), DefaultPointer);
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// A folder holding nothing adds no row and raises no error.
TEST_F(Dropping, AnEmptyFolderAddsNothing) {
    QDir(tree.path()).mkdir("empty");
    dropPaths({tree.path() + "/empty"});
    EXPECT_TRUE(texts().isEmpty());
}

// Plain text and web URLs are both refused. The event pass lets any late handling run before the
// list is checked.
TEST_F(Dropping, DataWithoutFilesIsRefused) {
    QMimeData text;
    text.setText("/etc/passwd");
    EXPECT_FALSE(drag(QEvent::DragEnter, &text));
    EXPECT_FALSE(drag(QEvent::Drop, &text));
    QMimeData web;
    web.setUrls({QUrl("https://quillmere.example/a.png")});
    EXPECT_FALSE(drag(QEvent::DragEnter, &web));
    QApplication::processEvents();
    EXPECT_TRUE(texts().isEmpty());
}
