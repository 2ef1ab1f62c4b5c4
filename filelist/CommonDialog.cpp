#include "CommonDialog.h"

#include "Desktop.h"
#include "PathUtils.h"

namespace pictavia {

QString QtNameFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (description.contains(QLatin1Char('(')) ? description
                                                           : description + " (" + patterns + ")");
    }
    return filters.join(QLatin1String(";;"));
}

QString OpenDialogResult(const QStringList& paths) {
    if (paths.size() == 1)
        return paths.first();
    // Several files: their folder without its trailing separator (the root
    // keeps it), then each name. Files from several folders (names typed
    // with a folder in them) share the folder that holds them all, and each
    // name keeps the rest of its path, so every file is named by its own
    // full path.
    QString folder = GetFolderPart(paths.first());
    for (const QString& path : paths)
        while (!path.startsWith(folder))
            folder = GetFolderPart(folder.left(folder.size() - 1));
    const qsizetype prefix = folder.size();
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString result = folder;
    for (const QString& path : paths)
        result += QChar(0) + path.mid(prefix);
    return result;
}

void CommonDialog::ShowOpen(Desktop& desktop, QWidget* owner) {
    QStringList chosen = desktop.chooseFiles(owner, DialogTitle, QtNameFilter(Filter));
    // The dialog names a file that is not UTF-8 without its exact bytes.
    for (QString& path : chosen)
        path = RecoverLossyPath(path);
    if (chosen.isEmpty()) {
        FileName.clear();
        return;
    }
    const QString result = OpenDialogResult(chosen);
    if (result.size() > MaxFileSize) {
        FileName.clear();
        throw DialogError(DialogError::kBufferTooSmall);
    }
    FileName = result;
}

} // namespace pictavia
