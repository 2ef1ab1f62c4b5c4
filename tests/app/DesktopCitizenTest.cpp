// The program among other Linux desktop programs: paths from the command
// line, any colour scheme, the keyboard, samples that follow the program.
#include "CommandLine.h"
#include "FileListModel.h"
#include "ProgressBar.h"
#include "Samples.h"
#include "Settings.h"
#include "support/TestWindow.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>
#include <functional>

using namespace pictavia;

// Each case gives arguments with the expected help and version flags, error text and paths.
// Relative paths are resolved against the base folder passed to ParseCommandLine, with "." and
// ".." folded away; absolute paths pass unchanged.
TEST(CommandLine, PathsOptionsAndMistakes) {
    struct Case {
        QStringList arguments;
        bool help, version;
        QString error;
        QStringList paths;
    };
    // After "--" every argument is a path, even one that looks like an option. An unknown option
    // sets the error, but the paths before it are still kept, and -h next to a path keeps that
    // path.
    const Case cases[] = {
        {{}, false, false, "", {}},
        {{"a.png", "sub/../b.png", "/abs/c.png", "./d"},
         false,
         false,
         "",
         {"/home/ann/a.png", "/home/ann/b.png", "/abs/c.png", "/home/ann/d"}},
        {{"--help"}, true, false, "", {}},
        {{"-h", "x.png"}, true, false, "", {"/home/ann/x.png"}},
        {{"--version"}, false, true, "", {}},
        {{"--", "--help", "-x.png"}, false, false, "", {"/home/ann/--help", "/home/ann/-x.png"}},
        {{"-x"}, false, false, "unknown option '-x'", {}},
        {{"a.png", "--frobnicate"},
         false,
         false,
         "unknown option '--frobnicate'",
         {"/home/ann/a.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(c.arguments, "/home/ann");
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.paths, c.paths);
    }
}

// Runs the built program with every display variable removed, so --help and --version must answer
// before any window system is needed: a normal exit, code 0 and output beginning with the expected
// line.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(name);
    const QString program = pictavia::testing::BuiltProgramFolder() + "/pictavia";
    const std::pair<QStringList, QString> cases[] = {
        {{"--version"}, "Pictavia 1.0.0\n"},
        {{"--help"}, "Usage: pictavia [PATH...]\n"},
        {{"a.png", "-h"}, "Usage: pictavia [PATH...]\n"},
    };
    for (const auto& [arguments, output] : cases) {
        QProcess process;
        process.setProcessEnvironment(bare);
        process.start(program, arguments);
        // Ten seconds is only a limit against a hang.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(output));
    }
}

// WithoutQtOptions removes the options that the Qt application object consumes, with their values
// whether given as the next argument or after "=", and keeps the rest in order.
TEST(CommandLine, QtsOwnOptionsAreTakenOutAsTheApplicationObjectTakesThem) {
    // A value-taking option at the very end is dropped alone; one followed by another option takes
    // that option as its value, so "-platform -style a.png -style" leaves "a.png -style". A longer
    // name such as -platformx is not Qt's and stays.
    const std::pair<QStringList, QStringList> cases[] = {
        {{"-platform", "offscreen", "a.png"}, {"a.png"}},
        {{"--platform", "offscreen", "--style", "Fusion", "-reverse", "a.png"}, {"a.png"}},
        {{"-style=Fusion", "--stylesheet=x.qss", "-qmljsdebugger=port:1", "a.png"}, {"a.png"}},
        {{"-display", ":1", "-name", "p", "-nograb", "-geometry", "10x10", "--bogus"}, {"--bogus"}},
        {{"-x", "-platform"}, {"-x"}},
        {{"-platform", "-style", "a.png", "-style"}, {"a.png", "-style"}},
        // Qt takes its options after "--" too, and leaves "--" itself.
        {{"--", "-style", "Fusion", "-b.png"}, {"--", "-b.png"}},
        {{"-platformx", "-"}, {"-platformx", "-"}},
    };
    for (const auto& [arguments, left] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(WithoutQtOptions(arguments), left);
    }
}

