#include "app/Desktop.h"
#include "app/Form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictavia"));
    pictavia::QtDesktop desktop;
    pictavia::Form1 window(desktop, QCoreApplication::applicationDirPath());
    window.Form_Load();
    window.show();
    return QApplication::exec();
}
