#include "DroppedFiles.h"

#include "AddFolder.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "FileListModel.h"
#include "PathUtils.h"

#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace pictavia {

QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // Decoded by hand: Qt leaves bytes that are not UTF-8 percent-encoded,
        // which would name another file; here they keep their bytes.
        const QByteArray raw =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        paths.append(PathFromNative(raw));
    }
    return paths;
}

namespace {

// Files as they are; folders with the files matching folderPattern in them
// and in the folders below them.
void AddPaths(Desktop& desktop, QWidget* owner, const QStringList& paths,
              const QString& folderPattern, FileListModel& list) {
    for (const QString& path : paths) {
        try {
            struct stat info;
            if (::lstat(NativePath(path).constData(), &info) != 0)
                continue; // gone since the drag began or the start
            if (!FolderExists(path)) {
                list.AddListEntry(path);
                continue;
            }
            QStringList folders = {path + QLatin1Char('/')};
            FolderListings listings;
            GetSubDirectories2016(desktop, owner, folders, true, &listings);
            for (QString folder : folders) {
                folder.chop(1);
                AddFolderFiles(folder, folderPattern, list, &listings);
            }
        } catch (const Closing&) {
            throw;
        } catch (...) {
            LogEscapedFailure(); // the rest of the paths still go in
        }
    }
}

} // namespace

void AddDroppedPaths(Desktop& desktop, QWidget* owner, const QStringList& paths,
                     FileListModel& list) {
    AddPaths(desktop, owner, paths, QStringLiteral("*.*"), list);
}

void AddCommandLinePaths(Desktop& desktop, QWidget* owner, const QStringList& paths,
                         FileListModel& list) {
    AddPaths(desktop, owner, paths, QLatin1String(kPngFilePattern), list);
}

} // namespace pictavia