// The real program: a wrong command line is refused before the application
// object, which needs a display, is made; Qt's own options still work.
TEST(CommandLine, AWrongOptionIsRefusedWithoutADisplay) {
    // Removes the display and platform variables and points the config home at an empty temporary
    // folder, so any start-up writing would show.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(name);
    QTemporaryDir config;
    bare.insert("XDG_CONFIG_HOME", config.path());
    const QString program = pictavia::testing::BuiltProgramFolder() + "/pictavia";
    struct Case {
        QStringList arguments;
        int exitCode;
        QString output, error;
    };
    // Wrong options exit with code 2 and a two-line hint on standard error, even after Qt's own
    // -platform; Qt options before --version or --help still let those answer with 0.
    const Case cases[] = {
        {{"--bogus"}, 2, "", "pictavia: unknown option '--bogus'\nTry 'pictavia --help'.\n"},
        {{"a.png", "-x"}, 2, "", "pictavia: unknown option '-x'\nTry 'pictavia --help'.\n"},
        {{"-platform", "offscreen", "--bogus"},
         2,
         "",
         "pictavia: unknown option '--bogus'\nTry 'pictavia --help'.\n"},
        {{"-style", "Fusion", "--version"}, 0, "Pictavia 1.0.0\n", ""},
        {{"--platform", "offscreen", "-reverse", "--help"}, 0, "Usage: pictavia [PATH...]\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(bare);
        process.start(program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        // Only the start of the output is compared, but output expected to be empty must be empty.
        EXPECT_EQ(output.left(c.output.size()), c.output);
        EXPECT_EQ(output.isEmpty(), c.output.isEmpty());
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), c.error);
    }
    // A still-empty config folder shows that no case got as far as the window's start-up.
    EXPECT_TRUE(QDir(config.path()).isEmpty()) << "no start-up ran";

    // -platform reaches Qt: the window starts without a display (and stores
    // the output folder, as a first start does), and closes on SIGTERM.
    QProcess started;
    started.setProcessEnvironment(bare);
    // The folder is made first so the watcher has something to watch; the settings file appearing
    // in it marks that the window has started.
    QDir().mkpath(config.path() + "/Quillmere");
    QFileSystemWatcher watcher({config.path() + "/Quillmere"});
    QEventLoop wait;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &wait, &QEventLoop::quit);
    QObject::connect(&started, &QProcess::finished, &wait, &QEventLoop::quit);
    started.start(program, {"-platform", "offscreen"});
    ASSERT_TRUE(started.waitForStarted(10000));
    const QString settings = config.path() + "/Quillmere/Quillmere.conf";
    QTimer limit; // a limit against a hang, not a measure
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    limit.start(30000);
    // Each event-loop turn ends on a folder change, the process finishing or the limit, and the
    // loop goes on until the settings file exists.
    while (limit.isActive() && started.state() == QProcess::Running && !QFile(settings).exists())
        wait.exec();
    ASSERT_EQ(started.state(), QProcess::Running) << started.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile(settings).exists());
    // terminate sends SIGTERM; a normal exit with code 0 shows that the window closed on it.
    started.terminate();
    ASSERT_TRUE(started.waitForFinished(10000));
    EXPECT_EQ(started.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(started.exitCode(), 0) << started.readAllStandardError().toStdString();
}

class CommandLinePaths : public pictavia::testing::WindowTest {};

