// A conversion run through the real window over rows naming files that do
// not exist (a list whose folder was removed), timed: the run's own
// bookkeeping with no converter work in it.
// Usage: vanishedbench <rows> [shown]   (shown: the window is on screen and
// paints as the run goes)
#include "FileListModel.h"
#include "Form1.h"
#include "support/ScriptedDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2 && !(argc == 3 && QByteArray(argv[2]) == "shown")) {
        std::fprintf(stderr, "usage: vanishedbench <rows> [shown]\n");
        return 2;
    }
    QTemporaryDir out;
    ScriptedDesktop desktop;
    pictavia::Form1 window(desktop, QCoreApplication::applicationDirPath());
    window.Form_Load();
    QStringList rows;
    const int count = QString(argv[1]).toInt();
    for (int i = 0; i < count; ++i)
        rows << out.path() + QStringLiteral("/gone/image-%1.png").arg(i);
    window.fileList().AddListEntries(rows);
    if (argc == 3) {
        window.show();
        QCoreApplication::processEvents();
    }
    window.findChild<QLineEdit*>("Text2")->setText(out.path() + "/");

    QElapsedTimer run;
    run.start();
    window.findChild<QPushButton*>("PushButton2")->click();
    std::printf("%.3f\n", run.nsecsElapsed() / 1e9);
    return 0;
}
