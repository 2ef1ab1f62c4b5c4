/*
 * Tests for the main window's design, its start-up from the settings store, its pointer rules and
 * its closing flag. The Window fixture either builds the window alone with makeWindow or also runs
 * the load step with loadWindow; the load step changes the title from "Form1" to the program's
 * name. Each test writes the store or the program folder before loading and then reads back
 * controls, stored values and what the scripted desktop recorded. Start-up failures become
 * "Application Error" messages, and reportedSteps turns each one into the step number it names.
 */
#include "ErrorReport.h"
#include "EventPump.h"
#include "FileListModel.h"
#include "MainModule.h"
#include "PathUtils.h"
#include "ProgressBar.h"
#include "Settings.h"
#include "support/FifoWatch.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>

#include <csignal>
#include <sys/stat.h>

using namespace pictavia;

namespace {

// The text in each error report that comes right before "at line " and the step number.
const QString kLoadPath = "in Pictavia2021/08/31.Form1.Form_Load ";

// Delivers a synthetic buttonless move at local point (2, 2) straight to the widget with
// sendEvent, so its handlers run at once without the real pointer moving.
void moveOver(QWidget* widget) {
    const QPointF local(2, 2);
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class Window : public pictavia::testing::WindowTest {
  protected:
    // The step numbers of the reports shown so far.
    std::vector<int> reportedSteps() const {
        std::vector<int> steps;
        for (const auto& m : desktop.messages) {
            EXPECT_EQ(m.title, "Application Error");
            const auto at = m.text.indexOf(kLoadPath + "at line ");
            EXPECT_GE(at, 0) << m.text.toStdString();
            steps.push_back(m.text.mid(at + kLoadPath.size() + 8, 3).toInt());
        }
        return steps;
    }
};

// Uses makeWindow, so the geometry, captions and fonts checked here are the built design before
// any load step changes them.
TEST_F(Window, LayoutFollowsTheDesign) {
    makeWindow();
    struct Control {
        const char* name;
        const char* parent;
        QRect rect;
        const char* caption;
    };
    const Control controls[] = {
        {"PushButton7", "Form1", {8, 8, 520, 27}, "Help"},
        {"ListView1", "Form1", {8, 42, 520, 169}, nullptr},
        {"PushButton1", "Form1", {8, 217, 256, 27}, "Add Image File(s)"},
        {"PushButton3", "Form1", {272, 217, 256, 27}, "Add All File(s) In Folder"},
        {"PushButton4", "Form1", {8, 251, 256, 27}, "Clear List"},
        {"PushButton5", "Form1", {272, 251, 256, 27}, "Load Sample/Example Files"},
        {"Frame1", "Form1", {8, 281, 520, 55}, "TIFF Compression"},
        {"Combo1", "Frame1", {16, 20, 489, 23}, nullptr},
        {"Frame3", "Form1", {8, 340, 520, 121}, "Save Option"},
        {"Option1", "Frame3", {16, 20, 241, 17}, "Save results to this folder:"},
        {"Frame4", "Frame3", {32, 34, 456, 54}, ""},
        {"Text2", "Frame4", {16, 20, 378, 23}, nullptr},
        {"PushButton6", "Frame4", {400, 20, 40, 23}, "..."},
        {"Option2", "Frame3", {16, 94, 241, 17}, "Save results in folder of original file"},
        {"PushButton2", "Form1", {8, 469, 520, 27}, "Start Converting To TIFF"},
        {"ProgressBar1", "Form1", {8, 503, 520, 27}, nullptr},
    };
    for (const Control& c : controls) {
        QWidget* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent) << c.name;
        EXPECT_EQ(widget->geometry(), c.rect) << c.name;
        EXPECT_TRUE(widget->isEnabled()) << c.name;
        // Controls without a caption skip the caption and font checks. Frame4 has an empty caption
        // rather than none, so it is still checked.
        if (!c.caption)
            continue;
        if (auto* frame = qobject_cast<QGroupBox*>(widget))
            EXPECT_EQ(frame->title(), c.caption) << c.name;
        else
            EXPECT_EQ(qobject_cast<QAbstractButton*>(widget)->text(), c.caption) << c.name;
        const QFont font = widget->font();
        EXPECT_EQ(font.family(), "Arial") << c.name;
        EXPECT_TRUE(font.bold()) << c.name;
        // Push buttons use 11.25 points and every other captioned control uses 9.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), qobject_cast<QPushButton*>(widget) ? 11.25 : 9)
            << c.name;
    }
    EXPECT_EQ(window->size(), QSize(536, 538));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->windowTitle(), "Form1");
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(control<QRadioButton>("Option1")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("Option2")->isChecked());
    EXPECT_EQ(control<QTreeView>("ListView1")->toolTip(),
              "Drag and drop files here. Double-click item to remove it. Move | line to right and "
              "out of window to reveal full names.");
    auto* bar = control<ProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->text(), "Progress Bar");
    EXPECT_EQ(bar->barValue(), 0);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
}

