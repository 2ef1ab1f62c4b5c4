#include "WorkingFolder.h"

#include "PathUtils.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace pictavia {

namespace {

constexpr char kPrefix[] = "pictavia-";
// A folder is made under this name and renamed once it is locked, so that a
// start-up clean-up never meets a folder between its making and its lock.
constexpr char kNewPrefix[] = ".pictavia-new-";

bool allowsPrograms(const QString& folder) {
    struct statvfs info;
    return ::statvfs(NativePath(folder).constData(), &info) != 0 || !(info.f_flag & ST_NOEXEC);
}

QString cacheFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation); }

// Where this run's folder goes: $TEMP when it names a folder, else the
// system's temporary folder; the cache folder where programs may not run.
QString chooseBase() {
    QString base = qEnvironmentVariable("TEMP");
    if (base.isEmpty() || !FolderExists(base)) {
        // Qt gives no temporary path when $TMPDIR names no folder.
        base = QDir::tempPath();
        if (base.isEmpty())
            base = qEnvironmentVariable("TMPDIR");
    }
    if (FolderExists(base) && !allowsPrograms(base)) {
        base = cacheFolder();
        QDir().mkpath(base);
    }
    return base;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

void removeTree(const char* path) { ::nftw(path, removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The folders of live runs, for the exit hook. Never freed: the hook runs
// while the program's statics are being destroyed.
std::vector<std::string>& liveFolders() {
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

extern "C" void removeLiveFolders() {
    for (const std::string& folder : liveFolders())
        removeTree(folder.c_str());
    liveFolders().clear();
}

} // namespace

WorkingFolder::WorkingFolder() {
    m_base = chooseBase();
    // Never a folder relative to wherever the program happens to be, nor "/".
    if (!m_base.startsWith(QLatin1Char('/')) || !FolderExists(m_base)) {
        m_error = m_base.isEmpty() ? QStringLiteral("no temporary folder is known")
                                   : QStringLiteral("it is not a folder that exists");
        return;
    }
    QByteArray made = NativePath(m_base) + '/' + kNewPrefix + "XXXXXX";
    if (!::mkdtemp(made.data())) { // owner-only
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const int fd = ::open(made.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray named = NativePath(m_base) + '/' + kPrefix + made.right(6);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(made.constData(), named.constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        ::rmdir(made.constData());
        return;
    }
    static const bool hooked = std::atexit(removeLiveFolders) == 0;
    (void)hooked;
    liveFolders().push_back(named.toStdString());
    m_path = QFile::decodeName(named);
    m_fd = fd;
}

WorkingFolder::~WorkingFolder() {
    if (m_fd < 0)
        return;
    const std::string folder = NativePath(m_path).toStdString();
    removeTree(folder.c_str());
    auto& live = liveFolders();
    live.erase(std::remove(live.begin(), live.end(), folder), live.end());
    ::close(m_fd);
}

int RemoveAbandonedWorkingFolders() {
    QStringList bases = {chooseBase(), QDir::tempPath(), cacheFolder()};
    bases.removeDuplicates();
    int removed = 0;
    for (const QString& base : bases) {
        if (base.isEmpty())
            continue;
        const QByteArray folder = NativePath(base);
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        std::vector<std::string> candidates;
        while (const dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) == 0)
                candidates.push_back(folder.toStdString() + '/' + entry->d_name);
        ::closedir(dir);
        for (const std::string& candidate : candidates) {
            struct stat info;
            if (::lstat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
                continue;
            const int fd = ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // A lock that can be had is held by no live run.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                removeTree(candidate.c_str());
                ++removed;
            }
            ::close(fd);
        }
    }
    return removed;
}

} // namespace pictavia
