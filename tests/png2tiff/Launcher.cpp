// Starts a program and reports on file descriptor 3 its process id, then,
// once it has ended, its peak resident size in KiB (wait4's ru_maxrss) and
// its wait status. A process's peak includes that of the process it was
// started from (exec folds the old peak in), so a large test process cannot
// measure its children itself; this small one can.
// Usage: png2tiff_launcher <program> [arguments...]
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    ::fcntl(3, F_SETFD, FD_CLOEXEC); // the report is not the program's
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        dprintf(3, "-1\n");
        return 1;
    }
    dprintf(3, "%d\n", int(pid));
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    dprintf(3, "%ld %d\n", usage.ru_maxrss, status);
    return 0;
}
