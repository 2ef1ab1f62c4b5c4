// Files and folders dropped on the list from a file manager, or given on the
// command line.
#pragma once

#include <QStringList>

class QMimeData;
class QWidget;

namespace pictavia {

class Desktop;
class FileListModel;

// The local paths a drag carries (file URLs), decoded byte for byte: a name
// that is not valid UTF-8 keeps its bytes (PathFromNative). Empty when the
// drag carries no local file.
QStringList DroppedPaths(const QMimeData* data);

// Appends the dropped paths: a file as it is, a folder with all the files
// in it and below it. A path gone since the drag began is passed over; a
// path that fails does not stop the rest.
void AddDroppedPaths(Desktop& desktop, QWidget* owner, const QStringList& paths,
                     FileListModel& list);

// Appends the paths given on the command line (or by Open With) in the same
// way, except that a folder adds only its PNG files and those of the folders
// below it, as "Add All File(s) In Folder" adds a chosen folder's: a folder
// named there means the pictures in it.
void AddCommandLinePaths(Desktop& desktop, QWidget* owner, const QStringList& paths,
                         FileListModel& list);

} // namespace pictavia
