#include "AddFolder.h"

#include "Desktop.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "FileListModel.h"
#include "PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pictavia {

namespace {

const QString kScanPath = QStringLiteral("in Brennick2021/08/31.AddFolder.GetSubDirectories2016 ");

// Files with exactly these attributes (hidden + archive) are not added.
constexpr int kHiddenArchiveFile = 34;

struct Entry {
    QString name;
    unsigned char type; // DT_REG, DT_DIR, DT_LNK, ...
};

bool nameBefore(const Entry& a, const Entry& b) {
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.name < b.name;
}

// Reads a folder's entries in name order; returns 0 or the errno of the
// failure. With a pattern, only the names that match it and name a regular
// file (links followed) are kept, each examined as FileExists would: a name
// the folder lists but that cannot be examined (a folder that may be read
// but not searched) is not kept.
int readFolder(const QString& folder, std::vector<Entry>& entries, const QString& pattern = {}) {
    const QByteArray native = NativePath(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const char* raw = d->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        // A name that is not UTF-8 keeps its bytes (PathFromNative).
        const QString name = PathFromNative(QByteArray(raw));
        unsigned char type = d->d_type;
        if (!pattern.isEmpty()) {
            struct stat info;
            if (type == DT_DIR || !MatchesPattern(name, pattern) ||
                ::fstatat(fd, raw, &info, 0) != 0 || !S_ISREG(info.st_mode))
                continue;
            type = DT_REG;
        } else if (type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(fd, raw, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(info.st_mode)   ? DT_DIR
                       : S_ISREG(info.st_mode) ? DT_REG
                       : S_ISLNK(info.st_mode) ? DT_LNK
                                               : DT_UNKNOWN;
        }
        entries.push_back({name, type});
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), nameBefore);
    return error;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

// Lists the subfolders of every entry of level into found. Entries that
// cannot be listed because they are unreadable or gone leave level.
void listLevel(QStringList& level, QStringList& found, std::set<FolderIdentity>& listed) {
    const QStringList entries = level;
    for (const QString& folder : entries) {
        if (!FolderExists(folder) || NativePath(folder).size() >= PATH_MAX)
            continue;
        Yield();
        // A folder reached a second time (a bind mount, say) is listed once.
        struct stat info;
        if (::stat(NativePath(folder).constData(), &info) != 0 ||
            !listed.insert({info.st_dev, info.st_ino}).second) {
            level.removeOne(folder);
            continue;
        }
        std::vector<Entry> children;
        const int error = readFolder(folder, children);
        if (error == EACCES || error == ENOENT || error == EPERM) {
            level.removeOne(folder);
            continue;
        }
        for (const Entry& child : children) {
            if (child.type != DT_DIR)
                continue; // symbolic links to folders are not followed
            Yield();
            const QString& name = child.name;
            if (NativePath(name).size() <= NAME_MAX && !HasUnsafeChars(name) &&
                !name.contains(QLatin1Char('?')))
                found.append(folder + name + QLatin1Char('/'));
        }
    }
}

} // namespace

QString BrowseForFolder(Desktop& desktop, QWidget* owner, const QString& title,
                        const QString& initialFolder) {
    QString folder = desktop.chooseFolder(owner, title, initialFolder);
    ThrowIfClosing(); // the dialog ran a nested event loop
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

void GetSubDirectories2016(Desktop& desktop, QWidget* owner, QStringList& folders, bool recursive) {
    Guard guard(desktop, owner, kScanPath);
    std::set<FolderIdentity> listed;
    std::vector<QStringList> levels(1);
    guard.step(106, [&] { listLevel(folders, levels[0], listed); });
    // Each deeper level is listed in turn, which gives the breadth-first order.
    while (recursive && !levels.back().isEmpty()) {
        QStringList next;
        guard.step(150, [&] { listLevel(levels.back(), next, listed); });
        levels.push_back(next);
    }
    for (const QStringList& level : levels) {
        for (const QString& folder : level) {
            if (guard.test(154, [&] { return FolderExists(folder); })) {
                guard.step(156, [&] { Yield(); });
                guard.step(160, [&] { folders.append(folder); });
            }
        }
    }
}

bool MatchesPattern(const QString& name, const QString& pattern) {
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    // Iterative wildcard match with backtracking to the last "*".
    qsizetype n = 0, p = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                   (pattern[p] != QLatin1Char('*') &&
                                    pattern[p].toCaseFolded() == name[n].toCaseFolded()))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

namespace {

// The matching regular files of a folder (links followed), in name order.
std::vector<Entry> matchingFiles(const QString& folder, const QString& pattern) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::vector<Entry> files;
    readFolder(prefix, files, pattern);
    return files;
}

} // namespace

QStringList ListFiles(const QString& folder, const QString& pattern) {
    QStringList names;
    for (const Entry& e : matchingFiles(folder, pattern))
        names.append(e.name);
    return names;
}

void AddFolderFiles(const QString& folder, const QString& pattern, FileListModel& list) {
    QStringList batch;
    for (const Entry& e : matchingFiles(folder, pattern)) {
        if (e.name.startsWith(QLatin1Char('~')))
            continue;
        const QString path = folder + QLatin1Char('/') + e.name;
        // Only a name beginning with "." can carry exactly hidden + archive.
        if (e.name.startsWith(QLatin1Char('.')) && FileAttributes(path) == kHiddenArchiveFile)
            continue;
        batch.append(CollapseBackslashes(path));
    }
    // The scan does not yield while it adds one folder's files, so they go in
    // as one insertion.
    list.AddListEntries(batch);
}

bool HasUnsafeChars(const QString& name) {
    for (char32_t code : name.toUcs4()) {
        if (code == 0xFFFD)
            code = 63; // a byte that is not UTF-8 (kept as a lone surrogate) comes here too
        if (code < 32 || code == 63 || (code >= 127 && code <= 159))
            return true;
    }
    return false;
}

} // namespace pictavia
