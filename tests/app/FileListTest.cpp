/*
 * Tests for the file list, the add-files and output-folder buttons, and the helpers that shape
 * open-dialog results and name filters. The FileList fixture loads and shows a real window, then
 * drives it with row-based presses, drags and releases, where row positions count from 1. It reads
 * results back through the list's texts, its selection and the window's drag state. The scripted
 * desktop in the fixture records every dialog and message, and queues the answers that dialogs
 * return. AddFiles and OutputFolder reuse the same fixture under their own names, so their tests
 * group apart.
 */
#include "CommonDialog.h"
#include "FileListModel.h"
#include "Settings.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>

using namespace pictavia;

class FileList : public pictavia::testing::WindowTest {
  protected:
    // The window must be shown and exposed before any test runs, because mouse events and visual
    // rectangles depend on a laid-out viewport.
    void SetUp() override {
        WindowTest::SetUp();
        loadWindow();
        list = listView();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Clears the model before adding, so each call leaves exactly the given texts in order and no
    // earlier rows remain. An empty list leaves the model empty.
    void fill(const QStringList& texts) {
        window->fileList().clearEntries();
        for (const QString& t : texts)
            window->fileList().AddListEntry(t);
    }
    QStringList texts() const { return pictavia::testing::ListTexts(window->fileList()); }
    // Converts the first selected row to the 1-based positions the tests use; 0 stands for no
    // selection, so row index 2 gives 3.
    int selectedPosition() const {
        const auto rows = list->selectionModel()->selectedRows();
        return rows.isEmpty() ? 0 : rows.first().row() + 1;
    }
    // Sends press, release, double-click, release, the same event order Qt delivers for a real
    // double-click, so handlers that react to any of these steps all run.
    void doubleClick(int position) {
        press(position);
        release(position);
        mouse(QEvent::MouseButtonDblClick, rowCentre(position), Qt::LeftButton);
        release(position);
    }

    // Set in SetUp from the loaded window; a test that loads a new window must reassign it.
    QTreeView* list = nullptr;
};

// The dragged row swaps with the row it is dragged over rather than shifting the rows between.
// After the drag to position 3, moving back to 1 swaps "/a.png" at 3 with "/b.png" at 1. The
// selection and the dragged position follow the moved entry.
TEST_F(FileList, DragCarriesTheTextAndTheSelectionFollows) {
    fill({"/a.png", "/b.png", "/c.png", "/d.png"});
    press(1);
    EXPECT_TRUE(window->dragInProgress());
    EXPECT_EQ(window->draggedPosition(), 1);
    EXPECT_EQ(window->listPointer().shape(), Qt::BitmapCursor);
    dragOver(2);
    EXPECT_EQ(texts(), QStringList({"/b.png", "/a.png", "/c.png", "/d.png"}));
    EXPECT_EQ(selectedPosition(), 2);
    dragOver(3);
    EXPECT_EQ(texts(), QStringList({"/b.png", "/c.png", "/a.png", "/d.png"}));
    dragOver(1); // straight back to the top: the two rows swap
    EXPECT_EQ(texts(), QStringList({"/a.png", "/c.png", "/b.png", "/d.png"}));
    EXPECT_EQ(selectedPosition(), 1);
    EXPECT_EQ(window->draggedPosition(), 1);
    release(1);
    EXPECT_FALSE(window->dragInProgress());
    EXPECT_EQ(window->listPointer().shape(), Qt::ArrowCursor);
    // After release, a buttonless move over another row must not swap anything.
    mouse(QEvent::MouseMove, rowCentre(4), Qt::NoButton);
    EXPECT_EQ(texts(), QStringList({"/a.png", "/c.png", "/b.png", "/d.png"}));
}

// Dragging onto a row with the same text is no move at all. Neither the selection nor the dragged
// position changes, yet a later drag to a different text at position 3 still swaps rows 1 and 3.
TEST_F(FileList, EqualTextsStayPut) {
    fill({"/x.png", "/x.png", "/y.png"});
    press(1);
    dragOver(2);
    EXPECT_EQ(texts(), QStringList({"/x.png", "/x.png", "/y.png"}));
    EXPECT_EQ(selectedPosition(), 1);
    EXPECT_EQ(window->draggedPosition(), 1);
    dragOver(3);
    EXPECT_EQ(texts(), QStringList({"/y.png", "/x.png", "/x.png"}));
    release(3);
}

// The hourglass blocks removals elsewhere but not reordering, and the drag must not replace that
// pointer.
TEST_F(FileList, DraggingStillWorksWhileBusy) {
    fill({"/a.png", "/b.png"});
    window->setMousePointer(Hourglass);
    press(1);
    dragOver(2);
    release(2);
    EXPECT_EQ(texts(), QStringList({"/b.png", "/a.png"}));
    EXPECT_EQ(window->mousePointer(), Hourglass);
}

// The second argument to dragOver is a vertical coordinate that decides whether the list scrolls.
// It is given apart from the row being hovered.
TEST_F(FileList, AutoScrollFollowsTheScreenPosition) {
    QStringList many;
    for (int i = 1; i <= 200; ++i)
        many << QString("/f%1.png").arg(i);
    fill(many);
    auto visible = [&](int position) {
        return list->viewport()->rect().contains(
            list->visualRect(window->fileList().index(position - 1, 0)));
    };
    // Finds the last row that lies fully inside the viewport; with 200 rows the row after it must
    // be hidden.
    int last = 1;
    while (visible(last + 1))
        ++last;
    ASSERT_FALSE(visible(last + 1));
    // Each dragOver here swaps the dragged row with the hovered one. Press at last-1, then swap to
    // last, back to last-1, and again to last, which ends the drag on the last visible row with
    // the lower coordinate.
    press(last - 1);
    dragOver(last, 330); // between 305 and 364: no scrolling
    EXPECT_FALSE(visible(last + 1));
    dragOver(last - 1, 400); // swaps back, below 364: the row under the hovered one shows
    dragOver(last, 400);
    EXPECT_TRUE(visible(last + 1));
    release(last);
    // At the top nothing lies above row 1.
    list->scrollToTop();
    // With the list at the top, a drag near the top edge must leave the scroll bar at 0.
    press(2);
    dragOver(1, 100);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    release(1);
}

// Plain Delete, Shift+Delete and Ctrl+Delete each remove the selected row. They do so only while
// the pointer is not the hourglass; the same keys while busy leave all three rows.
TEST_F(FileList, RemovalByKeyAndDoubleClickUnlessBusy) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c :
         {Case{Qt::Key_Delete, Qt::NoModifier}, Case{Qt::Key_Delete, Qt::ShiftModifier},
          Case{Qt::Key_Delete, Qt::ControlModifier}}) {
        fill({"/a.png", "/b.png", "/c.png"});
        // A press and release on row 2 selects it, so the key removes "/b.png".
        press(2);
        release(2);
        window->setMousePointer(Hourglass);
        QTest::keyClick(list, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(texts().size(), 3) << "busy";
        window->setMousePointer(DefaultPointer);
        QTest::keyClick(list, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(texts(), QStringList({"/a.png", "/c.png"}));
    }
    // Double-click removal follows the same busy rule, applied to row 3.
    fill({"/a.png", "/b.png", "/c.png"});
    window->setMousePointer(Hourglass);
    doubleClick(3);
    EXPECT_EQ(texts().size(), 3);
    window->setMousePointer(DefaultPointer);
    doubleClick(3);
    EXPECT_EQ(texts(), QStringList({"/a.png", "/b.png"}));
    // An empty list, or no selection: nothing happens.
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(texts().size(), 2);
    fill({});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(texts().isEmpty());
}

// The dragged position stays set after release and is kept in step with removals. Removing a row
// above it moves 3 to 2, and removing its own row sets it to 0.
TEST_F(FileList, DraggedEntryFollowsItsRowAndDiesWithIt) {
    fill({"/a.png", "/b.png", "/c.png"});
    press(3);
    release(3);
    EXPECT_EQ(window->draggedPosition(), 3);
    window->fileList().removeEntry(1); // a row above it
    EXPECT_EQ(window->draggedPosition(), 2);
    QTest::keyClick(list, Qt::Key_Delete); // its own row
    EXPECT_EQ(window->draggedPosition(), 0);
    // A press beside the rows starts no swap, the dragged row being gone.
    mouse(QEvent::MouseButtonPress, QPoint(5, list->viewport()->height() - 3), Qt::LeftButton);
    dragOver(1);
    EXPECT_EQ(texts(), QStringList({"/b.png"}));
    release(1);
}

// The clear button obeys the busy rule, resets the dragged position to 0 and shows no confirmation
// message.
TEST_F(FileList, ClearListUnlessBusy) {
    auto* clear = control<QPushButton>("PushButton4");
    fill({"/a.png", "/b.png"});
    press(2);
    release(2);
    window->setMousePointer(Hourglass);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(texts().size(), 2);
    window->setMousePointer(DefaultPointer);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(window->draggedPosition(), 0);
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// Loading from an empty program folder leaves no custom pointer image, so a drag shows the arrow
// instead of the bitmap pointer. A new window is loaded here, so the list pointer is fetched
// again.
TEST_F(FileList, DragPointerFallsBackToTheArrow) {
    QTemporaryDir emptyProgramFolder;
    loadWindow(emptyProgramFolder.path());
    list = control<QTreeView>("ListView1");
    window->show();
    fill({"/a.png"});
    press(1);
    EXPECT_EQ(window->listPointer().shape(), Qt::ArrowCursor);
    release(1);
}

// Matching is exact: case differs between "/Pics" and "/pics", and a trailing space is a different
// path. On an empty list even the empty string is not found.
TEST_F(FileList, ContainsPathComparesExactly) {
    fill({"/Pics/a.png", "/pics/b.png"});
    EXPECT_TRUE(window->fileList().ListContainsPath("/Pics/a.png"));
    EXPECT_FALSE(window->fileList().ListContainsPath("/pics/a.png"));
    EXPECT_FALSE(window->fileList().ListContainsPath("/Pics/a.png "));
    fill({});
    EXPECT_FALSE(window->fileList().ListContainsPath(""));
}

// A single file comes back as its full path. Several files come back as their deepest shared
// folder, then each name relative to that folder, all separated by NUL characters. When only the
// root is shared, the folder is "/" and the names carry no leading slash.
TEST(OpenDialog, ResultForms) {
    EXPECT_EQ(OpenDialogResult({"/home/ann/a.png"}), "/home/ann/a.png");
    EXPECT_EQ(OpenDialogResult({"/home/ann/a.png", "/home/ann/b c.png"}),
              QString("/home/ann") + QChar(0) + "a.png" + QChar(0) + "b c.png");
    EXPECT_EQ(OpenDialogResult({"/a.png", "/b.png"}),
              QString("/") + QChar(0) + "a.png" + QChar(0) + "b.png");
    // Files from several folders share the folder above them all.
    EXPECT_EQ(OpenDialogResult({"/t/two/y.png", "/t/two/sub/x.png", "/t/one/z.png"}),
              QString("/t") + QChar(0) + "two/y.png" + QChar(0) + "two/sub/x.png" + QChar(0) +
                  "one/z.png");
    EXPECT_EQ(OpenDialogResult({"/home/a.png", "/srv/b.png"}),
              QString("/") + QChar(0) + "home/a.png" + QChar(0) + "srv/b.png");
    // Name filters come in description|pattern pairs. Semicolons in a pattern become spaces inside
    // parentheses, and pairs join with ";;". The first case shows that a description already
    // ending in its pattern gets no second copy.
    EXPECT_EQ(QtNameFilter("All PNG (*.png)|*.png|"), "All PNG (*.png)");
    EXPECT_EQ(QtNameFilter("Pictures|*.png;*.tif|All|*.*|"), "Pictures (*.png *.tif);;All (*.*)");
}

class AddFiles : public FileList {};

// Each click takes the next queued answer and appends its files in order after the earlier rows. A
// cancel adds nothing, other file types are not filtered out, and choosing the same file again
// adds a second row.
TEST_F(AddFiles, DialogAnswersBecomeEntries) {
    auto* add = control<QPushButton>("PushButton1");
    fill({});
    struct Case {
        QStringList chosen;
        QStringList added;
    };
    const Case cases[] = {
        {{}, {}}, // cancelled
        {{"/home/ann/one.png"}, {"/home/ann/one.png"}},
        {{"/home/ann/a.png", "/home/ann/b.PNG", "/home/ann/notes.txt"},
         {"/home/ann/a.png", "/home/ann/b.PNG", "/home/ann/notes.txt"}},
        {{"/x.png", "/y.png"}, {"/x.png", "/y.png"}}, // the root: never "//x.png"
        // Names typed with a folder in them: each file by its own full path.
        {{"/t/two/y.png", "/t/two/sub/x.png"}, {"/t/two/y.png", "/t/two/sub/x.png"}},
        {{"/home/ann/a.png", "/srv/b.png"}, {"/home/ann/a.png", "/srv/b.png"}},
        {{"/home/ann/one.png"}, {"/home/ann/one.png"}}, // the same file again: a second row
    };
    QStringList expected;
    for (const Case& c : cases) {
        desktop.fileChoices.enqueue(c.chosen);
        QTest::mouseClick(add, Qt::LeftButton);
        expected << c.added;
        EXPECT_EQ(texts(), expected);
    }
    EXPECT_TRUE(desktop.messages.isEmpty());
    // A dialog opens for every click, including the cancelled one, so their count equals the
    // number of cases.
    ASSERT_EQ(desktop.fileDialogs.size(), std::size(cases));
    EXPECT_EQ(desktop.fileDialogs[0].title,
              "Add File(s) - Hold Ctrl or Shift to select multiple files");
    EXPECT_EQ(desktop.fileDialogs[0].filterOrFolder, "All PNG (*.png)");
}

// Every name is padded to five digits, so each path has the same length and the total depends only
// on the number of files. 2000 files add nothing and show one message; 700 files are all added.
TEST_F(AddFiles, TooManyFilesAddsNothing) {
    QStringList chosen;
    for (int i = 0; i < 2000; ++i)
        chosen << QString("/home/ann/pictures/holiday-%1.png").arg(i, 5, 10, QChar('0'));
    desktop.fileChoices.enqueue(chosen);
    QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);
    EXPECT_TRUE(texts().isEmpty());
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(
        desktop.messages[0].text,
        "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
    EXPECT_EQ(desktop.messages[0].title, "Pictavia");
    EXPECT_EQ(desktop.messages[0].buttons, MessageButtons::Ok);
    // Just under the limit still works.
    chosen = chosen.mid(0, 700);
    desktop.fileChoices.enqueue(chosen);
    QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);
    EXPECT_EQ(texts().size(), 700);
}

class OutputFolder : public FileList {};

// The box always shows the folder with exactly one trailing slash. The LastFolderDot setting keeps
// it without that slash, except for "/". For example, "/srv/with/slash/" is shown as chosen and
// stored as "/srv/with/slash".
TEST_F(OutputFolder, ChosenFolderFillsTheBoxWithOneSeparator) {
    auto* dots = control<QPushButton>("PushButton6");
    auto* text = control<QLineEdit>("Text2");
    const std::pair<QString, QString> cases[] = {
        {"/srv/out", "/srv/out/"}, {"/", "/"}, {"/srv/with/slash/", "/srv/with/slash/"}};
    for (const auto& [chosen, shown] : cases) {
        desktop.folderChoices.enqueue(chosen);
        QTest::mouseClick(dots, Qt::LeftButton);
        EXPECT_EQ(text->text(), shown);
        EXPECT_EQ(stored("Text2").toString(), shown);
        EXPECT_EQ(stored("LastFolderDot").toString(), shown == "/" ? "/" : shown.chopped(1));
    }
    // The first dialog starts with no folder, and the second starts in the folder stored by the
    // first choice, "/srv/out".
    ASSERT_EQ(desktop.folderDialogs.size(), 3);
    EXPECT_EQ(desktop.folderDialogs[0].title, "Please select folder:");
    EXPECT_EQ(desktop.folderDialogs[0].filterOrFolder, "");
    EXPECT_EQ(desktop.folderDialogs[1].filterOrFolder, "/srv/out");
}

// With no folder queued, the dialog returns nothing. Text, both settings and the box stay as they
// were, and the dialog started in LastFolderDot rather than LastFolder.
TEST_F(OutputFolder, CancelChangesNothing) {
    auto* text = control<QLineEdit>("Text2");
    const QString before = text->text();
    WriteSetting(Setting::LastFolderDot, "/earlier");
    WriteSetting(Setting::LastFolder, "/scan");
    QTest::mouseClick(control<QPushButton>("PushButton6"), Qt::LeftButton);
    EXPECT_EQ(text->text(), before);
    EXPECT_EQ(stored("LastFolderDot").toString(), "/earlier");
    EXPECT_EQ(stored("LastFolder").toString(), "/scan");
    EXPECT_EQ(desktop.folderDialogs.last().filterOrFolder, "/earlier");
}

// Adds the rows in one call, then scrolls to the bottom and processes events so the viewport is
// laid out before the last row is pressed and dragged onto the one above it.
TEST_F(FileList, HundredThousandRows) {
    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many << QString("/data/set/image-%1.png").arg(i);
    window->fileList().AddListEntries(many);
    EXPECT_EQ(window->fileList().count(), 100000);
    list->scrollToBottom();
    QApplication::processEvents();
    press(window->fileList().count());
    dragOver(window->fileList().count() - 1);
    release(window->fileList().count() - 1);
    EXPECT_EQ(window->fileList().entryText(99999), "/data/set/image-99999.png");
}
