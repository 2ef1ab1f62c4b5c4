/*
 * Spawns a child with standard output sent to /dev/null and standard error sent into an unlinked
 * temporary file. It then polls the child until it exits or the deadline passes. The captured file
 * is read back only once the child is done.
 */
#include "support/RunProgram.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

std::string readCapturedAndClose(int fd) {
    // The child shared this descriptor's offset, which is left at the end of its output, so the
    // file is rewound before reading.
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    ::close(fd);
    return text;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     double timeoutSeconds) {
    RunResult result;
    char errName[] = "/tmp/run-stderr-XXXXXX";
    const int errFd = ::mkstemp(errName);
    // On failure exitCode stays -1. The name is unlinked right after, so the file vanishes once
    // its last descriptor closes.
    if (errFd < 0)
        return result;
    ::unlink(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than -1; argv points into strings that outlive
    // the call.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(errFd);
        return result;
    }
    // A timeout of 0.5 seconds gives a 500 ms deadline.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(timeoutSeconds * 1000));
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // Past the deadline, the child is killed and reaped, and exitCode stays -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.standardError = "timed out";
            ::close(errFd);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by a signal keeps exitCode -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.standardError = readCapturedAndClose(errFd);
    return result;
}

} // namespace testsupport