TEST_F(Window, TabOrderVisitsTheControlsInDesignOrder) {
    loadWindow();
    QStringList order;
    QWidget* widget = control<QWidget>("ListView1");
    // The focus chain is circular, so the walk is capped at 40 steps. It keeps only enabled, named
    // widgets that take tab focus, each once, in the order first reached.
    for (int i = 0; i < 40 && order.size() < 12; ++i) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            !widget->objectName().isEmpty() && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, QStringList({"ListView1", "PushButton1", "PushButton3", "PushButton2",
                                  "PushButton4", "PushButton5", "Combo1", "PushButton7", "Text2",
                                  "PushButton6", "Option1"}));
}

// With nothing in the store, loading shows no message and applies the defaults. It writes back
// only Text2 and Combo1, the two values it restored.
TEST_F(Window, FirstStartOnAnEmptyStore) {
    loadWindow();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(window->windowTitle(), "Pictavia");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(ApplicationTitle(), "Pictavia");
    auto* list = control<QTreeView>("ListView1");
    EXPECT_EQ(list->model()->columnCount(), 1);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "PNG File(s)");
    EXPECT_EQ(list->header()->sectionSize(0), 467);
    EXPECT_EQ(list->model()->rowCount(), 0);
    auto* combo = control<QComboBox>("Combo1");
    ASSERT_EQ(combo->count(), 9);
    const char* entries[] = {"No compression", "RLE", "LZW", "LZWP", "ZLIB", "G3",
                             "G3-2D",          "G4",  "JPEG"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(combo->itemText(i), entries[i]);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(control<QRadioButton>("Option1")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("Option2")->isChecked());
    EXPECT_TRUE(control<QGroupBox>("Frame4")->isEnabled());
    const QString desktopFolder = GetDesktopPath();
    EXPECT_TRUE(desktopFolder.endsWith("/"));
    EXPECT_EQ(control<QLineEdit>("Text2")->text(), desktopFolder);
    // Restoring the controls wrote these two back, and nothing else.
    EXPECT_EQ(stored("Text2").toString(), desktopFolder);
    EXPECT_EQ(stored("Combo1").toString(), "0");
    EXPECT_FALSE(stored("Option1").isValid());
    EXPECT_FALSE(stored("Option2").isValid());
    EXPECT_TRUE(window->hasCustomPointerImage());
    EXPECT_EQ(window->customPointerHotSpot(), QPoint(6, 0));
    EXPECT_TRUE(desktop.openedUrls.isEmpty());
}

TEST_F(Window, StoredValuesAreRestored) {
    // Combo1=7 selects the eighth entry, "G4".
    writeStoreFile("[Pictavia]\nCombo1=7\nText2=\nOption1=True\nOption2=False\n");
    loadWindow();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(control<QComboBox>("Combo1")->currentText(), "G4");
    // A stored empty text stays empty: the desktop default is for a missing key only.
    EXPECT_EQ(control<QLineEdit>("Text2")->text(), "");
    EXPECT_EQ(stored("Text2").toString(), "");
}

TEST_F(Window, StoredOptionCombinations) {
    // An option's handler runs when it becomes chosen and writes both options
    // back as "True"/"False"; Option1 is chosen before start-up restores it,
    // so restoring it as chosen runs nothing.
    struct Case {
        const char* option1;
        const char* option2;
        bool chosen1, chosen2;
        const char* stored1; // what the store holds afterwards
        const char* stored2;
    };
    const Case cases[] = {
        {"0", "-1", false, true, "False", "True"},   // Option2's handler wrote both
        {"false", "0", false, false, "false", "0"},  // no handler ran
        {"1", "true", false, true, "False", "True"}, // Option2's handler un-chose Option1
        {"-1", "0.0", true, false, "-1", "0.0"},     // Option1 was chosen already
    };
    // Each case writes a new store and loads a new window. Options read from "-1", "1" or "true"
    // are chosen and those from "0", "false" or "0.0" are not, as the four expected results show.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option1) + "/" + c.option2);
        writeStoreFile(QByteArray("[Pictavia]\nOption1=") + c.option1 + "\nOption2=" + c.option2 +
                       "\n");
        loadWindow();
        EXPECT_TRUE(desktop.messages.isEmpty());
        EXPECT_EQ(control<QRadioButton>("Option1")->isChecked(), c.chosen1);
        EXPECT_EQ(control<QRadioButton>("Option2")->isChecked(), c.chosen2);
        // The output-folder frame, its box and its button are enabled only while Option1 is
        // chosen.
        EXPECT_EQ(control<QGroupBox>("Frame4")->isEnabled(), c.chosen1);
        EXPECT_EQ(control<QLineEdit>("Text2")->isEnabled(), c.chosen1);
        EXPECT_EQ(control<QPushButton>("PushButton6")->isEnabled(), c.chosen1);
        EXPECT_EQ(stored("Option1").toString(), c.stored1);
        EXPECT_EQ(stored("Option2").toString(), c.stored2);
    }
}

