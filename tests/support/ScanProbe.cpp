// Runs "Add All File(s) In Folder" on a folder given on the command line and
// prints the rows it added, one a line; messages go to standard error. Tests
// run it where the scan must run as another user or in a mount namespace.
// Usage: scanprobe <folder>
#include "ErrorReport.h"
#include "FileCommands.h"
#include "FileListModel.h"
#include "support/ScriptedDesktop.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: scanprobe <folder>\n");
        return 2;
    }
    ScriptedDesktop desktop(QString::fromLocal8Bit(argv[1]));
    pictavia::FileListModel list;
    pictavia::Guard guard(desktop, nullptr, QStringLiteral("scanprobe "));
    pictavia::AddAllFilesInFolder(guard, desktop, nullptr, list, [](int) {});
    for (int i = 1; i <= list.count(); ++i)
        std::printf("%s\n", qPrintable(list.entryText(i)));
    return 0;
}
