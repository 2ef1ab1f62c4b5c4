#include "PathUtils.h"

#include "ErrorReport.h"
#include "EventPump.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pictavia {

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

QString CollapseBackslashes(const QString& path) {
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        out.append(path[i]);
        if (path[i] == QLatin1Char('/') && i + 1 < path.size() && path[i + 1] == QLatin1Char('/'))
            ++i;
    }
    return out;
}

QString GetFolderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString GetFileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString StripExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? name.left(dot) : name;
}

namespace {

bool statPath(const QString& path, struct stat& info) {
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &info) == 0;
}

bool onlyBlanks(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Copies the whole of in (a regular file of the given size) to out.
bool copyContents(int in, int out, off_t size) {
    off_t done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(size - done), 0);
        if (n <= 0)
            break; // not supported here, or the file shrank: copy the rest by hand
        done += n;
    }
    if (done == size)
        return true;
    std::vector<char> buffer(1 << 20);
    if (::lseek(in, done, SEEK_SET) < 0 || ::lseek(out, done, SEEK_SET) < 0)
        return false;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(out, buffer.data(), std::size_t(n)))
            return false;
    }
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

bool PathExists(const QString& path) {
    struct stat info;
    return statPath(path, info);
}

bool FolderExists(const QString& path) {
    struct stat info;
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

bool FileExists(const QString& path) {
    struct stat info;
    return statPath(path, info) && S_ISREG(info.st_mode);
}

int FileAttributes(const QString& path) {
    if (path.isEmpty())
        return -1;
    const QByteArray native = NativePath(path);
    struct stat link;
    if (::lstat(native.constData(), &link) != 0)
        return -1;
    struct stat info = link;
    int attributes = 0;
    if (S_ISLNK(link.st_mode)) {
        attributes |= ReparsePointAttribute;
        if (::stat(native.constData(), &info) != 0)
            info = link;
    }
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (GetFileNamePart(name).startsWith(QLatin1Char('.')))
        attributes |= HiddenAttribute;
    if (!(info.st_mode & S_IWUSR))
        attributes |= ReadOnlyAttribute;
    if (S_ISDIR(info.st_mode))
        attributes |= DirectoryAttribute;
    else if (S_ISREG(info.st_mode))
        attributes |= ArchiveAttribute;
    return attributes;
}

void DeleteFileSafe(const QString& path) {
    Yield();
    if (path.isEmpty())
        return;
    ::unlink(NativePath(path).constData());
}

void WriteBytesToFile(const QByteArray& bytes, const QString& path, int permissions) {
    Yield();
    if (PathExists(path))
        return;
    const QByteArray native = NativePath(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          mode_t(permissions));
    if (fd < 0)
        throw Failure(QStringLiteral("Cannot create %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const bool written = writeAll(fd, bytes.constData(), std::size_t(bytes.size()));
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(native.constData());
        throw Failure(QStringLiteral("Cannot write %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

bool CopyFileSafe(const QString& source, const QString& destination) {
    if (source.isEmpty() || destination.isEmpty() || onlyBlanks(source) || onlyBlanks(destination))
        return false;
    const QString from = CollapseBackslashes(source);
    const QString to = CollapseBackslashes(destination);
    if (!FileExists(from) || !FolderExists(GetFolderPart(to)))
        return false;

    const QByteArray target = NativePath(to);
    struct stat existing;
    const bool replacing = ::stat(target.constData(), &existing) == 0;
    if (replacing && (!S_ISREG(existing.st_mode) || !(existing.st_mode & S_IWUSR)))
        return false;

    // O_NONBLOCK keeps a FIFO swapped in after the test from hanging the open.
    const int in = ::open(NativePath(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat sourceInfo;
    if (::fstat(in, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        ::close(in);
        return false;
    }
    QByteArray temporary = NativePath(GetFolderPart(to) + QStringLiteral(".pictavia-copy-XXXXXX"));
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    const mode_t mode = replacing ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    bool ok = copyContents(in, out, sourceInfo.st_size) && ::fchmod(out, mode) == 0;
    ::close(in);
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

QString GetDesktopPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !FolderExists(folder))
        folder = QDir::homePath();
    if (folder.isEmpty())
        throw Failure(QStringLiteral("Invalid procedure call or argument: no desktop or home folder"));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace pictavia
