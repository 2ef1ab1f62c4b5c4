// Folder routines shared by the folder scan, the drop handling, the sample
// files and the output-folder button.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace pictavia {

class Desktop;
class FileListModel;

// The title of both folder dialogs.
inline constexpr char kFolderDialogTitle[] = "Please select folder:";
// The files "Add All File(s) In Folder" adds from a folder and those below it.
inline constexpr char kPngFilePattern[] = "*.png";

// The folder dialog with a title, opening on the initial folder (its default
// place when that folder does not exist). Returns the chosen folder without a
// trailing "/" (the root stays "/"), or "" when cancelled.
QString BrowseForFolder(Desktop& desktop, QWidget* owner, const QString& title,
                        const QString& initialFolder);

// What the folder walk read of the folders it listed: their file entries, so
// that the file step takes a folder's files from here instead of reading the
// folder a second time. Lives as long as the command that scans.
class FolderListings {
  public:
    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    struct Store;
    Store& store() { return *m_store; }

  private:
    std::unique_ptr<Store> m_store;
};

// Extends folders (each ending in "/") with every folder below them, level
// by level, in name order within a folder. Symbolic links to folders are not
// followed, no folder is listed twice, folders with unsafe names are left out
// with their subtrees, and folders that cannot be listed (permission denied,
// gone) are dropped silently. Yields to the event loop as it walks. Each
// folder is read once; with listings, what was read is kept there for
// AddFolderFiles.
void GetSubDirectories2016(Desktop& desktop, QWidget* owner, QStringList& folders, bool recursive,
                           FolderListings* listings = nullptr);

// The names of the regular files (links followed) in folder matching pattern,
// ignoring case ("*.*" matches every name), hidden ones included, sorted by
// name ignoring case. A name that is not valid UTF-8 keeps its bytes
// (PathFromNative).
QStringList ListFiles(const QString& folder, const QString& pattern);

// Whether a folder name holds a control character, "?", a character from
// U+007F to U+009F, or a byte that is not UTF-8.
bool HasUnsafeChars(const QString& name);

// The file step of the folder scan and the folder drop for one folder F
// (without its trailing "/"): appends F's matching files to the list, leaving
// out names that begin with "~" and hidden files with the archive attribute
// only (attributes exactly 34). F's entries come from listings when the walk
// kept them there (they are taken out), else F is read now.
void AddFolderFiles(const QString& folder, const QString& pattern, FileListModel& list,
                    FolderListings* listings = nullptr);

// Tests only: with false, the type that a folder's listing gives for each
// entry is ignored and every entry is examined instead, as on a file system
// whose listings give no types. True by default.
void TrustEntryTypes(bool trust);

// Whether a name matches a pattern of "*" and "?" ignoring case; "*.*"
// matches every name.
bool MatchesPattern(const QString& name, const QString& pattern);

} // namespace pictavia