// Builds a tree with PNGs in either case, a name starting with ~, a nested folder and non-PNG
// files, all empty.
TEST_F(CommandLinePaths, AFolderAddsItsPngFilesAsAddAllDoesAndADropAddsAll) {
    QTemporaryDir dir;
    for (const char* name :
         {"one.png", "notes.txt", "folder/a.png", "folder/B.PNG", "folder/notes.txt",
          "folder/photo.jpg", "folder/~a.png", "folder/sub/b.png", "folder/sub/c.tif"}) {
        QDir().mkpath(QFileInfo(dir.path() + "/" + name).path());
        QFile(dir.path() + "/" + name).open(QIODevice::WriteOnly);
    }
    const QString folder = dir.path() + "/folder";
    loadWindow();

    // "Add All File(s) In Folder" on the folder.
    desktop.folderChoices.enqueue(folder);
    // Add All takes its folder from the queued choice and lists the PNGs down the tree in either
    // case, leaving out the ~ file and the other types.
    QTest::mouseClick(control<QPushButton>("PushButton3"), Qt::LeftButton);
    const QStringList addAll = pictavia::testing::ListTexts(window->fileList());
    ASSERT_EQ(addAll, QStringList({folder + "/a.png", folder + "/B.PNG", folder + "/sub/b.png"}));
    window->fileList().clearEntries();

    // Files given by name are added as they are, whatever they are.
    const CommandLine line =
        ParseCommandLine({"one.png", "folder", "notes.txt", "gone.png"}, dir.path());
    // Paths are added only once the event loop runs. A named file is added whatever its type, a
    // folder expands as Add All does, and a file that is missing is left out.
    window->addPathsFromCommandLine(line.paths);
    EXPECT_EQ(window->fileList().count(), 0) << "added once the event loop runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(pictavia::testing::ListTexts(window->fileList()),
              QStringList({dir.path() + "/one.png"}) + addAll +
                  QStringList({dir.path() + "/notes.txt"}));
    window->fileList().clearEntries();

    // A dropped folder still brings every file in it.
    window->addPathsAsDropped({folder});
    QCoreApplication::processEvents();
    EXPECT_EQ(pictavia::testing::ListTexts(window->fileList()),
              QStringList({folder + "/a.png", folder + "/B.PNG", folder + "/notes.txt",
                           folder + "/photo.jpg", folder + "/sub/b.png", folder + "/sub/c.tif"}));
}

class Keyboard : public pictavia::testing::WindowTest {};

// PushButton7 shows a message starting with "Questions?"; each of the three keys must show it
// exactly once.
TEST_F(Keyboard, ReturnEnterAndSpacePressTheFocusedButton) {
    loadWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* help = control<QPushButton>("PushButton7");
    help->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        desktop.messages.clear();
        QTest::keyClick(help, key);
        ASSERT_EQ(desktop.messages.size(), 1) << key;
        EXPECT_TRUE(desktop.messages[0].text.startsWith("Questions?"));
    }
    // Return on a disabled button does nothing.
    auto* browse = control<QPushButton>("PushButton6");
    // Choosing Option2 disables PushButton6, so Return on it must open no folder dialog.
    QTest::mouseClick(control<QRadioButton>("Option2"), Qt::LeftButton);
    ASSERT_FALSE(browse->isEnabled());
    QTest::keyClick(browse, Qt::Key_Return);
    EXPECT_TRUE(desktop.folderDialogs.isEmpty());
}

