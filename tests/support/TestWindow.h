// Fixtures: a window over a program folder of the test's choosing, and a
// loaded window ready for conversion runs.
#pragma once

#include "FileListModel.h"
#include "Form1.h"
#include "ProgressBar.h"
#include "support/Environment.h"
#include "support/FakeDesktop.h"
#include "support/SettingsFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace pictavia::testing {

// A window over a program folder; Form_Load is left to the test.
class WindowTest : public SettingsTest {
  protected:
    void makeWindow(const QString& programFolder = BuiltProgramFolder()) {
        window = std::make_unique<Form1>(desktop, programFolder);
    }
    void loadWindow(const QString& programFolder = BuiltProgramFolder()) {
        makeWindow(programFolder);
        window->Form_Load();
    }
    template <class T> T* control(const char* name) {
        T* widget = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The mouse on the list, as a user's hand would move it: a press on a
    // row, moves with the button held (at a screen height of the test's
    // choosing, for the auto-scroll rule), and the release.
    QTreeView* listView() { return control<QTreeView>("ListView1"); }
    QPoint rowCentre(int position) {
        return listView()->visualRect(window->fileList().index(position - 1, 0)).center();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, double screenY = 330) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, QPointF(at.x(), screenY), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(listView()->viewport(), &event);
    }
    void press(int position) {
        mouse(QEvent::MouseButtonPress, rowCentre(position), Qt::LeftButton);
    }
    void dragOver(int position, double screenY = 330) {
        mouse(QEvent::MouseMove, rowCentre(position), Qt::LeftButton, screenY);
    }
    void release(int position) {
        mouse(QEvent::MouseButtonRelease, rowCentre(position), Qt::NoButton);
    }

    FakeDesktop desktop;
    std::unique_ptr<Form1> window;
};

// The texts of the list's rows, top to bottom.
inline QStringList ListTexts(const FileListModel& list) {
    QStringList texts;
    for (int i = 1; i <= list.count(); ++i)
        texts << list.entryText(i);
    return texts;
}

// A loaded window ready for conversion runs: TEMP points at a folder of the
// test's own (so the run's working folder can be seen to go), and the output
// folder box names an empty folder.
class RunTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(temp.isValid() && files.isValid());
        loadWindow();
        out = files.path() + "/out";
        QDir().mkpath(out);
        control<QLineEdit>("Text2")->setText(out + "/");
    }
    void TearDown() override {
        // Some tests leave names Qt cannot remove; the standard library can.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(files.path()).toStdString(), ignored);
        WindowTest::TearDown();
    }
    bool workingFolderGone() const { return temp.isEmpty(); }
    // Runs action once, as soon as the bar names the given file. The run sets
    // the bar's value and then its text for each row it names, and lets the
    // window run: the text is read then. (Several rows convert at once, so a
    // row may be named only for that moment.)
    void whileConverting(const QString& name, std::function<void()> action) {
        auto* bar = window->findChild<ProgressBar*>(QStringLiteral("ProgressBar1"));
        auto done = std::make_shared<bool>(false);
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [=] {
            QTimer::singleShot(0, bar, [=] {
                if (!*done && bar->text().startsWith(QStringLiteral("Processing: ") + name)) {
                    *done = true;
                    action();
                }
            });
        });
    }
    QString lastMessage() const {
        return desktop.messages.isEmpty() ? QString() : desktop.messages.last().text;
    }

    TempFolder temp;
    QTemporaryDir files;
    QString out;
};

} // namespace pictavia::testing
