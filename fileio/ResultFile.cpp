#include "ResultFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fileio {

namespace {

std::atomic<bool> g_syncing{true};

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

// ---- the program's own temporary names ----

// ".pictavia-" + eight random letters + "-" + four letters checking them:
// short (the result's own name may be as long as a name can be, so the
// temporary never grows from it), hidden, and told from a user's file by the
// check as well as by its name.
constexpr char kTemporaryPrefix[] = ".pictavia-";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kRandomLetters = 8, kCheckLetters = 4;

std::string checkLetters(const std::string& random) {
    std::uint32_t hash = 2166136261u; // FNV-1a over a fixed tag and the random part
    for (const char c : std::string("pictavia result ") + random) {
        hash ^= std::uint8_t(c);
        hash *= 16777619u;
    }
    std::string check;
    for (int i = 0; i < kCheckLetters; ++i) {
        check += kLetters[hash % (sizeof kLetters - 1)];
        hash /= sizeof kLetters - 1;
    }
    return check;
}

std::string temporaryName() {
    // One draw for all the letters (a draw can cost a call into the
    // system): 36^8 is far below 2^64, so every letter is as good as even.
    std::uint64_t bits;
    arc4random_buf(&bits, sizeof bits);
    std::string random;
    for (int i = 0; i < kRandomLetters; ++i) {
        random += kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return kTemporaryPrefix + random + '-' + checkLetters(random);
}

// Removes the temporaries that processes which ended left in the folder:
// only names of the program's own form, regular files of this user that no
// live process holds locked. A folder is looked through at most every few
// seconds, so that many results into one folder do not list it each time.
void removeAbandonedTemporaries(int dir) {
    struct stat folder;
    if (::fstat(dir, &folder) != 0)
        return;
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, std::chrono::steady_clock::time_point> seen;
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        auto& last = seen[{folder.st_dev, folder.st_ino}];
        if (last != std::chrono::steady_clock::time_point() &&
            now - last < std::chrono::seconds(10))
            return;
        last = now;
    }
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries))
        if (isTemporaryName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const std::string& name : names) {
        const Fd file(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info, named;
        if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        // A writer holds its lock from the moment the file has its name.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == info.st_dev && named.st_ino == info.st_ino)
            ::unlinkat(dir, name.c_str(), 0);
    }
}

// The folder of a symbolic link's target, opened, and the target's name.
// Follows a link in a folder everyone may write (as /tmp) only when the link
// is the user's own or the folder owner's, as the system itself does.
// Returns whether a file has the final name, with its facts in `existing`.
bool followLinks(Fd& dir, std::string& folder, std::string& name, struct stat& existing) {
    for (int hops = 0;; ++hops) {
        if (::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISLNK(existing.st_mode))
            return true;
        const std::string path = (folder == "." ? std::string() : folder) + name;
        if (hops >= 40)
            throw Error(ELOOP, "cannot write " + path + ": " + reason(ELOOP));
        struct stat inside;
        if (::fstat(dir.get(), &inside) == 0 && (inside.st_mode & S_ISVTX) &&
            (inside.st_mode & S_IWOTH) && existing.st_uid != ::geteuid() &&
            existing.st_uid != inside.st_uid)
            throw Error(EACCES, "cannot write " + path +
                                    ": it is a link of another user's in a shared folder");
        std::string target(std::size_t(existing.st_size > 0 ? existing.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlinkat(dir.get(), name.c_str(), target.data(), target.size());
        if (n < 0)
            throw Error(errno, "cannot write " + path + ": " + reason(errno));
        target.resize(std::size_t(n));
        const PathParts parts = splitPath(target);
        if (parts.name.empty() || parts.name == "." || parts.name == "..")
            throw Error(EISDIR, "cannot write " + path + ": " + reason(EISDIR));
        if (parts.folder != ".") {
            Fd next(::openat(dir.get(), parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!next.valid())
                throw Error(errno, "cannot write " + path + ": " + reason(errno));
            dir = std::move(next);
            folder = target[0] == '/' ? parts.folder
                                      : (folder == "." ? std::string() : folder) + parts.folder;
        }
        name = parts.name;
    }
}

// Folders where a result to be written in place can be made meanwhile when
// its own folder cannot take it.
std::vector<std::string> scratchFolders() {
    std::vector<std::string> folders;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
        folders.emplace_back(tmp);
    folders.emplace_back("/tmp");
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        folders.emplace_back(cache);
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        folders.emplace_back(std::string(home) + "/.cache");
    return folders;
}

} // namespace

const UnnamedFileCalls& systemUnnamedFileCalls() {
    static const UnnamedFileCalls calls{openUnnamed, linkUnnamed};
    return calls;
}

void setSyncing(bool on) {
    g_syncing = on;
}
bool syncing() {
    return g_syncing;
}

void removeTemporariesOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, removeTemporariesAndStop);
}

