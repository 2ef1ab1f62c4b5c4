#include "WorkingFolder.h"

#include "PathUtils.h"

#include "FileIo.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pictavia {

namespace {

constexpr char kPrefix[] = "pictavia-";
// Deeper than any working folder is, and well within the descriptors a
// process may hold while walking down.
constexpr int kDeepest = 64;

using fileio::Fd;

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// What is known of a directory entry, never through a link.
struct Entry {
    bool ok = false;
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    nlink_t links = 0;
    off_t size = 0;
    bool mountRoot = false; // a mount, bind mounts of the same file system too
};

// `name` in the folder `dir`; "" with AT_EMPTY_PATH for `dir` itself.
Entry look(int dir, const char* name, int flags = 0) {
    struct statx x;
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_NLINK | STATX_SIZE,
                &x) != 0)
        return {};
    Entry entry;
    entry.ok = true;
    entry.mode = x.stx_mode;
    entry.device = makedev(x.stx_dev_major, x.stx_dev_minor);
    entry.inode = x.stx_ino;
    entry.owner = x.stx_uid;
    entry.links = x.stx_nlink;
    entry.size = off_t(x.stx_size);
    entry.mountRoot = (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                      (x.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return entry;
}

bool sameEntry(const Entry& a, const Entry& b) {
    return a.ok && b.ok && a.device == b.device && a.inode == b.inode;
}

// The names in the open folder `dir`, but for "." and "..".
std::optional<std::vector<std::string>> listNames(int dir) {
    // A descriptor of its own, so that the listing has its own position.
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

// The text of the mark. Its fixed words and number are written by nothing
// else; the folder's inode number ties it to the folder it was written in, so
// a copy of a working folder carries no valid mark.
std::string markText(ino_t folder) {
    return "Pictavia working folder: removed with everything in it when its run ends.\n"
           "mark 5c0e7b2a-91d3-4f68-b4a7-e2d86f13c095\n"
           "folder " +
           std::to_string(folder) + "\n";
}

// Whether the open folder `dir` carries its mark: a regular file of ours,
// not a link, holding exactly the mark's text for this folder.
bool carriesMark(int dir, const Entry& folder) {
    const Entry seen = look(dir, kWorkingFolderMark);
    const std::string expected = markText(folder.inode);
    if (!seen.ok || !S_ISREG(seen.mode) || seen.owner != ::geteuid() || seen.links != 1 ||
        seen.size != off_t(expected.size()))
        return false;
    Fd mark(::openat(dir, kWorkingFolderMark,
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!mark || !sameEntry(look(mark.get(), "", AT_EMPTY_PATH), seen))
        return false;
    std::string text(expected.size() + 1, '\0');
    const ssize_t got = fileio::readUpTo(mark.get(), text.data(), text.size());
    return got == ssize_t(expected.size()) && text.compare(0, expected.size(), expected) == 0;
}

// Writes the mark into the new, empty, open folder `dir`.
bool writeMark(int dir) {
    const Entry folder = look(dir, "", AT_EMPTY_PATH);
    Fd mark(::openat(dir, kWorkingFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600));
    if (!folder.ok || !mark)
        return false;
    const std::string text = markText(folder.inode);
    // Kept through a power cut, so that the next start still knows the folder.
    if (!fileio::writeAll(mark.get(), text.data(), text.size()) || ::fdatasync(mark.get()) != 0) {
        const int error = errno;
        ::unlinkat(dir, kWorkingFolderMark, 0);
        errno = error ? error : EIO;
        return false;
    }
    return true;
}

// Removes what is in the open folder `dir` (on `device`) but for `keep`:
// files and links by their names, folders depth first. Never follows a link
// and never enters a mount; a mount and what is on it are left alone. True
// when nothing but `keep` is left.
bool emptyFolder(int dir, dev_t device, int depth, const char* keep) {
    const auto names = listNames(dir);
    if (!names)
        return false;
    bool emptied = true;
    for (const std::string& name : *names) {
        if (keep && name == keep)
            continue;
        const Entry entry = look(dir, name.c_str());
        if (!entry.ok) {
            emptied = emptied && errno == ENOENT;
            continue;
        }
        if (entry.mountRoot || entry.device != device) {
            emptied = false;
            continue;
        }
        if (!S_ISDIR(entry.mode)) {
            if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
                emptied = false;
            continue;
        }
        if (depth >= kDeepest) {
            emptied = false;
            continue;
        }
        Fd sub(::openat(dir, name.c_str(), kOpenFolder));
        // Still the folder looked at, and no mount put there since.
        const Entry opened = sub ? look(sub.get(), "", AT_EMPTY_PATH) : Entry{};
        if (!sameEntry(opened, entry) || opened.mountRoot ||
            !emptyFolder(sub.get(), device, depth + 1, nullptr)) {
            emptied = false;
            continue;
        }
        sub.reset();
        if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            emptied = false;
    }
    return emptied;
}

// Removes the working folder `name` in `parent`, open as `dir`: first all but
// its mark, then the mark, then the folder, and only while the name still
// leads to the open folder. What cannot be emptied keeps its mark.
bool removeWorkingFolder(int parent, const char* name, int dir) {
    const Entry self = look(dir, "", AT_EMPTY_PATH);
    if (!self.ok || !emptyFolder(dir, self.device, 0, kWorkingFolderMark))
        return false;
    if (::unlinkat(dir, kWorkingFolderMark, 0) != 0 && errno != ENOENT)
        return false;
    if (!sameEntry(look(parent, name), self))
        return false;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool allowsPrograms(const QString& folder) {
    struct statvfs info;
    return ::statvfs(NativePath(folder).constData(), &info) != 0 || !(info.f_flag & ST_NOEXEC);
}

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

struct Base {
    QString path;
    QString error; // why no working folder may be made there
};

// Where this run's folder goes: $TEMP when set, else the system's temporary
// folder; the cache folder where programs may not run.
Base chooseBase() {
    QString base = qEnvironmentVariable("TEMP");
    if (!base.isEmpty()) {
        // The user's choice is used or the run says why not: another folder
        // in its place would put the working files where they were not meant to go.
        struct stat info;
        if (!base.startsWith(QLatin1Char('/')))
            return {base, QStringLiteral("it is not a full path (one that begins with /)")};
        if (::stat(NativePath(base).constData(), &info) != 0)
            return {base, errno == ENOENT || errno == ENOTDIR
                              ? QStringLiteral("it does not exist")
                              : QString::fromLocal8Bit(std::strerror(errno))};
        if (!S_ISDIR(info.st_mode))
            return {base, QStringLiteral("it is not a folder")};
    } else {
        // Qt gives no temporary path when $TMPDIR names no folder.
        base = QDir::tempPath();
        if (base.isEmpty())
            base = qEnvironmentVariable("TMPDIR");
    }
    if (FolderExists(base) && !allowsPrograms(base)) {
        base = cacheFolder();
        QDir().mkpath(base);
    }
    return {base, {}};
}

// The folders of live runs, for the exit hook. Never freed: the hook runs
// while the program's statics are being destroyed.
struct LiveFolder {
    int parent, folder;
    std::string name;
};

std::vector<LiveFolder>& liveFolders() {
    static auto* folders = new std::vector<LiveFolder>;
    return *folders;
}

extern "C" void removeLiveFolders() {
    for (const LiveFolder& live : liveFolders())
        removeWorkingFolder(live.parent, live.name.c_str(), live.folder);
    liveFolders().clear();
}

} // namespace

WorkingFolder::WorkingFolder() {
    const Base chosen = chooseBase();
    m_base = chosen.path;
    m_error = chosen.error;
    if (!m_error.isEmpty())
        return;
    // Never a folder relative to wherever the program happens to be.
    if (!m_base.startsWith(QLatin1Char('/')) || !FolderExists(m_base)) {
        m_error = m_base.isEmpty() ? QStringLiteral("no temporary folder is known")
                                   : QStringLiteral("it is not a folder that exists");
        return;
    }
    const QByteArray base = NativePath(m_base);
    Fd parent(::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QByteArray made = base + '/' + kPrefix + "XXXXXX";
    if (!parent || !::mkdtemp(made.data())) { // owner-only
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const std::string name = made.mid(base.size() + 1).toStdString();
    // Locked before its mark is written: a start-up clean-up that finds the
    // mark finds the lock taken too.
    Fd folder(::openat(parent.get(), name.c_str(), kOpenFolder));
    if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || !writeMark(folder.get())) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR); // made just now, and empty
        return;
    }
    static const bool hooked = std::atexit(removeLiveFolders) == 0;
    (void)hooked;
    m_path = QFile::decodeName(made);
    m_parentFd = parent.release();
    m_fd = folder.release();
    liveFolders().push_back({m_parentFd, m_fd, name});
}

WorkingFolder::~WorkingFolder() {
    if (m_fd < 0)
        return;
    auto& live = liveFolders();
    const auto mine = std::find_if(live.begin(), live.end(),
                                   [&](const LiveFolder& f) { return f.folder == m_fd; });
    if (mine != live.end()) {
        removeWorkingFolder(m_parentFd, mine->name.c_str(), m_fd);
        live.erase(mine);
    }
    ::close(m_fd);
    ::close(m_parentFd);
}

int RemoveAbandonedWorkingFolders() {
    QStringList bases = {chooseBase().path, QDir::tempPath(), cacheFolder()};
    bases.removeDuplicates();
    int removed = 0;
    for (const QString& base : bases) {
        if (!base.startsWith(QLatin1Char('/')))
            continue;
        Fd parent(::open(NativePath(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const auto names = parent ? listNames(parent.get()) : std::nullopt;
        if (!names)
            continue;
        for (const std::string& name : *names) {
            if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0)
                continue;
            const Entry entry = look(parent.get(), name.c_str());
            if (!entry.ok || !S_ISDIR(entry.mode) || entry.owner != ::geteuid() || entry.mountRoot)
                continue;
            Fd folder(::openat(parent.get(), name.c_str(), kOpenFolder));
            const Entry opened = folder ? look(folder.get(), "", AT_EMPTY_PATH) : Entry{};
            if (!sameEntry(opened, entry) || opened.mountRoot)
                continue;
            // Ours only with its mark; abandoned only when no live run holds
            // its lock.
            if (!carriesMark(folder.get(), opened) || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            if (removeWorkingFolder(parent.get(), name.c_str(), folder.get()))
                ++removed;
        }
    }
    return removed;
}

} // namespace pictavia
