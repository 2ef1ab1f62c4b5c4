#include "PathUtils.h"

#include "ErrorReport.h"
#include "EventPump.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pictavia {

namespace {

constexpr char16_t kEscapedByte = 0xDC00; // + the byte, for bytes 0x80 to 0xFF

bool isEscapedByte(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when none
// begins there.
int sequenceLength(const unsigned char* s, qsizetype i, qsizetype n) {
    const unsigned char b = s[i];
    if (b < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (n - i < length || s[i + 1] < low || s[i + 1] > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if (s[i + k] < 0x80 || s[i + k] > 0xBF)
            return 0;
    return length;
}

// Calls text(from, to) for each stretch of the path without escaped bytes
// and byte(b) for each escaped byte, in order.
template <class Text, class Byte> void splitEscapes(const QString& path, Text text, Byte byte) {
    const QChar* p = path.constData();
    const qsizetype n = path.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            ++i; // a character beyond U+FFFF
        } else if (isEscapedByte(c)) {
            text(start, i);
            byte(char(c - kEscapedByte));
            start = i + 1;
        }
    }
    text(start, n);
}

} // namespace

QString PathFromNative(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString text;
    qsizetype start = 0; // of the well-formed stretch not yet decoded
    for (qsizetype i = 0; i < n;) {
        if (const int length = sequenceLength(s, i, n); length > 0) {
            i += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + start, i - start);
        text += QChar(char16_t(kEscapedByte + s[i]));
        start = ++i;
    }
    if (start == 0)
        return QString::fromUtf8(bytes); // the common case: all of it is UTF-8
    return text + QString::fromUtf8(bytes.constData() + start, n - start);
}

QByteArray NativePath(const QString& path) {
    QByteArray bytes;
    splitEscapes(
        path,
        [&](qsizetype from, qsizetype to) {
            bytes += QStringView(path).sliced(from, to - from).toUtf8();
        },
        [&](char byte) { bytes += byte; });
    return bytes;
}

QString ReadablePath(const QString& path) {
    QString shown;
    bool escaped = false;
    splitEscapes(
        path,
        [&](qsizetype from, qsizetype to) { shown += QStringView(path).sliced(from, to - from); },
        [&](char) {
            escaped = true;
            shown += QChar(QChar::ReplacementCharacter);
        });
    return escaped ? shown : path;
}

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

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A free name in the folder no longer than the name it stands in for (so a
// destination that is legal never fails for its temporary name), beginning
// with "." so that a file manager hides it meanwhile.
QByteArray freeShortName(int dir, const QByteArray& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int length = int(std::clamp<qsizetype>(name.size(), 2, 8));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate(length, '.');
        for (int i = 1; i < length; ++i)
            candidate[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        struct stat info;
        if (::fstatat(dir, candidate.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return candidate;
    }
    return {};
}

// Gives the unnamed file fd the name `name` in dir, replacing a file of that
// name through a short temporary name. Returns 0 or an errno.
int nameUnnamedFile(int fd, int dir, const QByteArray& name, bool replacing) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (!replacing) {
        if (::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray temporary = freeShortName(dir, name);
        if (temporary.isEmpty())
            return EEXIST;
        if (::linkat(AT_FDCWD, self.constData(), dir, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (::renameat(dir, temporary.constData(), dir, name.constData()) == 0)
            return 0;
        const int error = errno;
        ::unlinkat(dir, temporary.constData(), 0);
        return error;
    }
    return EEXIST;
}

// Copies in to a file of a short temporary name in dir, renamed over name
// at the end: for file systems without unnamed files. Returns 0 or an errno.
int copyThroughNamedFile(int in, off_t size, int dir, const QByteArray& name, mode_t mode) {
    QByteArray temporary;
    int out = -1;
    for (int attempt = 0; attempt < 10 && out < 0; ++attempt) {
        temporary = freeShortName(dir, name);
        if (temporary.isEmpty())
            return EEXIST;
        out = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            return errno;
    }
    if (out < 0)
        return EEXIST;
    int error = 0;
    if (::lseek(in, 0, SEEK_SET) < 0 || !copyContents(in, out, size) || ::fchmod(out, mode) != 0)
        error = errno ? errno : EIO;
    if (::close(out) != 0 && !error)
        error = errno;
    if (!error && ::renameat(dir, temporary.constData(), dir, name.constData()) != 0)
        error = errno;
    if (error)
        ::unlinkat(dir, temporary.constData(), 0);
    return error;
}

} // namespace

bool CopyFileSafe(const QString& source, const QString& destination, QString* reason) {
    auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (source.isEmpty() || destination.isEmpty() || onlyBlanks(source) || onlyBlanks(destination))
        return refuse(QStringLiteral("no file is named"));
    const QString from = CollapseBackslashes(source);
    const QString to = CollapseBackslashes(destination);
    if (!FileExists(from))
        return refuse(QStringLiteral("the source is not a file"));
    if (!FolderExists(GetFolderPart(to)))
        return refuse(QStringLiteral("the folder does not exist"));

    const QByteArray target = NativePath(to);
    struct stat existing;
    const bool replacing = ::stat(target.constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        return refuse(QStringLiteral("a folder has that name"));
    if (replacing && !S_ISREG(existing.st_mode))
        return refuse(QStringLiteral("something other than a file has that name"));
    if (replacing && !(existing.st_mode & S_IWUSR))
        return refuse(QStringLiteral("the file there is read-only"));

    // O_NONBLOCK keeps a FIFO swapped in after the test from hanging the open.
    const int in = ::open(NativePath(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return refuse(systemReason(errno));
    struct stat sourceInfo;
    if (::fstat(in, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        ::close(in);
        return refuse(QStringLiteral("the source is not a file"));
    }
    const int dir = ::open(NativePath(GetFolderPart(to)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        const int error = errno;
        ::close(in);
        return refuse(systemReason(error));
    }
    // A replaced result keeps its mode.
    const mode_t mode = replacing ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    const QByteArray name = NativePath(GetFileNamePart(to));
    // The copy has no name until it is complete, so nothing is left behind
    // whatever ends the program; file systems without unnamed files get a
    // short hidden name instead.
    int error = 0;
    const int out = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out >= 0) {
        if (!copyContents(in, out, sourceInfo.st_size) || ::fchmod(out, mode) != 0)
            error = errno ? errno : EIO;
        if (!error)
            error = nameUnnamedFile(out, dir, name, replacing);
        if (::close(out) != 0 && !error)
            error = errno;
        if (error == ENOENT || error == EXDEV || error == EPERM || error == EOPNOTSUPP)
            error = copyThroughNamedFile(in, sourceInfo.st_size, dir, name, mode); // no /proc, say
    } else {
        error = copyThroughNamedFile(in, sourceInfo.st_size, dir, name, mode);
    }
    ::close(dir);
    ::close(in);
    return error == 0 || refuse(systemReason(error));
}

QString RecoverLossyPath(const QString& path) {
    const QChar lost(QChar::ReplacementCharacter);
    if (!path.startsWith(QLatin1Char('/')) || !path.contains(lost) || PathExists(path))
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const QString folder = parts.first(k).join(QLatin1Char('/'));
        if (!parts[k].contains(lost) || PathExists(folder + QLatin1Char('/') + parts[k]))
            continue;
        DIR* dir =
            ::opendir(NativePath(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
        if (!dir)
            return path;
        QString found;
        int matches = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (QString::fromUtf8(name) == parts[k]) { // as Qt decoded it
                found = PathFromNative(name);
                ++matches;
            }
        }
        ::closedir(dir);
        if (matches != 1)
            return path; // none, or several that Qt's text cannot tell apart
        parts[k] = found;
    }
    return parts.join(QLatin1Char('/'));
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
