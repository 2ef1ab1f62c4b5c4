#include "ResultFile.h"

#include "Error.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace png2tiff {

namespace {

// ---- named temporaries a stopping signal must remove ----

// One slot per temporary that has a name; the signal handler reads them
// without locks, so a slot is published (dir >= 0) only once its name is set.
struct Slot {
    std::atomic<bool> busy{false};
    std::atomic<int> dir{-1};
    char name[32] = {};
};
constexpr int kSlots = 1024;
Slot g_slots[kSlots];

int publish(int dir, const std::string& name) {
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].busy.exchange(true))
            continue;
        std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
        g_slots[i].dir.store(dir, std::memory_order_release);
        return i;
    }
    return -1; // more temporaries than slots: this one is not removed on a signal
}

void unpublish(int& slot) {
    if (slot < 0)
        return;
    g_slots[slot].dir.store(-1, std::memory_order_release);
    g_slots[slot].busy.store(false);
    slot = -1;
}

extern "C" void removeTemporariesAndStop(int signal) {
    for (Slot& slot : g_slots) {
        const int dir = slot.dir.load(std::memory_order_acquire);
        if (dir >= 0)
            ::unlinkat(dir, slot.name, 0);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// ---- names and system calls ----

// A short hidden name: the result's own name may already be as long as a
// name can be, so the temporary never grows from it.
std::string temporaryName() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".png2tiff-";
    for (int i = 0; i < 6; ++i)
        name += letters[arc4random_uniform(sizeof letters - 1)];
    return name;
}

int openUnnamed(int dir, mode_t mode) {
    return ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// linkat's AT_EMPTY_PATH form needs CAP_DAC_READ_SEARCH; the /proc form
// works for every user.
int linkUnnamed(int fd, int dir, const char* name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW);
}

// Copies all of from into to (both at offset 0).
bool copyAll(int from, int to) {
    off_t in = 0, out = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, std::size_t(n - done), out);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
            out += w;
        }
        in += n;
    }
}

} // namespace

const UnnamedFileCalls& systemUnnamedFileCalls() {
    static const UnnamedFileCalls calls{openUnnamed, linkUnnamed};
    return calls;
}

void removeTemporariesOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, removeTemporariesAndStop);
}

ResultFile::ResultFile(int dir, std::string folder, std::string name, const UnnamedFileCalls& calls)
    : m_dir(dir), m_folder(std::move(folder)), m_name(std::move(name)), m_calls(calls) {
    m_fd = m_calls.open(m_dir, 0666); // the umask applies, as to any new file
    if (m_fd < 0)
        createHidden();
}

ResultFile::~ResultFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_hidden.empty())
        ::unlinkat(m_dir, m_hidden.c_str(), 0);
    unpublish(m_slot);
}

void ResultFile::createHidden() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_hidden = temporaryName();
        // Published before it exists, so that no moment is left in which a
        // signal would miss it.
        m_slot = publish(m_dir, m_hidden);
        m_fd = ::openat(m_dir, m_hidden.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        const int error = errno;
        unpublish(m_slot);
        m_hidden.clear();
        if (error != EEXIST)
            throw ConvertError("cannot create a file in " + m_folder + ": " + std::strerror(error));
    }
    throw ConvertError("cannot create a file in " + m_folder + ": no free temporary name");
}

void ResultFile::rewind() {
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        throw ConvertError(std::string("cannot write the TIFF file: ") + std::strerror(errno));
}

void ResultFile::failWriting(int error) const {
    const std::string path = m_folder == "." ? m_name : m_folder + m_name;
    throw ConvertError("cannot write " + path + ": " + std::strerror(error));
}

void ResultFile::commit() {
    // A replaced result keeps its mode (and owner and group where the user may set them).
    struct stat old;
    if (::fstatat(m_dir, m_name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(m_fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(m_fd, uid_t(-1), old.st_gid) != 0) {
            // Neither owner nor group may be given: the result is the user's own.
        }
        if (::fchmod(m_fd, old.st_mode & 07777) != 0)
            failWriting(errno);
    }
    if (m_hidden.empty() && nameUnnamed()) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            failWriting(errno);
        return;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        failWriting(errno);
    const std::string hidden = std::move(m_hidden);
    m_hidden.clear();
    replaceWith(hidden);
    unpublish(m_slot);
}

bool ResultFile::nameUnnamed() {
    // With no file of that name, the link itself puts the result in place.
    if (m_calls.link(m_fd, m_dir, m_name.c_str()) == 0)
        return true;
    if (errno == EEXIST) {
        // Else under a short temporary name, renamed over the old result.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary = temporaryName();
            m_slot = publish(m_dir, temporary);
            if (m_calls.link(m_fd, m_dir, temporary.c_str()) == 0) {
                replaceWith(temporary);
                unpublish(m_slot);
                return true;
            }
            unpublish(m_slot);
            if (errno != EEXIST)
                break;
        }
    }
    // The link is not possible here (no /proc, a file system that refuses
    // it): the finished file is copied to a hidden name, to be renamed.
    const int unnamed = m_fd;
    m_fd = -1;
    try {
        createHidden();
    } catch (...) {
        ::close(unnamed);
        throw;
    }
    struct stat mode;
    const bool copied = ::fstat(unnamed, &mode) == 0 && ::fchmod(m_fd, mode.st_mode & 07777) == 0 &&
                        copyAll(unnamed, m_fd);
    const int error = errno;
    ::close(unnamed);
    if (!copied)
        failWriting(error);
    return false;
}

void ResultFile::replaceWith(const std::string& temporary) {
    if (::renameat(m_dir, temporary.c_str(), m_dir, m_name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(m_dir, temporary.c_str(), 0);
        failWriting(error);
    }
}

} // namespace png2tiff
