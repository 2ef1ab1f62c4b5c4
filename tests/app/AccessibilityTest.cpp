// What a screen reader learns of the window: every control's role and name,
// read through Qt's accessibility interfaces, which the AT-SPI bridge hands on.
#include "FileListModel.h"
#include "ProgressBar.h"
#include "support/TestWindow.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QtTest/QTest>

#include <map>

using namespace pictavia;

namespace {

class Accessibility : public pictavia::testing::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        QAccessible::setActive(true);
    }
    void TearDown() override {
        window.reset();
        QAccessible::setActive(false);
        WindowTest::TearDown();
    }
    QAccessibleInterface* of(const char* name) {
        return QAccessible::queryAccessibleInterface(control<QWidget>(name));
    }
    // The list's cells that call themselves focused.
    QStringList focusedCells() {
        QStringList focused;
        QAccessibleInterface* list = of("ListView1");
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->state().focused)
                focused << list->child(i)->text(QAccessible::Name);
        return focused;
    }
};

} // namespace

TEST_F(Accessibility, EveryControlHasARoleAndAName) {
    loadWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Expected {
        QAccessible::Role role;
        QString name;
    };
    const std::map<QString, Expected> expected = {
        {"Form1", {QAccessible::Window, "Pictavia"}},
        {"PushButton7", {QAccessible::Button, "Help"}},
        {"ListView1", {QAccessible::Tree, "PNG files to convert"}},
        {"PushButton1", {QAccessible::Button, "Add Image File(s)"}},
        {"PushButton3", {QAccessible::Button, "Add All File(s) In Folder"}},
        {"PushButton4", {QAccessible::Button, "Clear List"}},
        {"PushButton5", {QAccessible::Button, "Load Sample/Example Files"}},
        {"Frame1", {QAccessible::Grouping, "TIFF Compression"}},
        // A combo box is named by its entry; its frame's title labels it.
        {"Combo1", {QAccessible::ComboBox, "No compression"}},
        {"Frame3", {QAccessible::Grouping, "Save Option"}},
        {"Option1", {QAccessible::RadioButton, "Save results to this folder:"}},
        {"Frame4", {QAccessible::Grouping, "Save Option"}},
        {"Text2", {QAccessible::EditableText, "Output folder"}},
        {"PushButton6", {QAccessible::Button, "Choose output folder"}},
        {"Option2", {QAccessible::RadioButton, "Save results in folder of original file"}},
        {"PushButton2", {QAccessible::Button, "Start Converting To TIFF"}},
        {"ProgressBar1", {QAccessible::ProgressBar, "Conversion progress"}},
    };
    // Walk the tree as a screen reader does, from the window down.
    std::map<QString, Expected> found;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        ASSERT_TRUE(node && node->isValid());
        const QString name = node->object() ? node->object()->objectName() : QString();
        if (expected.count(name)) {
            found[name] = {node->role(), node->text(QAccessible::Name)};
            if (name == "ListView1" || name == "Combo1")
                return; // their rows and entries are the list's and the combo's own
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window.get()));
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(found[name].role, want.role);
        EXPECT_EQ(found[name].name, want.name);
    }

    QStringList labels;
    for (const auto& [label, relation] : of("Combo1")->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList({"TIFF Compression"}));

    // The options are a radio group to the reader: checkable, one checked,
    // and pressing one chooses it.
    for (const char* name : {"Option1", "Option2"})
        EXPECT_TRUE(of(name)->state().checkable) << name;
    EXPECT_TRUE(of("Option1")->state().checked);
    EXPECT_FALSE(of("Option2")->state().checked);
    QAccessibleActionInterface* actions = of("Option2")->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(of("Option2")->state().checked);
    EXPECT_FALSE(of("Option1")->state().checked);
    EXPECT_FALSE(control<QWidget>("Text2")->isEnabled());

    // The bar's value text is what it shows: the file being converted.
    QAccessibleInterface* bar = of("ProgressBar1");
    EXPECT_EQ(bar->text(QAccessible::Value), "Progress Bar");
    control<ProgressBar>("ProgressBar1")->setText("Processing: photo.png");
    control<ProgressBar>("ProgressBar1")->setBarValue(50);
    EXPECT_EQ(bar->text(QAccessible::Value), "Processing: photo.png");
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 50);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
}

// Only the list that has the focus has a focused cell; the cell that was
// current is current again when the focus comes back.
TEST_F(Accessibility, TheListsCellIsFocusedOnlyWhileTheListIs) {
    loadWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const char* row : {"/home/ann/a.png", "/home/ann/b.png", "/home/ann/c.png"})
        window->fileList().AddListEntry(row);
    QTreeView* list = listView();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(focusedCells(), QStringList({"/home/ann/b.png"}));

    control<QComboBox>("Combo1")->setFocus();
    EXPECT_EQ(focusedCells(), QStringList());
    // The selection stays: Delete, Tab back and the run see the same row.
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 1);

    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedCells(), QStringList({"/home/ann/b.png"}));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(focusedCells(), QStringList({"/home/ann/c.png"}));
}
