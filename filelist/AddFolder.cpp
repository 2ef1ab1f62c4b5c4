#include "filelist/AddFolder.h"

#include "app/Desktop.h"
#include "app/EventPump.h"

namespace pictavia {

QString BrowseForFolder(Desktop& desktop, QWidget* owner, const QString& title,
                        const QString& initialFolder) {
    QString folder = desktop.chooseFolder(owner, title, initialFolder);
    ThrowIfClosing(); // the dialog ran a nested event loop
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace pictavia
