/*
 * Starts png2tiff through a launcher that writes the child's process id to a pipe, then looks at
 * the child every 3 milliseconds until the launcher exits. Each look reads VmRSS and VmHWM from
 * /proc and scans the child's descriptors for regular files without a name. Those on a tmpfs or
 * ramfs that do not begin as a TIFF have their allocated size added to the resident size of that
 * same look. Once the launcher has ended, its second report on the pipe gives the child's
 * ru_maxrss and wait status. The captured standard error comes from an unlinked temporary file,
 * and memoryFolder and diskFolder choose a writable folder by the file system it is on.
 */
#include "png2tiff/MeasuredRun.h"

#include "FileIo.h"
#include "support/RunProgram.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process's own environment, read to build the child's environment.
extern char** environ;

namespace {

// False when fstatfs fails, so an unreadable descriptor never counts as memory.
bool onMemoryFileSystem(int fd) {
    struct statfs info;
    return ::fstatfs(fd, &info) == 0 && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

bool folderInMemory(const std::string& folder) {
    struct statfs info;
    return ::statfs(folder.c_str(), &info) == 0 &&
           (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

// Takes the first match of field and parses the decimal number after it; strtoull skips the spaces
// and tabs between. For "VmRSS:\t  1234 kB" it gives 1234, and an absent field gives 0.
std::uint64_t statusKiB(const std::string& status, const char* field) {
    const std::size_t at = status.find(field);
    return at == std::string::npos
               ? 0
               : std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 10);
}

// One look at the child: its resident size and the unnamed files it holds.
void sample(pid_t pid, MeasuredRun& run) {
    // The child may end while it is read: then the read fails (ESRCH) and
    // this look sees nothing.
    std::string status(8192, '\0');
    const fileio::Fd statusFile(
        ::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC));
    const ssize_t got =
        statusFile ? fileio::readUpTo(statusFile.get(), status.data(), status.size()) : -1;
    // A failed open or read (-1) and an empty read both leave an empty string, so both fields read
    // as 0 and the maxima stay as they were.
    status.resize(got > 0 ? std::size_t(got) : 0);
    const std::uint64_t resident = statusKiB(status, "VmRSS:");
    // VmHWM is the kernel's own high-water mark, so a peak that falls between two looks is still
    // caught.
    run.peakResidentKiB = std::max(run.peakResidentKiB, statusKiB(status, "VmHWM:"));
    std::uint64_t inMemoryFiles = 0;
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // With the error overload, a descriptor folder that has already vanished yields no entries
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        if (std::atoi(entry.path().filename().c_str()) <= 2)
            continue; // standard error is an unnamed file of the test's own
        // The kernel ends the link of a file that has lost its name with " (deleted)", and that
        // suffix is what marks an unnamed file here.
        const std::string link = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || link.find(" (deleted)") == std::string::npos)
            continue;
        // Opening the /proc link reopens the file itself, so its size and first bytes can be read
        // even though it has no name.
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            const bool memory = onMemoryFileSystem(fd);
            char head[4] = {};
            const bool result =
                ::pread(fd, head, 4, 0) == 4 &&
                (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "II+\0", 4) == 0 ||
                 std::memcmp(head, "MM\0*", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0);
            // st_blocks counts 512-byte units that are actually allocated, so holes are not
            // counted. For example, 2048 blocks × 512 / 1024 gives 1024 KiB.
            if (memory && !result)
                inMemoryFiles += std::uint64_t(info.st_blocks) * 512 / 1024;
            bool known = false;
            // Files are matched by path. The result flag sticks once any look has seen a TIFF
            // header, because the header may be written after an earlier look found the file
            // empty.
            for (HeldFile& held : run.unnamedFiles)
                if (held.path == link) {
                    known = true;
                    held.result = held.result || result;
                }
            if (!known)
                run.unnamedFiles.push_back({link, memory, result});
        }
        ::close(fd);
    }
    // The peak of the sum taken at one instant, which can be smaller than the resident peak plus
    // the largest file size.
    run.peakWithMemoryFilesKiB = std::max(run.peakWithMemoryFilesKiB, resident + inMemoryFiles);
}

} // namespace

