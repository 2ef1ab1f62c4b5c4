// Files and folders dropped on the list from a file manager.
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

} // namespace pictavia
