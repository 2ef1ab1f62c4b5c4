#include "ErrorReport.h"
#include "EventPump.h"
#include "Form1.h"
#include "QtDesktop.h"
#include "WorkingFolder.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictavia"));
    // What runs killed outright left behind.
    pictavia::RemoveAbandonedWorkingFolders();
    pictavia::QtDesktop desktop;
    pictavia::Form1 window(desktop, QCoreApplication::applicationDirPath());
    window.closeOnTerminationSignals();
    pictavia::CatchAll([&] { window.Form_Load(); });
    if (pictavia::IsClosing())
        return 0;
    window.show();
    return QApplication::exec();
}