// A Combo1 value that is not a number or lies outside the entries is reported at step 156 and
// leaves the combo with no selection. Bad option values are reported at 158 or 160. Each case must
// produce exactly one report.
TEST_F(Window, BadStoredValuesAreReportedAtTheirStep) {
    struct Case {
        QByteArray store;
        int step;
        int comboIndex;
        bool option1;
    };
    const Case cases[] = {
        {"Combo1=abc", 156, -1, true},
        {"Combo1=99", 156, -1, true},
        {"Combo1=-2", 156, -1, true},
        {"Option1=maybe", 158, 0, true}, // the option keeps its design state
        {"Option1=False\nOption2=maybe", 160, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store.toStdString());
        desktop.messages.clear();
        writeStoreFile("[Pictavia]\n" + c.store + "\n");
        loadWindow();
        EXPECT_EQ(reportedSteps(), std::vector<int>{c.step});
        EXPECT_EQ(control<QComboBox>("Combo1")->currentIndex(), c.comboIndex);
        EXPECT_EQ(control<QRadioButton>("Option1")->isChecked(), c.option1);
        // Loading went on past the failed step.
        EXPECT_EQ(control<QGroupBox>("Frame4")->isEnabled(), c.option1);
        EXPECT_EQ(window->windowTitle(), "Pictavia");
    }
}

// -1 is accepted as "no selection" without a report and is written back unchanged.
TEST_F(Window, StoredNoSelectionStaysWithoutSelection) {
    writeStoreFile("[Pictavia]\nCombo1=-1\n");
    loadWindow();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(control<QComboBox>("Combo1")->currentIndex(), -1);
    EXPECT_EQ(stored("Combo1").toString(), "-1");
}