MeasuredRun runMeasured(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, double timeoutSeconds) {
    MeasuredRun run;
    // mkostemp fills in the XXXXXX. Unlinking the file at once means it disappears when the last
    // descriptor closes; the child's standard error is written into it.
    char errName[] = "/tmp/measured-stderr-XXXXXX";
    const int errFd = ::mkostemp(errName, O_CLOEXEC);
    if (errFd < 0)
        return run;
    ::unlink(errName);
    // Both pipe ends are close-on-exec; the copy that adddup2 places on descriptor 3 in the child
    // is not.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(errFd);
        return run;
    }
    // An override replaces an inherited entry whose text begins with the same name and "=";
    // comparing the "=" too keeps "HOME=" from matching "HOMEDIR=". The overrides are then
    // appended, so "XDG_CACHE_HOME=" sets an empty value.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& mine : environment) {
            const std::size_t name = mine.find('=') + 1;
            replaced = replaced || entry.compare(0, name, mine, 0, name) == 0;
        }
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    // These pointers point into env's strings, which outlive the spawn.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The launcher starts png2tiff and reports on its descriptor 3.
    const std::string launcher = LAUNCHER, program = PNG2TIFF;
    std::vector<char*> argv{const_cast<char*>(launcher.c_str()),
                            const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    pid_t launcherPid = 0;
    const int spawned =
        posix_spawn(&launcherPid, launcher.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    FILE* reports = ::fdopen(report[0], "r");
    long pid = -1;
    // Every failure path reaps a started launcher and returns exitCode -1.
    if (spawned != 0 || !reports || std::fscanf(reports, "%ld", &pid) != 1 || pid <= 0) {
        if (reports)
            std::fclose(reports);
        if (spawned == 0)
            ::waitpid(launcherPid, nullptr, 0);
        ::close(errFd);
        return run;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(timeoutSeconds * 1000));
    for (;;) {
        siginfo_t info{};
        // WNOWAIT leaves the exited launcher unreaped for the waitpid below. With WNOHANG and no
        // change, waitid returns 0 with si_pid still zero, which is why the pid is compared.
        if (::waitid(P_PID, id_t(launcherPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == launcherPid)
            break;
        sample(pid_t(pid), run);
        // Once the deadline has passed, the child is sent SIGKILL on every pass until the launcher
        // exits.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_t(pid), SIGKILL);
            run.standardError = "timed out";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ::waitpid(launcherPid, nullptr, 0);
    // Result files are dropped only after polling ends, so a TIFF header seen in any look removes
    // the file.
    std::erase_if(run.unnamedFiles, [](const HeldFile& held) { return held.result; });
    long maxResident = 0;
    int status = 0;
    // The launcher's second report. Only a normal exit sets the exit code; a killed child keeps
    // -1.
    if (std::fscanf(reports, "%ld %d", &maxResident, &status) == 2) {
        run.peakResidentKiB = std::max(run.peakResidentKiB, std::uint64_t(maxResident));
        if (WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    std::fclose(reports);
    // Keeps the combined figure from ever being below the plain resident peak.
    run.peakWithMemoryFilesKiB = std::max(run.peakWithMemoryFilesKiB, run.peakResidentKiB);
    run.standardError = testsupport::readCapturedAndClose(errFd);
    return run;
}

// The first of the two that is writable and on a tmpfs or ramfs.
std::string memoryFolder() {
    for (const char* folder : {"/dev/shm", "/run/shm"})
        if (::access(folder, W_OK) == 0 && folderInMemory(folder))
            return folder;
    return {};
}

// The first of the three that is writable and not on a tmpfs or ramfs; "" if none qualifies.
std::string diskFolder() {
    for (const std::string& folder :
         {std::string("/tmp"), std::string("/var/tmp"), std::string(BINARY_DIR)})
        if (::access(folder.c_str(), W_OK) == 0 && !folderInMemory(folder))
            return folder;
    return {};
}