bool isTemporaryName(const std::string& name) {
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    if (name.size() != prefix + kRandomLetters + 1 + kCheckLetters ||
        name.compare(0, prefix, kTemporaryPrefix) != 0 || name[prefix + kRandomLetters] != '-')
        return false;
    const std::string random = name.substr(prefix, kRandomLetters);
    if (random.find_first_not_of(kLetters) != std::string::npos)
        return false;
    return name.compare(prefix + kRandomLetters + 1, kCheckLetters, checkLetters(random)) == 0;
}

ResultFile::ResultFile(int dir, const std::string& folder, const std::string& name,
                       const UnnamedFileCalls& calls)
    : m_dir(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)), m_folder(folder), m_name(name),
      m_calls(calls) {
    if (!m_dir.valid())
        throw Error(errno, "cannot create a file in " + m_folder + ": " + reason(errno));
    struct stat existing;
    const bool exists = followLinks(m_dir, m_folder, m_name, existing);
    m_path = (m_folder == "." ? std::string() : m_folder) + m_name;

    if (exists) {
        if (S_ISDIR(existing.st_mode))
            failWriting(EISDIR);
        if (!S_ISREG(existing.st_mode))
            throw Error(EEXIST, "cannot write " + m_path + ": it is not a regular file");
        m_way = Way::Replace;
        // A file with other names, or one that may be written but not
        // replaced (its folder may not be written, or it is another user's
        // in a shared folder such as /tmp), can only be overwritten where it is.
        struct stat inside;
        const bool sticky = ::fstat(m_dir.get(), &inside) == 0 && (inside.st_mode & S_ISVTX) &&
                            existing.st_uid != ::geteuid() && inside.st_uid != ::geteuid() &&
                            ::geteuid() != 0;
        if (existing.st_nlink > 1 ||
            ((sticky || ::faccessat(m_dir.get(), ".", W_OK, AT_EACCESS) != 0) &&
             ::faccessat(m_dir.get(), m_name.c_str(), W_OK, AT_EACCESS) == 0))
            m_way = Way::InPlace;
    }

    m_fd.reset(m_calls.open(m_dir.get(), 0666)); // the umask applies, as to any new file
    if (m_fd.valid())
        return;
    const int error = errno;
    if (m_way != Way::InPlace) {
        if (!noUnnamedFiles(error))
            throw Error(error, "cannot create a file in " + m_folder + ": " + reason(error));
        createHidden(m_dir.get());
        return;
    }
    // Written in place later: meanwhile wherever an unnamed file can be made.
    for (const std::string& scratch : scratchFolders()) {
        const Fd other(::open(scratch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (other.valid())
            m_fd.reset(openUnnamed(other.get(), 0600));
        if (m_fd.valid())
            return;
    }
    throw Error(error, "cannot create a file in " + m_folder + ": " + reason(error));
}

ResultFile::~ResultFile() {
    m_fd.reset();
    if (!m_hidden.empty())
        ::unlinkat(m_dir.get(), m_hidden.c_str(), 0);
    unpublish(m_slot);
}

void ResultFile::createHidden(int dir) {
    removeAbandonedTemporaries(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_hidden = temporaryName();
        // Published before it exists, so that no moment is left in which a
        // signal would miss it.
        m_slot = publish(dir, m_hidden);
        m_fd.reset(::openat(dir, m_hidden.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666));
        if (m_fd.valid()) {
            // Locked at once, and still the file of that name once locked
            // (else a clean-up took it in between): only then it is safe.
            struct stat mine, named;
            if (::flock(m_fd.get(), LOCK_EX) == 0 && ::fstat(m_fd.get(), &mine) == 0 &&
                ::fstatat(dir, m_hidden.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
                return;
            m_fd.reset();
            unpublish(m_slot);
            continue;
        }
        const int error = errno;
        unpublish(m_slot);
        m_hidden.clear();
        if (error != EEXIST)
            throw Error(error, "cannot create a file in " + m_folder + ": " + reason(error));
    }
    m_hidden.clear();
    throw Error(EEXIST, "cannot create a file in " + m_folder + ": no free temporary name");
}

void ResultFile::rewind() {
    if (::ftruncate(m_fd.get(), 0) != 0 || ::lseek(m_fd.get(), 0, SEEK_SET) != 0)
        throw Error(errno, "cannot write the TIFF file: " + reason(errno));
}

void ResultFile::failWriting(int error) const {
    throw Error(error, "cannot write " + m_path + ": " + reason(error));
}

void ResultFile::commit() {
    prepare(false); // the wait for the data follows at once and starts the writing itself
    waitForData();
    putInPlace();
    syncFolder();
}

void ResultFile::prepare(bool startWriting) {
    if (m_prepared)
        return;
    m_prepared = true;
    // A replaced result keeps its mode (and owner and group where the user may set them).
    struct stat old;
    if (m_way == Way::Replace &&
        ::fstatat(m_dir.get(), m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode)) {
        if (::fchown(m_fd.get(), old.st_uid, old.st_gid) != 0 &&
            ::fchown(m_fd.get(), uid_t(-1), old.st_gid) != 0) {
            // Neither owner nor group may be given: the result is the user's own.
        }
        if (::fchmod(m_fd.get(), old.st_mode & 07777) != 0)
            failWriting(errno);
    }
    // Start writing now; a later wait finds most of it done.
    if (startWriting && m_synced && m_way != Way::InPlace)
        ::sync_file_range(m_fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void ResultFile::waitForData() {
    if (m_synced && m_way != Way::InPlace && ::fdatasync(m_fd.get()) != 0)
        failWriting(errno);
}

void ResultFile::putInPlace() {
    if (m_way == Way::InPlace)
        return writeInPlace();
    if (m_hidden.empty())
        nameUnnamed();
    if (!m_hidden.empty()) {
        const std::string hidden = std::move(m_hidden);
        m_hidden.clear();
        replaceWith(hidden);
    }
    unpublish(m_slot);
}

void ResultFile::nameUnnamed() {
    // With no file of that name, the link itself puts the result in place.
    // A result replacing a file does not try what would only find the name taken.
    const bool taken = m_way == Way::Replace;
    if (!taken && m_calls.link(m_fd.get(), m_dir.get(), m_name.c_str()) == 0)
        return;
    if (taken || errno == EEXIST) {
        // Else under a short temporary name, renamed over the old result.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary = temporaryName();
            m_slot = publish(m_dir.get(), temporary);
            if (m_calls.link(m_fd.get(), m_dir.get(), temporary.c_str()) == 0) {
                replaceWith(temporary);
                unpublish(m_slot);
                return;
            }
            unpublish(m_slot);
            if (errno != EEXIST)
                break;
        }
    }
    // The link is not possible here (no /proc, a file system that refuses
    // it): the finished file is copied to a hidden name, to be renamed.
    Fd unnamed(m_fd.release());
    createHidden(m_dir.get());
    struct stat mode;
    const bool copied =
        ::fstat(unnamed.get(), &mode) == 0 && ::fchmod(m_fd.get(), mode.st_mode & 07777) == 0 &&
        copyAll(unnamed.get(), m_fd.get()) && (!m_synced || ::fdatasync(m_fd.get()) == 0);
    if (!copied)
        failWriting(errno);
}

void ResultFile::writeInPlace() {
    // The complete result is in hand; only now is the destination touched.
    const Fd target(
        ::openat(m_dir.get(), m_name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info, result;
    if (!target.valid())
        failWriting(errno);
    if (::fstat(target.get(), &info) != 0 || ::fstat(m_fd.get(), &result) != 0)
        failWriting(errno);
    if (!S_ISREG(info.st_mode))
        throw Error(EEXIST, "cannot write " + m_path + ": it is not a regular file");
    if (!copyAll(m_fd.get(), target.get()) || ::ftruncate(target.get(), result.st_size) != 0 ||
        (m_synced && ::fdatasync(target.get()) != 0))
        failWriting(errno);
}

void ResultFile::replaceWith(const std::string& temporary) {
    if (::renameat(m_dir.get(), temporary.c_str(), m_dir.get(), m_name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(m_dir.get(), temporary.c_str(), 0);
        failWriting(error);
    }
}

void ResultFile::syncFolder() {
    if (!m_synced || m_way == Way::InPlace)
        return;
    const Fd folder(::openat(m_dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may be written but not read cannot be synced by itself:
    // its whole file system is.
    const int synced = folder.valid() ? ::fsync(folder.get()) : ::syncfs(m_fd.get());
    if (synced != 0 && errno != EINVAL && errno != EROFS)
        failWriting(errno);
}

// ---- shared syncing ----

namespace {
constexpr std::size_t kGroupSize = 256;
constexpr auto kGroupWait = std::chrono::milliseconds(500);
} // namespace

CommitGroup::~CommitGroup() {
    flush();
}

void CommitGroup::add(std::unique_ptr<ResultFile> result, Done done) {
    try {
        result->prepare(true);
    } catch (const Error& e) {
        done(e.what());
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending.empty())
        m_oldest = std::chrono::steady_clock::now();
    m_pending.push_back({std::move(result), std::move(done)});
}

std::size_t CommitGroup::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

void CommitGroup::flushIfDue() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending.empty() || (m_pending.size() < kGroupSize &&
                                  std::chrono::steady_clock::now() - m_oldest < kGroupWait))
            return;
    }
    flush();
}

void CommitGroup::flush() {
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entries.swap(m_pending);
    }
    if (entries.empty())
        return;
    std::vector<std::string> failures(entries.size());
    // One sync of each file system carries every pending result's data to
    // the disk (a wait for the disk for each file would cost a flush of the
    // disk's cache each); then each file's own writing is checked, which
    // tells a write error of that file without another flush.
    std::map<dev_t, bool> synced; // each file system, and whether its sync worked
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ResultFile& result = *entries[i].result;
        struct stat info;
        if (result.m_synced && result.m_way != ResultFile::Way::InPlace &&
            ::fstat(result.fd(), &info) == 0 && !synced.count(info.st_dev))
            synced[info.st_dev] = ::syncfs(result.fd()) == 0;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ResultFile& result = *entries[i].result;
        try {
            struct stat info;
            if (result.m_synced && result.m_way != ResultFile::Way::InPlace) {
                // Where the shared sync failed, each file is synced alone.
                const bool shared = ::fstat(result.fd(), &info) == 0 && synced[info.st_dev];
                if (shared ? ::sync_file_range(result.fd(), 0, 0,
                                               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                   SYNC_FILE_RANGE_WAIT_AFTER) != 0
                           : ::fdatasync(result.fd()) != 0)
                    result.failWriting(errno);
            }
            result.putInPlace();
        } catch (const Error& e) {
            failures[i] = e.what();
        }
    }
    // Each folder once for all its new names; when that fails, every name
    // in it is in doubt.
    std::map<std::pair<dev_t, ino_t>, std::string> folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        struct stat folder;
        if (!failures[i].empty() || ::fstat(entries[i].result->m_dir.get(), &folder) != 0)
            continue;
        const auto [at, first] = folders.emplace(std::pair(folder.st_dev, folder.st_ino), "");
        if (first) {
            try {
                entries[i].result->syncFolder();
            } catch (const Error& e) {
                at->second = e.what();
            }
        }
        failures[i] = at->second;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].result.reset();
        entries[i].done(failures[i]);
    }
}

} // namespace fileio
