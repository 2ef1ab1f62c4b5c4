#include "AddFolder.h"

#include "Desktop.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "FileListModel.h"
#include "PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace pictavia {

// The folders a scan has read, by their path with one "/" at its end.
struct FolderListings::Store {
    struct Entry {
        QString name;
        unsigned char type; // DT_REG, DT_DIR, DT_LNK, ...; DT_UNKNOWN when not known
    };
    // One folder as read: its entries in name order, and whether they can be
    // examined. A folder that may be read but not searched lists its names,
    // but none of them can be examined, so none of them is an existing file.
    struct Listing {
        std::vector<Entry> entries;
        bool searchable = false;
    };
    std::unordered_map<QString, Listing> folders; // by folderPrefix
};

namespace {

using Entry = FolderListings::Store::Entry;
using Listing = FolderListings::Store::Listing;

const QString kScanPath = QStringLiteral("in Brennick2021/08/31.AddFolder.GetSubDirectories2016 ");

// Files with exactly these attributes (hidden + archive) are not added.
constexpr int kHiddenArchiveFile = 34;

bool nameBefore(const Entry& a, const Entry& b) {
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.name < b.name;
}

bool trustEntryTypes = true;

using FolderIdentity = std::pair<dev_t, ino_t>;

// A folder opened for reading, closed when it goes.
class OpenFolder {
  public:
    explicit OpenFolder(const QString& folder)
        : m_fd(::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          m_error(m_fd < 0 ? errno : 0) {}
    ~OpenFolder() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // 0 when the folder is open, else the errno of the failure.
    int error() const { return m_error; }

    // Learns the folder's identity and whether it may be searched: looking up
    // "." inside it needs the permission to search it, so one call answers
    // both. Returns 0 or the errno of the failure.
    int examine(FolderIdentity& identity, bool& searchable) const {
        struct stat info;
        searchable = ::fstatat(m_fd, ".", &info, 0) == 0;
        if (!searchable && ::fstat(m_fd, &info) != 0)
            return errno;
        identity = {info.st_dev, info.st_ino};
        return 0;
    }

    // Reads the entries (without "." and "..") to the end, in name order.
    // With resolve, an entry whose type the listing does not give is examined
    // without following a link, so that every folder among them is known.
    // Returns 0 or the errno of the failure; the entries read before a
    // failure are kept.
    int read(Listing& listing, bool resolve) const {
        alignas(dirent64) char buffer[32768];
        int error = 0;
        for (;;) {
            const ssize_t size = ::getdents64(m_fd, buffer, sizeof buffer);
            if (size == 0)
                break;
            if (size < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            for (ssize_t at = 0; at < size;) {
                const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
                at += d->d_reclen;
                const char* raw = d->d_name;
                if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                    continue;
                unsigned char type =
                    trustEntryTypes ? d->d_type : static_cast<unsigned char>(DT_UNKNOWN);
                struct stat info;
                if (type == DT_UNKNOWN && resolve && listing.searchable &&
                    ::fstatat(m_fd, raw, &info, AT_SYMLINK_NOFOLLOW) == 0)
                    type = static_cast<unsigned char>(IFTODT(info.st_mode));
                // A name that is not UTF-8 keeps its bytes (PathFromNative).
                listing.entries.push_back(
                    {PathFromNative(QByteArray::fromRawData(raw, qsizetype(std::strlen(raw)))),
                     type});
            }
        }
        std::sort(listing.entries.begin(), listing.entries.end(), nameBefore);
        return error;
    }

  private:
    int m_fd;
    int m_error;
};

// The folder with one "/" at its end, as the listings know it.
QString folderPrefix(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

FolderListings::FolderListings() : m_store(std::make_unique<Store>()) {}
FolderListings::~FolderListings() = default;

namespace {

// Lists the subfolders of every entry of level into found, and keeps the
// other entries of each folder in store when there is one. Entries that
// cannot be listed because they are unreadable or gone leave level; entries
// that are no folder stay unlisted.
void listLevel(QStringList& level, QStringList& found, std::set<FolderIdentity>& listed,
               FolderListings::Store* store) {
    const QStringList entries = level;
    for (const QString& folder : entries) {
        if (NativePath(folder).size() >= PATH_MAX)
            continue;
        // Opening the folder is the test that it exists.
        const OpenFolder open(folder);
        if (open.error() != 0 && !FolderExists(folder))
            continue;
        Yield();
        int error = open.error();
        if (error != 0) {
            if (error == EACCES || error == ENOENT || error == EPERM)
                level.removeOne(folder);
            continue;
        }
        // A folder reached a second time (a bind mount, say) is listed once.
        FolderIdentity identity;
        Listing listing;
        if (open.examine(identity, listing.searchable) != 0 || !listed.insert(identity).second) {
            level.removeOne(folder);
            continue;
        }
        error = open.read(listing, true);
        if (error == EACCES || error == ENOENT || error == EPERM) {
            level.removeOne(folder);
            continue;
        }
        for (const Entry& child : listing.entries) {
            if (child.type != DT_DIR)
                continue; // symbolic links to folders are not followed
            Yield();
            const QString& name = child.name;
            if (NativePath(name).size() <= NAME_MAX && !HasUnsafeChars(name) &&
                !name.contains(QLatin1Char('?')))
                found.append(folder + name + QLatin1Char('/'));
        }
        // Only a folder read to its end is kept, without its folders; the
        // file step reads any other again.
        if (store && error == 0) {
            std::erase_if(listing.entries, [](const Entry& e) { return e.type == DT_DIR; });
            store->folders.emplace(folderPrefix(folder.chopped(1)), std::move(listing));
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

void GetSubDirectories2016(Desktop& desktop, QWidget* owner, QStringList& folders, bool recursive,
                           FolderListings* listings) {
    Guard guard(desktop, owner, kScanPath);
    FolderListings::Store* store = listings ? &listings->store() : nullptr;
    std::set<FolderIdentity> listed;
    std::vector<QStringList> levels(1);
    guard.step(106, [&] { listLevel(folders, levels[0], listed, store); });
    // Each deeper level is listed in turn, which gives the breadth-first order.
    while (recursive && !levels.back().isEmpty()) {
        QStringList next;
        guard.step(150, [&] { listLevel(levels.back(), next, listed, store); });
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

void TrustEntryTypes(bool trust) {
    trustEntryTypes = trust;
}

namespace {

// The names of the matching regular files of a folder (links followed), in
// name order: from what the walk read of it when listings has it, else read
// now. An entry the listing calls a regular file is one; only links and
// entries of unknown type are examined.
QStringList matchingFiles(const QString& folder, const QString& pattern,
                          FolderListings* listings = nullptr) {
    const QString prefix = folderPrefix(folder);
    Listing listing;
    bool taken = false;
    if (listings) {
        auto& folders = listings->store().folders;
        if (const auto kept = folders.find(prefix); kept != folders.end()) {
            listing = std::move(kept->second);
            folders.erase(kept);
            taken = true;
        }
    }
    if (!taken) {
        const OpenFolder open(prefix);
        FolderIdentity identity;
        if (open.error() != 0 || open.examine(identity, listing.searchable) != 0)
            return {};
        open.read(listing, false);
    }
    QStringList names;
    if (!listing.searchable)
        return names;
    for (const Entry& e : listing.entries) {
        if (e.type == DT_DIR || !MatchesPattern(e.name, pattern))
            continue;
        if (e.type == DT_REG ||
            ((e.type == DT_LNK || e.type == DT_UNKNOWN) && FileExists(prefix + e.name)))
            names.append(e.name);
    }
    return names;
}

} // namespace

QStringList ListFiles(const QString& folder, const QString& pattern) {
    return matchingFiles(folder, pattern);
}

void AddFolderFiles(const QString& folder, const QString& pattern, FileListModel& list,
                    FolderListings* listings) {
    QStringList batch;
    // A name holds no "/", so only the folder part can give a path a doubled
    // one: when it gives none, no path of the folder needs collapsing.
    const QString prefix = folder + QLatin1Char('/');
    const bool collapse = prefix.contains(QLatin1String("//"));
    for (const QString& name : matchingFiles(folder, pattern, listings)) {
        if (name.startsWith(QLatin1Char('~')))
            continue;
        const QString path = prefix + name;
        // Only a name beginning with "." can carry exactly hidden + archive.
        if (name.startsWith(QLatin1Char('.')) && FileAttributes(path) == kHiddenArchiveFile)
            continue;
        batch.append(collapse ? CollapseBackslashes(path) : path);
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
