// The real message boxes (the desktop seam's QtDesktop): each shows its whole
// title, also in a title bar the program draws itself (as Qt does on
// Wayland), and asks for no minimise or maximise button.
#include "QtDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace pictavia;

TEST(MessageBoxes, ShowTheirWholeTitleAndNoMinimiseOrMaximiseButton) {
    struct Case {
        QString text, title;
        MessageIcon icon;
        MessageButtons buttons;
        MessageAnswer answer;
    };
    const Case cases[] = {
        {"Done.", "Pictavia", MessageIcon::None, MessageButtons::Ok, MessageAnswer::Ok},
        {"OK?", "Pictavia", MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::No},
        {"x", "A somewhat longer title of a message box", MessageIcon::Warning, MessageButtons::Ok,
         MessageAnswer::Ok},
    };
    QtDesktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QString title;
        Qt::WindowFlags flags;
        int width = 0;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return; // the box never came up: seen stays false
            seen = true;
            title = box->windowTitle();
            flags = box->windowFlags();
            width = box->width();
            box->button(c.buttons == MessageButtons::Ok ? QMessageBox::Ok : QMessageBox::No)
                ->click();
        });
        EXPECT_EQ(desktop.showMessage(nullptr, c.text, c.title, c.icon, c.buttons), c.answer);
        ASSERT_TRUE(seen);
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        // The title centred between three buttons of a title bar on each side.
        QFont decoration = QApplication::font();
        decoration.setPixelSize(14);
        EXPECT_GE(width, QFontMetrics(decoration).horizontalAdvance(c.title) + 200);
    }
}
