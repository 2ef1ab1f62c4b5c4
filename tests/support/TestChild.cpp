// What the tests run in a process of their own: a copy, the process runner,
// a run's working folder, and the clean-up of abandoned ones. Each mode does
// one thing and tells what came of it on standard output.
//
// Usage:
//   testchild copy <from> <to> [<bytes>]
//       Copies with CopyFileSafe; exits 0 when copied, else 1 with the
//       reason. With a byte count the system stops the copy for good as it
//       writes past that many bytes of a file (SIGXFSZ): a copy killed in the
//       middle, at a known point however fast the file system copies.
//   testchild shell-and-wait <program> [<argument>...]
//       Runs the program through ShellAndWait and exits with its exit code.
//   testchild working-folder exit|wait
//       Makes a working folder and prints "WORKING_FOLDER <path>"; then
//       exits at once without unwinding (as Qt does when the display goes
//       away), or puts a temp.png in it and waits until killed or until its
//       standard input ends.
//   testchild remove-abandoned
//       Removes abandoned working folders and prints "REMOVED <count>".
#include "PathUtils.h"
#include "Shell32.h"
#include "WorkingFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace pictavia;

namespace {

int usage() {
    std::fprintf(stderr, "usage: testchild copy <from> <to> [<bytes>]\n"
                         "       testchild shell-and-wait <program> [<argument>...]\n"
                         "       testchild working-folder exit|wait\n"
                         "       testchild remove-abandoned\n");
    return 2;
}

QString argument(const char* text) {
    return QString::fromLocal8Bit(text);
}

int copy(int argc, char** argv) {
    if (argc != 4 && argc != 5)
        return usage();
    if (argc == 5) {
        const rlimit size{rlim_t(std::strtoull(argv[4], nullptr, 10)), RLIM_INFINITY};
        const rlimit noCore{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0) {
            std::perror("testchild: setrlimit");
            return 2;
        }
    }
    QString why;
    if (CopyFileSafe(argument(argv[2]), argument(argv[3]), &why))
        return 0;
    std::printf("NOT COPIED %s\n", qPrintable(why));
    return 1;
}

int workingFolder(const std::string& mode) {
    WorkingFolder work;
    if (!work.isValid()) {
        std::fprintf(stderr, "testchild: %s\n", qPrintable(work.errorString()));
        return 1;
    }
    if (mode == "wait")
        QFile(work.file(QStringLiteral("temp.png"))).open(QIODevice::WriteOnly);
    std::printf("WORKING_FOLDER %s\n", QFile::encodeName(work.path()).constData());
    std::fflush(stdout);
    if (mode == "exit")
        std::exit(1);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "copy")
        return copy(argc, argv);
    if (mode == "shell-and-wait" && argc >= 3) {
        QStringList arguments;
        for (int i = 3; i < argc; ++i)
            arguments << argument(argv[i]);
        return ShellAndWait(argument(argv[2]), arguments, nullptr, 1);
    }
    if (mode == "working-folder" && argc == 3 &&
        (std::strcmp(argv[2], "exit") == 0 || std::strcmp(argv[2], "wait") == 0))
        return workingFolder(argv[2]);
    if (mode == "remove-abandoned" && argc == 2) {
        std::printf("REMOVED %d\n", RemoveAbandonedWorkingFolders());
        return 0;
    }
    return usage();
}
