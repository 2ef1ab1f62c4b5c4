// peak_memory <report> <program> [arguments...]: runs the program and writes
// its peak resident memory in KiB to the file <report>; exits as it did.
// A process's peak carries over exec from the process it was forked from, so
// a large test cannot measure a child directly: this small program is the
// parent whose peak the child inherits.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3)
        return 125;
    const pid_t pid = ::fork();
    if (pid < 0)
        return 126;
    if (pid == 0) {
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return 126;
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report)
        return 126;
    std::fprintf(report, "%ld\n", usage.ru_maxrss);
    std::fclose(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
