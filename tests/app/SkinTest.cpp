/*
 * Tests for ApplySkin, which takes a window and a program folder. With no file at x/o.cjs below
 * the folder, nothing changes. With the file present, its text becomes the window's style sheet,
 * and the window, its frames and their options take the application's button face colour as their
 * window colour. A folder at that path counts as no skin.
 */
#include "Skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pictavia;

TEST(Skin, MissingFileChangesNothing) {
    QTemporaryDir programFolder;
    QWidget window;
    auto* frame = new QGroupBox(&window);
    const QPalette before = frame->palette();
    ApplySkin(window, programFolder.path());
    EXPECT_TRUE(window.styleSheet().isEmpty());
    // The frame's palette must be left as it was.
    EXPECT_EQ(frame->palette(), before);
}

TEST(Skin, FileIsAppliedAsStyleSheetOverButtonFaceColours) {
    QTemporaryDir programFolder;
    QDir(programFolder.path()).mkpath("x");
    QFile skin(programFolder.path() + "/x/o.cjs");
    ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
    skin.write("QPushButton { color: #123456; }");
    skin.close();
    QWidget window;
    auto* frame = new QGroupBox(&window);
    auto* option = new QRadioButton(frame);
    ApplySkin(window, programFolder.path());
    EXPECT_EQ(window.styleSheet(), "QPushButton { color: #123456; }");
    // The expected colour is the button face colour of the application's palette.
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(window.palette().color(QPalette::Window), face);
    EXPECT_EQ(frame->palette().color(QPalette::Window), face);
    EXPECT_EQ(option->palette().color(QPalette::Window), face);
}

TEST(Skin, AFolderNamedLikeTheSkinIsNoSkin) {
    QTemporaryDir programFolder;
    // Makes a folder, not a file, named like the skin.
    QDir(programFolder.path()).mkpath("x/o.cjs");
    QWidget window;
    ApplySkin(window, programFolder.path());
    EXPECT_TRUE(window.styleSheet().isEmpty());
}