// The two save options are one radio group: one stop for Tab and Shift+Tab
// (the chosen option, or the first while neither is), and the arrow keys go
// round the group and choose the option they reach, as a click would.
TEST_F(Keyboard, TheSaveOptionsAreOneRadioGroup) {
    // Each case writes a store file and reloads the window, then checks which option Tab stops on
    // and how the arrows move.
    struct Case {
        QByteArray store;
        const char* stop; // the option that Tab reaches
    };
    const Case cases[] = {
        {"", "Option1"},
        {"Option1=False\nOption2=True\n", "Option2"},
        {"Option1=False\nOption2=False\n", "Option1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store.toStdString());
        writeStoreFile("[Pictavia]\n" + c.store);
        loadWindow();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* option1 = control<QRadioButton>("Option1");
        auto* option2 = control<QRadioButton>("Option2");
        auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            QWidget* focus = QApplication::focusWidget();
            return focus ? focus->objectName() : QString();
        };
        // Tab from the control before the pair, and on past it; Shift+Tab back.
        control<QPushButton>("PushButton7")->setFocus();
        QString reached;
        // At most four Tabs from PushButton7 to reach an option.
        for (int i = 0; i < 4 && !reached.startsWith("Option"); ++i)
            reached = press(Qt::Key_Tab);
        EXPECT_EQ(reached, c.stop);
        // One more Tab passes over the other option and lands on ListView1.
        EXPECT_EQ(press(Qt::Key_Tab), "ListView1") << "the other option is no tab stop";
        EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), c.stop);

        // The arrows: down and right to the next option, up and left back,
        // round the group; each option reached is chosen and stored.
        QRadioButton* at = QApplication::focusWidget() == option1 ? option1 : option2;
        // Down, Down, Up, Right, Left switches between the two options five times.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
            QRadioButton* next = at == option1 ? option2 : option1;
            press(key);
            EXPECT_EQ(QApplication::focusWidget(), next) << key;
            EXPECT_TRUE(next->isChecked()) << key;
            EXPECT_FALSE((next == option1 ? option2 : option1)->isChecked()) << key;
            // The choice is stored as True or False, and Frame4 is enabled only while Option1 is
            // chosen.
            EXPECT_EQ(stored("Option1").toString(), next == option1 ? "True" : "False") << key;
            EXPECT_EQ(stored("Option2").toString(), next == option2 ? "True" : "False") << key;
            EXPECT_EQ(control<QGroupBox>("Frame4")->isEnabled(), next == option1) << key;
            at = next;
        }
        // Still one stop for Tab: the option the arrows chose.
        EXPECT_EQ(press(Qt::Key_Tab), "ListView1");
        EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), at->objectName());
        // Destroys the window before the next case reloads it from a new store file.
        window.reset();
    }
}

// Grabs each button once with the combo focused and once with the button focused; the two images
// must differ, so that focus is visible.
TEST_F(Keyboard, FocusShowsOnEveryButtonUnderTheSkin) {
    loadWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char* name : {"PushButton1", "PushButton2", "PushButton3", "PushButton4",
                             "PushButton5", "PushButton6", "PushButton7"}) {
        auto* button = control<QPushButton>(name);
        control<QComboBox>("Combo1")->setFocus();
        QCoreApplication::processEvents();
        const QImage plain = button->grab().toImage();
        button->setFocus();
        QCoreApplication::processEvents();
        EXPECT_NE(button->grab().toImage(), plain) << name << " looks the same with the focus";
    }
}

namespace {

// Relative luminance of an sRGB colour: each channel is linearised, divided by 12.92 at or below
// 0.03928 and otherwise raised to the power 2.4, then weighted; white gives 1 and black 0.
double luminance(QRgb colour) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// Contrast ratio from 1 to 21: the lighter luminance plus 0.05 over the darker plus 0.05, so white
// on black gives 1.05 / 0.05 = 21.
double contrast(QRgb a, QRgb b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The contrast between the text a control draws and what is behind it: the
// pixels that change when the text is taken away are the text's, the most
// common colour without it is the background.
double textContrast(QWidget* widget, const std::function<void(bool)>& showText) {
    // Grabs the widget once without its text and once with it, both converted to RGB32 so that
    // pixels compare directly.
    showText(false);
    QCoreApplication::processEvents();
    const QImage without = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    showText(true);
    QCoreApplication::processEvents();
    const QImage with = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < without.height(); ++y)
        for (int x = 0; x < without.width(); ++x)
            ++counts[without.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // Starts at 1, the ratio of two equal colours. Each changed pixel is compared with the same
    // pixel without text and the highest ratio is kept, so one fully drawn text pixel is enough.
    double best = 1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
    (void)background;
    return best;
}

// Dark colours for the active and inactive groups: dark window and base, light text, a blue
// highlight; DarkScheme sets them as the application palette.
QPalette darkPalette() {
    QPalette dark;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return dark;
}

// Parameterised on whether the window loads with the skin. SetUp switches the application to
// Fusion with the dark palette, and TearDown restores the previous style and palette.
class DarkScheme : public pictavia::testing::WindowTest,
                   public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        oldStyle = QApplication::style()->name();
        oldPalette = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
    }
    void TearDown() override {
        // The window is destroyed before the old style and palette return.
        window.reset();
        QApplication::setPalette(oldPalette);
        QApplication::setStyle(QStyleFactory::create(oldStyle));
        WindowTest::TearDown();
    }
    QString oldStyle;
    QPalette oldPalette;
};

} // namespace

