/*
 * Turns file-name bytes into text and back without loss, and wraps the POSIX calls used to test,
 * delete, write and copy files. PathFromNative escapes each byte outside well-formed UTF-8 as a
 * lone surrogate and NativePath restores it; each system call here takes its path from NativePath.
 * The string helpers split on "/" only and never touch the disk. WriteBytesToFile and
 * DeleteFileSafe call Yield first, so either may throw Closing before doing anything.
 */
#include "PathUtils.h"

#include "ErrorReport.h"
#include "EventPump.h"
#include "FileIo.h"
#include "ResultFile.h"

#include <QDir>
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

// Only bytes 0x80 to 0xFF can be escaped, since sequenceLength accepts every byte below 0x80, so
// escapes fall in U+DC80 to U+DCFF.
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
    // The narrowed second-byte ranges reject what the lead byte alone cannot: E0 80 is overlong
    // because 0x80 is below 0xA0, ED A0 would start a surrogate, and F4 90 is above U+10FFFF.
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
    // The length test comes first, so a sequence cut off by the end gives 0 before any byte past
    // the end is read.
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
        // The pair is skipped whole because its low half can lie in U+DC80 to U+DCFF and would
        // otherwise be taken for an escaped byte.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            ++i; // a character beyond U+FFFF
        } else if (isEscapedByte(c)) {
            // The stretch may be empty, as between two escapes in a row, so callbacks must accept
            // from == to.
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
    // Well-formed sequences only move i forward; each bad byte flushes the pending stretch,
    // appends its escape and restarts after it. For "lat\xe9in.png", 0xE9 opens a three-byte form
    // that "i" breaks, giving "lat", U+DCE9, then "in.png".
    for (qsizetype i = 0; i < n;) {
        if (const int length = sequenceLength(s, i, n); length > 0) {
            i += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + start, i - start);
        text += QChar(char16_t(kEscapedByte + s[i]));
        start = ++i;
    }
    // start stays 0 only when nothing was escaped, since every escape sets it to at least 1.
    if (start == 0)
        return QString::fromUtf8(bytes); // the common case: all of it is UTF-8
    return text + QString::fromUtf8(bytes.constData() + start, n - start);
}

QByteArray NativePath(const QString& path) {
    QByteArray bytes;
    splitEscapes(
        path,
        [&](qsizetype from, qsizetype to) {
            // Each escape is appended as its raw byte, so U+DCE9 gives back the single byte 0xE9.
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
    if (!path.contains(QLatin1String("//")))
        return path; // the common case, with nothing to copy
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        out.append(path[i]);
        // Skipping the second slash of a pair means a third slash is compared only with what
        // follows it, and so survives.
        if (path[i] == QLatin1Char('/') && i + 1 < path.size() && path[i + 1] == QLatin1Char('/'))
            ++i;
    }
    return out;
}

QString GetFolderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The slash is kept, so folder part plus file name gives the path again; "a" gives an empty
    // text, which FolderExists rejects.
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString GetFileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString StripExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot >= 1 keeps ".profile" whole; "a.tar.gz" gives "a.tar".
    return dot >= 1 ? name.left(dot) : name;
}

namespace {

bool statPath(const QString& path, struct stat& info) {
    // An empty path is false without a system call; a link whose target is missing counts as
    // nothing.
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &info) == 0;
}

bool onlyBlanks(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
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
        // When the target cannot be examined, the link's own information stands in rather than
        // failing.
        if (::stat(native.constData(), &info) != 0)
            info = link;
    }
    QString name = path;
    // Trailing slashes are dropped so "/home/u/.cache/" still reads as hidden; size > 1 keeps a
    // lone "/".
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
    // Yield comes before the empty test, so even an empty path may throw Closing.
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
    // O_EXCL also refuses an entry that appears after the existence test, which then throws as a
    // create failure.
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(permissions));
    if (fd < 0)
        throw Failure(QStringLiteral("Cannot create %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const bool written = fileio::writeAll(fd, bytes.constData(), std::size_t(bytes.size()));
    // The first failure wins: close's errno is used only when writing succeeded.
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

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool CopyFileSafe(const QString& source, const QString& destination, QString* reason,
                  const CopyPlacement& placement) {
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
    // A destination without any slash has an empty folder part, so it is refused here.
    if (!FolderExists(GetFolderPart(to)))
        return refuse(QStringLiteral("the folder does not exist"));

    struct stat existing;
    const bool replacing = ::stat(NativePath(to).constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        return refuse(QStringLiteral("a folder has that name"));
    if (replacing && !S_ISREG(existing.st_mode))
        return refuse(QStringLiteral("something other than a file has that name"));
    if (replacing && !(existing.st_mode & S_IWUSR))
        return refuse(QStringLiteral("the file there is read-only"));

    // O_NONBLOCK keeps a FIFO swapped in after the test from hanging the open.
    const fileio::Fd in(::open(NativePath(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid())
        return refuse(systemReason(errno));
    struct stat sourceInfo;
    // fstat checks the file actually opened, so a non-regular file swapped in after FileExists is
    // refused.
    if (::fstat(in.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
        return refuse(QStringLiteral("the source is not a file"));
    const QByteArray folder = NativePath(GetFolderPart(to));
    const fileio::Fd dir(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return refuse(systemReason(errno));
    // The copy has no name until it is complete and on the disk, so nothing
    // is left behind whatever ends the program, and a power cut cannot take
    // a result back once it has its name.
    try {
        auto result = std::make_unique<fileio::ResultFile>(
            dir.get(), folder.toStdString(), NativePath(GetFileNamePart(to)).toStdString());
        if (!fileio::copyAll(in.get(), result->fd()))
            return refuse(systemReason(errno));
        result->setSynced(placement.synced);
        // Without a group the copy is committed here; with one, true only means the group owns it,
        // and the outcome comes later through placed.
        if (!placement.group) {
            result->commit();
            return true;
        }
        placement.group->add(
            std::move(result), [placed = placement.placed](const std::string& failure) {
                if (placed)
                    placed(failure.empty() ? QString() : QString::fromLocal8Bit(failure));
            });
        return true;
    } catch (const fileio::Error& e) {
        return refuse(systemReason(e.error()));
    }
}

QString RecoverLossyPath(const QString& path) {
    const QChar lost(QChar::ReplacementCharacter);
    if (!path.startsWith(QLatin1Char('/')) || !path.contains(lost) || PathExists(path))
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    // parts[0] is empty because of the leading "/".
    for (qsizetype k = 1; k < parts.size(); ++k) {
        // Built from parts already recovered, since each fixed part replaces its entry before
        // later ones are looked up; for k = 1 it is empty and stands for "/".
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
            // A match is judged on Qt's lossy decoding, and the lossless name is what is kept.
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
    // A desktop location that is unknown or not an existing folder gives way to the home folder.
    if (folder.isEmpty() || !FolderExists(folder))
        folder = QDir::homePath();
    if (folder.isEmpty())
        throw Failure(
            QStringLiteral("Invalid procedure call or argument: no desktop or home folder"));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace pictavia
