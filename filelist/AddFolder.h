// Folder routines shared by the folder scan, the drop handling and the
// output-folder button.
#pragma once

#include <QString>

class QWidget;

namespace pictavia {

class Desktop;

// The folder dialog with a title, opening on the initial folder (its default
// place when that folder does not exist). Returns the chosen folder without a
// trailing "/" (the root stays "/"), or "" when cancelled.
QString BrowseForFolder(Desktop& desktop, QWidget* owner, const QString& title,
                        const QString& initialFolder);

} // namespace pictavia