TEST_P(DarkScheme, EveryTextStandsOutFromItsBackground) {
    const bool skinned = GetParam();
    QTemporaryDir plainFolder; // a program folder without the skin
    loadWindow(skinned ? pictavia::testing::BuiltProgramFolder() : plainFolder.path());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->fileList().AddListEntry("/home/ann/Pictures/harbour-evening.png");
    QTreeView* list = listView();

    struct Control {
        QString name;
        QWidget* widget;
        std::function<void(bool)> showText;
    };
    // Each entry pairs a widget with a setter that shows or hides its text, so textContrast can
    // compare the two grabs.
    std::vector<Control> controls = {
        {"list rows", list->viewport(),
         [&](bool on) {
             window->fileList().setEntryText(1, on ? "/home/ann/Pictures/harbour-evening.png" : "");
         }},
        {"list header", list->header(),
         [&](bool on) { window->fileList().setColumnCaption(0, on ? "PNG File(s)" : ""); }},
        {"bar", control<QProgressBar>("ProgressBar1"),
         [&](bool on) { control<ProgressBar>("ProgressBar1")->setText(on ? "Progress Bar" : ""); }},
        {"compression", control<QComboBox>("Combo1"),
         [&](bool on) { control<QComboBox>("Combo1")->setCurrentIndex(on ? 2 : -1); }},
        {"output folder", control<QLineEdit>("Text2"),
         [&](bool on) { control<QLineEdit>("Text2")->setText(on ? "/home/ann/out/" : ""); }},
    };
    for (const char* name : {"PushButton1", "PushButton2", "PushButton3", "PushButton4",
                             "PushButton5", "PushButton6", "PushButton7"}) {
        auto* button = control<QPushButton>(name);
        const QString text = button->text();
        controls.push_back(
            {name, button, [button, text](bool on) { button->setText(on ? text : ""); }});
    }
    for (const char* name : {"Option1", "Option2"}) {
        auto* option = control<QRadioButton>(name);
        const QString text = option->text();
        controls.push_back(
            {name, option, [option, text](bool on) { option->setText(on ? text : ""); }});
    }
    // A group box without a title has no text to measure and is skipped.
    for (const char* name : {"Frame1", "Frame3", "Frame4"}) {
        auto* frame = control<QGroupBox>(name);
        const QString title = frame->title();
        if (!title.isEmpty())
            controls.push_back(
                {name, frame, [frame, title](bool on) { frame->setTitle(on ? title : ""); }});
    }
    // 4.5 is the ratio every text must reach against its background.
    for (const Control& c : controls)
        EXPECT_GE(textContrast(c.widget, c.showText), 4.5) << c.name.toStdString();
}

namespace {

// The most frequent pixel colour in RGB32; on a tie, the colour the hash visits first is kept.
QRgb dominantColour(const QImage& image) {
    QHash<QRgb, int> counts;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[rgb.pixel(x, y)];
    QRgb most = 0;
    int count = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > count) {
            count = it.value();
            most = it.key();
        }
    return most;
}

// Average luminance over all pixels; the max with 1 keeps an empty image from dividing by zero.
double meanLuminance(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            sum += luminance(rgb.pixel(x, y));
    return sum / std::max<qsizetype>(1, qsizetype(rgb.width()) * rgb.height());
}

} // namespace

