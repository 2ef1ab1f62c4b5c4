// The commands that fill the list from a dialog: "Add Image File(s)" and
// "Add All File(s) In Folder". The window runs them in the guard of its
// button handler, so their reports carry the handler's routine path.
#pragma once

#include <functional>

class QWidget;

namespace pictavia {

class CommonDialog;
class Desktop;
class FileListModel;
class Guard;

// Shows the multi-select open dialog and appends each chosen file by its
// full path; a choice too long for the dialog is refused with a message.
void AddFilesFromDialog(Guard& guard, Desktop& desktop, QWidget* owner, CommonDialog& CommonDialog1,
                        FileListModel& list);

// Asks for a folder (opening on the one chosen last), then appends every PNG
// file of that folder and of every folder below it, level by level, with the
// hourglass shown meanwhile.
void AddAllFilesInFolder(Guard& guard, Desktop& desktop, QWidget* owner, FileListModel& list,
                         const std::function<void(int)>& setMousePointer);

} // namespace pictavia