// A settings file that is a FIFO once hung the start for good, deaf to
// SIGTERM. The start completes with the defaults and says why, once; the
// FIFO is never opened and stays a FIFO.
TEST_F(Window, ASettingsFileThatIsAFifoIsReportedNotOpened) {
    // Creates the folder for the settings file so that mkfifo can place a FIFO at settingsFile(),
    // readable and writable by the owner only.
    ASSERT_TRUE(QDir().mkpath(m_settingsDir.path() + "/Quillmere"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
    // Records whether anything opens the FIFO during the load.
    pictavia::testing::FifoWatch watch(settingsFile());
    loadWindow();
    EXPECT_FALSE(watch.wasOpened()) << "the FIFO was opened";
    ASSERT_EQ(desktop.messages.size(), 1);
    const auto& message = desktop.messages.first();
    EXPECT_EQ(message.text,
              "The settings file " + settingsFile() +
                  " is a FIFO (named pipe), not a regular file, so Pictavia does not open it.\n\n"
                  "Pictavia starts with its default settings, and the choices you make are kept "
                  "only until it ends. Remove or rename " +
                  settingsFile() + " to have them kept again.");
    EXPECT_EQ(message.title, "Pictavia");
    EXPECT_EQ(message.icon, MessageIcon::Warning);
    EXPECT_EQ(control<QComboBox>("Combo1")->currentIndex(), 0);
    EXPECT_TRUE(control<QRadioButton>("Option1")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("Option2")->isChecked());
    EXPECT_EQ(control<QLineEdit>("Text2")->text(), GetDesktopPath());
    // lstat confirms that the path is still a FIFO after the load.
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(settingsFile()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A termination signal while that message is open ends the program, as it
// does at any other moment.
TEST_F(Window, ATerminationSignalEndsAStartThatFoundAFifo) {
    ASSERT_TRUE(QDir().mkpath(m_settingsDir.path() + "/Quillmere"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
    pictavia::testing::FifoWatch watch(settingsFile());
    // Builds the window without loading, so that Form_Load can run under CatchAll with signal
    // handling already installed.
    makeWindow();
    window->closeOnTerminationSignals();
    // Runs while the warning is open: raises SIGTERM, then processes events up to 10 times so the
    // signal's effect can arrive through the event loop and set the closing flag.
    desktop.whileMessageOpen = [] {
        ::raise(SIGTERM);
        for (int i = 0; i < 10 && !IsClosing(); ++i)
            QCoreApplication::processEvents();
    };
    CatchAll([&] { window->Form_Load(); }); // as the program's start does
    EXPECT_TRUE(IsClosing());
    EXPECT_EQ(desktop.messages.size(), 1);
    EXPECT_FALSE(watch.wasOpened()) << "the FIFO was opened";
}

// An empty program folder means no cursor file and no skin. Loading carries on silently with the
// standard pointer, no style sheet and the white background.
TEST_F(Window, MissingInstallationFilesAreNoError) {
    QTemporaryDir emptyProgramFolder;
    loadWindow(emptyProgramFolder.path());
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_FALSE(window->hasCustomPointerImage());
    EXPECT_TRUE(window->styleSheet().isEmpty());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));
}

// A cursor file with the right name but unreadable content is reported at step 106. Loading
// continues, as the fully filled combo shows.
TEST_F(Window, BrokenCursorFileIsReportedAtStep106) {
    QTemporaryDir programFolder;
    QFile cursor(programFolder.path() + "/HAND-M.CUR");
    ASSERT_TRUE(cursor.open(QIODevice::WriteOnly));
    cursor.write("not a cursor at all");
    cursor.close();
    loadWindow(programFolder.path());
    EXPECT_EQ(reportedSteps(), std::vector<int>{106});
    EXPECT_FALSE(window->hasCustomPointerImage());
    EXPECT_EQ(control<QComboBox>("Combo1")->count(), 9);
}

TEST_F(Window, SkinIsAppliedFromTheProgramFolder) {
    loadWindow();
    EXPECT_FALSE(window->styleSheet().isEmpty());
}

// The queued draw of 7 makes loading open the home page exactly once.
TEST_F(Window, HomePageOpensWhenTheDrawIsSeven) {
    desktop.draws.enqueue(7);
    loadWindow();
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    EXPECT_EQ(desktop.openedUrls[0], QUrl(kHomePage));
}

// Each change writes its setting as it happens, with no separate save. Choosing Option2 stores
// both options and disables the output-folder frame and its box.
TEST_F(Window, ChangesAreStoredAtOnce) {
    loadWindow();
    auto* combo = control<QComboBox>("Combo1");
    combo->setCurrentIndex(8);
    EXPECT_EQ(stored("Combo1").toString(), "8");
    auto* text = control<QLineEdit>("Text2");
    text->clear();
    QTest::keyClicks(text, "/srv/out/");
    EXPECT_EQ(stored("Text2").toString(), "/srv/out/");

    auto* option1 = control<QRadioButton>("Option1");
    auto* option2 = control<QRadioButton>("Option2");
    QTest::mouseClick(option2, Qt::LeftButton);
    EXPECT_TRUE(option2->isChecked());
    EXPECT_FALSE(option1->isChecked());
    EXPECT_EQ(stored("Option1").toString(), "False");
    EXPECT_EQ(stored("Option2").toString(), "True");
    EXPECT_FALSE(control<QGroupBox>("Frame4")->isEnabled());
    EXPECT_FALSE(text->isEnabled());

    // Clicking the chosen option leaves it chosen.
    QTest::mouseClick(option2, Qt::LeftButton);
    EXPECT_TRUE(option2->isChecked());
    QTest::mouseClick(option1, Qt::LeftButton);
    EXPECT_TRUE(option1->isChecked());
    EXPECT_FALSE(option2->isChecked());
    EXPECT_EQ(stored("Option1").toString(), "True");
    EXPECT_EQ(stored("Option2").toString(), "False");
    EXPECT_TRUE(control<QGroupBox>("Frame4")->isEnabled());
}

// Help shows the contact text with no icon and only an OK button.
TEST_F(Window, HelpShowsTheContactMessage) {
    loadWindow();
    QTest::mouseClick(control<QPushButton>("PushButton7"), Qt::LeftButton);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].text,
              QString("Questions? Please contact Team Quillmere at ") + kSupportPage);
    EXPECT_EQ(desktop.messages[0].title, "Pictavia");
    EXPECT_EQ(desktop.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(desktop.messages[0].buttons, MessageButtons::Ok);
}

TEST_F(Window, PointerRule) {
    loadWindow();
    struct Move {
        const char* over; // "" is the window's background
        int pointer;
    };
    // Hand over buttons, arrow over background, frames, text box and list;
    // the combo, the options and the bar leave the pointer as it is.
    const Move moves[] = {
        {"PushButton1", 99}, {"Combo1", 99},       {"Frame1", 0},
        {"PushButton6", 99}, {"Option1", 99},      {"Frame3", 0},
        {"PushButton2", 99}, {"ProgressBar1", 99}, {"", 0},
        {"PushButton7", 99}, {"ListView1", 0},     {"PushButton4", 99},
        {"Text2", 0},        {"PushButton5", 99},  {"Frame4", 0},
        {"Option2", 0},
    };
    for (const Move& m : moves) {
        // An empty name means the window's background, and a list receives its moves through its
        // viewport.
        QWidget* target = *m.over ? control<QWidget>(m.over) : window.get();
        if (auto* view = qobject_cast<QTreeView*>(target))
            target = view->viewport();
        moveOver(target);
        EXPECT_EQ(window->mousePointer(), m.pointer) << m.over;
    }
    // The pointer values also set the window's cursor shape: the arrow before, and the custom
    // bitmap after moving over PushButton3.
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    moveOver(control<QWidget>("PushButton3"));
    EXPECT_EQ(window->cursor().shape(), Qt::BitmapCursor);
}

// The pointer that a button left behind goes back to the arrow over every
// part of the list: its rows, its header, its scroll bars, its frame and the
// corner between the bars (the list itself).
TEST_F(Window, TheWholeListShowsTheArrow) {
    loadWindow();
    QTreeView* list = control<QTreeView>("ListView1");
    const std::pair<const char*, QWidget*> parts[] = {
        {"rows", list->viewport()},
        {"header", list->header()->viewport()},
        {"vertical scroll bar", list->verticalScrollBar()},
        {"horizontal scroll bar", list->horizontalScrollBar()},
        {"frame and corner", list},
    };
    // Before each part, a move over PushButton1 sets the button pointer. Every part except the
    // rows shows it as the bitmap cursor, and a move over the part must bring back the arrow.
    for (const auto& [name, part] : parts) {
        moveOver(control<QWidget>("PushButton1"));
        ASSERT_EQ(window->mousePointer(), 99);
        if (part != list->viewport()) { // the rows show the list's own pointer
            ASSERT_EQ(part->cursor().shape(), Qt::BitmapCursor) << name;
        }
        moveOver(part);
        EXPECT_EQ(window->mousePointer(), 0) << name;
        EXPECT_EQ(part->cursor().shape(), Qt::ArrowCursor) << name;
    }
    // The hourglass stays over all of them.
    window->setMousePointer(Hourglass);
    // While busy, every part shows the wait cursor and keeps the hourglass after a move.
    for (const auto& [name, part] : parts) {
        moveOver(part);
        EXPECT_EQ(window->mousePointer(), Hourglass) << name;
        EXPECT_EQ(part->cursor().shape(), Qt::WaitCursor) << name;
    }
}

// Setting the hourglass changes the text box and the list rows to the wait cursor at once, and no
// move replaces it. Setting the default pointer gives each back its own cursor: the I-beam for
// text, the arrow for rows.
TEST_F(Window, HourglassIsNeverReplacedByMoves) {
    loadWindow();
    window->setMousePointer(Hourglass);
    auto* text = control<QLineEdit>("Text2");
    QWidget* listViewport = control<QTreeView>("ListView1")->viewport();
    EXPECT_EQ(text->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(listViewport->cursor().shape(), Qt::WaitCursor);
    for (const char* name : {"PushButton1", "PushButton7", "Frame1", "Frame3", "Text2", "Combo1"}) {
        moveOver(control<QWidget>(name));
        EXPECT_EQ(window->mousePointer(), Hourglass) << name;
    }
    moveOver(listViewport);
    moveOver(window.get());
    EXPECT_EQ(window->mousePointer(), Hourglass);
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
    window->setMousePointer(DefaultPointer);
    EXPECT_EQ(text->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(listViewport->cursor().shape(), Qt::ArrowCursor);
}

// Closing the window sets the program-wide closing flag that IsClosing reports.
TEST_F(Window, ClosingSetsTheClosingFlag) {
    loadWindow();
    window->show();
    window->close();
    EXPECT_TRUE(IsClosing());
}