// The whole list has one look: its header beyond its column, its scroll bars
// and the corner where they meet read as its rows do, light under the skin,
// the desktop's own (here dark) colours without it.
TEST_P(DarkScheme, TheListsHeaderCornerAndScrollBarsMatchItsRows) {
    const bool skinned = GetParam();
    QTemporaryDir plainFolder;
    loadWindow(skinned ? pictavia::testing::BuiltProgramFolder() : plainFolder.path());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int i = 0; i < 40; ++i)
        window->fileList().AddListEntry(QString("/home/ann/Pictures/harbour-%1.png").arg(i));
    QTreeView* list = listView();
    QHeaderView* header = list->header();

    struct Part {
        const char* name;
        QImage image;
    };
    std::vector<Part> parts;
    // A narrow column leaves the header's corner bare beside it.
    header->resizeSection(0, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->isVisible(); }));
    QCoreApplication::processEvents();
    const QRgb rows = dominantColour(list->viewport()->grab().toImage());
    // The bare strip starts 4 pixels past the column's right edge and keeps 2 pixels clear of the
    // header's edges.
    const int bare = header->sectionViewportPosition(0) + header->sectionSize(0) + 4;
    parts.push_back(
        {"header corner",
         header->grab(QRect(bare, 2, header->width() - bare - 2, header->height() - 4)).toImage()});
    parts.push_back({"vertical scroll bar", list->verticalScrollBar()->grab().toImage()});
    // A column wider than the list brings the horizontal bar and the corner
    // between the two bars.
    header->resizeSection(0, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->horizontalScrollBar()->isVisible(); }));
    QCoreApplication::processEvents();
    parts.push_back({"horizontal scroll bar", list->horizontalScrollBar()->grab().toImage()});
    // The bars' parent widgets locate the corner: the vertical bar's column meets the horizontal
    // bar's row there.
    const QRect vertical = list->verticalScrollBar()->parentWidget()->geometry();
    const QRect horizontal = list->horizontalScrollBar()->parentWidget()->geometry();
    parts.push_back({"scroll bar corner", list->grab(QRect(vertical.left(), horizontal.top(),
                                                           vertical.width(), horizontal.height()))
                                              .toImage()});

    // Rows count as light above luminance 0.5; with the skin they must be light, and without it
    // they take the dark palette.
    const bool light = luminance(rows) > 0.5;
    EXPECT_EQ(light, skinned) << "the rows are light with the skin, dark without it";
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        ASSERT_FALSE(part.image.isNull());
        // Each part's dominant colour must stay within a contrast of 1.6 of the rows, and its mean
        // luminance must fall on the same side of 0.5.
        EXPECT_LT(contrast(dominantColour(part.image), rows), 1.6)
            << std::hex << dominantColour(part.image) << " beside rows of " << rows;
        EXPECT_EQ(meanLuminance(part.image) > 0.5, light) << meanLuminance(part.image);
    }
}

// Runs each DarkScheme test twice, named Skin and NoSkin.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheSkin, DarkScheme, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Skin" : "NoSkin"; });

class MovedProgram : public pictavia::testing::WindowTest {};

// The snapshot setting holds a scrambled, '|'-joined list of sample paths. When none of the
// recorded files exists, it is recorded again from the built program's Samples folder as six
// paths.
TEST_F(MovedProgram, SamplesAreRecordedAfreshWhenNoneRecordedIsLeft) {
    QTemporaryDir gone;
    const QString old = gone.path() + "/Samples/old.png";
    // Recorded by a program folder that has since been removed.
    WriteSetting(Setting::Snapshot,
                 ScrambleText(old + "|" + gone.path() + "/Samples/x.png", kSampleKey));
    loadWindow();
    const QString built = pictavia::testing::BuiltProgramFolder() + "/Samples/";
    const QString now = UnscrambleText(ReadSetting(Setting::Snapshot), kSampleKey);
    EXPECT_TRUE(now.startsWith(built)) << now.toStdString();
    EXPECT_EQ(now.split('|').size(), 6);

    // While one recorded file is left, the record stands as it is.
    QDir().mkpath(gone.path() + "/Samples");
    QFile(old).open(QIODevice::WriteOnly);
    const QString kept = ScrambleText(old + "|" + gone.path() + "/Samples/x.png", kSampleKey);
    WriteSetting(Setting::Snapshot, kept);
    loadWindow();
    EXPECT_EQ(ReadSetting(Setting::Snapshot), kept);
}
