// Files and folders dropped on the list from a file manager.
#include "app/Form1.h"

#include "app/ErrorReport.h"
#include "app/EventPump.h"
#include "convert/PathUtils.h"
#include "filelist/AddFolder.h"
#include "filelist/FileListModel.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace pictavia {

namespace {

QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // Decoded by hand: Qt leaves bytes that are not UTF-8 percent-encoded,
        // which would name another file; here they become U+FFFD.
        const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        paths.append(QFile::decodeName(raw));
    }
    return paths;
}

} // namespace

bool Form1::dropEvent(QEvent* event) {
    auto* drag = static_cast<QDropEvent*>(event); // QDragEnterEvent and QDragMoveEvent are drops too
    const QStringList paths = localPaths(drag->mimeData());
    if (paths.isEmpty()) {
        drag->ignore(); // only files and folders can be dropped here
        return true;
    }
    drag->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        // Handled once the drop has returned, so the file manager that
        // started the drag is not kept waiting during a long scan.
        QMetaObject::invokeMethod(
            this, [this, paths] { CatchAll([&] { DropPaths(paths); }); }, Qt::QueuedConnection);
    }
    return true;
}

void Form1::DropPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        try {
            if (path.contains(QChar(0xFFFD))) {
                // A name that is not valid UTF-8: kept as dropped, so that the
                // conversion run reports it instead of it vanishing unseen.
                m_fileList->AddListEntry(path);
                continue;
            }
            struct stat info;
            if (::lstat(NativePath(path).constData(), &info) != 0)
                continue; // gone since the drag began
            if (!FolderExists(path)) {
                m_fileList->AddListEntry(path);
                continue;
            }
            QStringList folders = {path + QLatin1Char('/')};
            GetSubDirectories2016(m_desktop, this, folders, true);
            for (QString folder : folders) {
                folder.chop(1);
                AddFolderFiles(folder, QStringLiteral("*.*"), *m_fileList);
            }
        } catch (const Closing&) {
            throw;
        } catch (...) {
            LogEscapedFailure(); // the rest of the drop still goes in
        }
    }
}

} // namespace pictavia
