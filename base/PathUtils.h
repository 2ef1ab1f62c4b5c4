// Path and file utilities shared by the file list and the conversion run.
// "/" is the one separator; comparisons are exact. None of the tests and
// copies lets a file-system failure escape: callers learn of a failure
// through a later existence test or the copy's result.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace fileio {
class CommitGroup;
}

namespace pictavia {

// Doubled "/" become one, in one left-to-right pass over non-overlapping
// pairs: "//home//a" gives "/home/a", "a///b" gives "a//b".
QString CollapseBackslashes(const QString& path);
// Up to and including the last "/"; empty when there is none.
QString GetFolderPart(const QString& path);
// After the last "/"; the whole text when there is none.
QString GetFileNamePart(const QString& path);
// The name without its last extension; a name whose only "." is its first
// character, or that has none, stays whole.
QString StripExtension(const QString& name);

// True when the path names an existing entry (links followed).
bool PathExists(const QString& path);
// True when the path names an existing folder (links followed).
bool FolderExists(const QString& path);
// True when the path names a regular file (links followed), readable or not.
// It never opens the path: opening a FIFO would hang the window.
bool FileExists(const QString& path);

// Deletes the file, read-only or not; a missing file is no error. Yields to
// the event loop once first.
void DeleteFileSafe(const QString& path);
// Writes the bytes to a new file with the given permissions, unless a file of
// that name exists already (it is never replaced). Yields to the event loop
// once first. Throws Failure when the file cannot be created or written; a
// half-written file is removed.
void WriteBytesToFile(const QByteArray& bytes, const QString& path, int permissions = 0666);
// Copies a regular file over the destination, whose folder must exist. The
// copy is written beside the destination without a name and named only once
// it is complete and synced to the disk, so a failed or killed copy never
// leaves a truncated file, nor a temporary one, in place of a good one, and
// a power cut never takes back a copy that was reported made. A destination
// that is read-only (owner write bit clear) or a folder is not replaced; a
// replaced file keeps its mode; a link gets the copy at its target; a file
// with other hard links, or in a folder that may not be written, is
// overwritten in place. Returns whether the destination now holds the copy;
// when not, reason (if given) says why in the system's words.
//
// How a copy is put in place: on its own, synced (the default); by a group
// that shares the wait for the disk among many copies (the group's next
// flush puts it in place and then tells `placed` an empty text, or why it
// could not); or not synced at all, for working files.
struct CopyPlacement {
    fileio::CommitGroup* group = nullptr;
    std::function<void(const QString&)> placed;
    bool synced = true;
};
bool CopyFileSafe(const QString& source, const QString& destination, QString* reason = nullptr,
                  const CopyPlacement& placement = {});

// File attribute bits as the folder scan's rules name them.
enum FileAttribute {
    ReadOnlyAttribute = 1, // the owner's write bit is clear
    HiddenAttribute = 2,   // the name begins with "."
    SystemAttribute = 4,   // never set here
    DirectoryAttribute = 16,
    ArchiveAttribute = 32,        // every regular file
    ReparsePointAttribute = 1024, // a symbolic link
};
// The attributes of a path (links followed for the rest), or -1 when it
// cannot be examined.
int FileAttributes(const QString& path);

// The desktop folder with one trailing "/", or the home folder when the
// account has no desktop folder. Throws Failure when neither is known.
QString GetDesktopPath();

// File names are bytes, and not every name is UTF-8 (old Latin-1 archives:
// "lat\xe9in.png"). A path becomes text losslessly: UTF-8 is decoded as
// usual, and each byte that is not part of valid UTF-8 is kept as the lone
// surrogate U+DC00 + byte (U+DC80 to U+DCFF), which decoded UTF-8 never
// holds. NativePath gives the very same bytes back, so such a file can be
// opened, and its result named, by the text alone.
QString PathFromNative(const QByteArray& bytes);
// The path as the file system names it.
QByteArray NativePath(const QString& path);
// The path as a person reads it: each byte kept as a surrogate shows as
// U+FFFD, as file managers show it.
QString ReadablePath(const QString& path);
// Qt's own file dialogs decode names lossily, with U+FFFD where a name is
// not UTF-8. When such a path names nothing, each of its parts that holds
// U+FFFD is looked up in its folder: a part that exactly one entry decodes
// to is replaced by that entry's lossless name. Otherwise the path is
// returned as it is.
QString RecoverLossyPath(const QString& path);

} // namespace pictavia
