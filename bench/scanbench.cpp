// The folder scan timed on a generated tree, through the "Add All File(s) In
// Folder" command on a file list of its own (no window).
// Usage: scanbench make <folder>   makes 100 000 PNG files in 10 000 folders
//        scanbench scan <folder>   scans it and prints seconds and entries
#include "ErrorReport.h"
#include "FileCommands.h"
#include "FileListModel.h"
#include "support/ScriptedDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int makeTree(const QString& root) {
    if (QFile::exists(root + "/done"))
        return 0;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 100; ++c) {
                const QString folder =
                    QString("%1/set-%2/group-%3/folder-%4").arg(root).arg(a).arg(b).arg(c);
                QDir().mkpath(folder);
                for (int f = 0; f < 10; ++f) {
                    const QByteArray path =
                        QFile::encodeName(folder + QString("/image-%1.png").arg(f));
                    ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
                }
                const QByteArray other = QFile::encodeName(folder + "/notes.txt");
                ::close(::open(other.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            }
    QFile done(root + "/done");
    return done.open(QIODevice::WriteOnly) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: scanbench make|scan <folder>\n");
        return 2;
    }
    const QString command = argv[1], folder = QFile::decodeName(argv[2]);
    if (command == "make")
        return makeTree(folder);
    ScriptedDesktop desktop(folder);
    pictavia::FileListModel list;
    pictavia::Guard guard(desktop, nullptr, QStringLiteral("scanbench "));
    QElapsedTimer timer;
    timer.start();
    pictavia::AddAllFilesInFolder(guard, desktop, nullptr, list, [](int) {});
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.3f %d\n", seconds, list.count());
    return 0;
}
