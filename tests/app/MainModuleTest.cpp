/*
 * Checks the start-up helpers one by one: how the window title is shortened from a product name,
 * that the home page opens only for one queued random draw, and how an optional skin file in the
 * program folder changes the window's style sheet and palette.
 */
#include "app/MainModule.h"
#include "support/FakeDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pictavia;

// The name is cut at its last blank until it is short enough. "Quick Image Converter" loses one
// word and "Two Words" loses one. The long name keeps "A very long product name that goes on". A
// name with no blank, or an empty one, comes back as it is.
TEST(ApplicationTitle, CutsAtLastBlankUntilShortEnough) {
    const std::pair<QString, QString> cases[] = {
        {"Pictavia", "Pictavia"},
        {"Quick Image Converter", "Quick Image"},
        {"Two Words", "Two"},
        {"A very long product name that goes on and on for many words", "A very long product name that goes on"},
        {"Averyveryveryverylongproductnamewithoutanyblank", "Averyveryveryverylongproductnamewithoutanyblank"},
        {"", ""},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(DeriveApplicationTitle(name), title) << name.toStdString();
}

TEST(HomePage, OpensOnlyOnSeven) {
    // Each draw is queued on a new FakeDesktop, so an opened URL can only come from that draw.
    for (int draw : {1, 6, 7, 8, 100}) {
        pictavia::testing::FakeDesktop desktop;
        desktop.draws.enqueue(draw);
        OpenHomePageByChance(desktop);
        if (draw == 7) {
            ASSERT_EQ(desktop.openedUrls.size(), 1);
            EXPECT_EQ(desktop.openedUrls[0], QUrl(kHomePage));
        } else {
            EXPECT_TRUE(desktop.openedUrls.isEmpty()) << draw;
        }
        // Checked for every draw: the call takes exactly one draw from the queue, whether or not
        // it opens the page.
        EXPECT_TRUE(desktop.draws.isEmpty());
    }
}

// With no skin file in an empty temporary folder, the window keeps an empty style sheet and its
// child frame keeps its palette.
TEST(Skin, MissingFileChangesNothing) {
    QTemporaryDir programFolder;
    QWidget window;
    auto* frame = new QGroupBox(&window);
    const QPalette before = frame->palette();
    ApplySkin(window, programFolder.path());
    EXPECT_TRUE(window.styleSheet().isEmpty());
    EXPECT_EQ(frame->palette(), before);
}

TEST(Skin, FileIsAppliedAsStyleSheetOverButtonFaceColours) {
    QTemporaryDir programFolder;
    QDir(programFolder.path()).mkpath("x");
    // The skin is looked for at <program folder>/x/o.cjs, and its text is set as the window's
    // style sheet unchanged.
    QFile skin(programFolder.path() + "/x/o.cjs");
    ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
    skin.write("QPushButton { color: #123456; }");
    skin.close();
    QWidget window;
    auto* frame = new QGroupBox(&window);
    auto* option = new QRadioButton(frame);
    ApplySkin(window, programFolder.path());
    EXPECT_EQ(window.styleSheet(), "QPushButton { color: #123456; }");
    // Window, frame and option all take the application's Button colour as their Window colour.
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(window.palette().color(QPalette::Window), face);
    EXPECT_EQ(frame->palette().color(QPalette::Window), face);
    EXPECT_EQ(option->palette().color(QPalette::Window), face);
}

TEST(Skin, AFolderNamedLikeTheSkinIsNoSkin) {
    QTemporaryDir programFolder;
    // A folder at the skin's path is not read as a skin, so the style sheet stays empty.
    QDir(programFolder.path()).mkpath("x/o.cjs");
    QWidget window;
    ApplySkin(window, programFolder.path());
    EXPECT_TRUE(window.styleSheet().isEmpty());
}
