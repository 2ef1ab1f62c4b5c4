/*
 * Runs the two add commands as numbered steps and tests of the caller's guard, one statement per
 * step. AddFilesFromDialog fills in the dialog's properties, shows it, and splits its
 * NUL-separated result into full paths for the list. AddAllFilesInFolder asks for a folder and
 * walks it and every folder below it with one FolderListings. It then hands each folder found to
 * AddFolderFiles, which takes that folder's entries from what the walk kept.
 */
#include "FileCommands.h"

#include "AddFolder.h"
#include "CommonDialog.h"
#include "Desktop.h"
#include "ErrorReport.h"
#include "FileListModel.h"
#include "MainModule.h"
#include "PathUtils.h"
#include "Progress.h"
#include "Samples.h"
#include "Settings.h"

namespace pictavia {

void AddFilesFromDialog(Guard& guard, Desktop& desktop, QWidget* owner, CommonDialog& CommonDialog1,
                        FileListModel& list) {
    guard.step(100, [&] { CommonDialog1.FileName.clear(); });
    guard.step(102, [&] {
        CommonDialog1.Flags = CommonDialog::kAllowMultiSelect | CommonDialog::kExplorer |
                              CommonDialog::kLongNames | CommonDialog::kReadOnly;
    });
    guard.step(104, [&] {
        CommonDialog1.DialogTitle =
            QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
    });
    guard.step(106, [&] { CommonDialog1.Filter = QStringLiteral("All PNG (*.png)|*.png|"); });
    // Set only when the selection overflows MaxFileSize; the message is shown outside the guarded
    // step, and any other dialog error is rethrown unchanged.
    bool tooMany = false;
    guard.step(108, [&] {
        try {
            CommonDialog1.ShowOpen(desktop, owner);
        } catch (const DialogError& e) {
            if (e.number() != DialogError::kBufferTooSmall)
                throw;
            tooMany = true;
        }
    });
    if (tooMany) {
        desktop.showMessage(owner,
                            QStringLiteral("You've selected too many files to add.\r\r"
                                           "Please try adding via the \"Add All\" button."),
                            ApplicationTitle(), MessageIcon::None, MessageButtons::Ok);
        return;
    }
    // ShowOpen leaves FileName empty after a cancel, so nothing is added.
    if (guard.test(110, [&] { return CommonDialog1.FileName.isEmpty(); }))
        return;
    QStringList parts;
    guard.step(112, [&] { parts = CommonDialog1.FileName.split(QChar(0)); });
    // One part means one file was chosen, and it is already a full path.
    if (guard.test(114, [&] { return parts.size() == 1; })) {
        QString path;
        guard.step(116, [&] { path = parts.value(0); });
        guard.step(118, [&] { list.AddListEntry(path); });
        return;
    }
    // Several parts: part 0 is the shared folder and each later part a name that may still hold
    // subfolders when the files came from several folders. For "/pics", "a.png", "sub/b.png" the
    // loop adds "/pics/a.png" and "/pics/sub/b.png".
    if (guard.test(120, [&] { return parts.size() > 1; })) {
        int first = 0, last = -1;
        guard.step(122, [&] { first = 1; });
        guard.step(124, [&] { last = int(parts.size()) - 1; });
        for (int k = first; k <= last; ++k) {
            QString path;
            guard.step(128, [&] { path = parts[0] + QLatin1Char('/') + parts[k]; });
            guard.step(130, [&] { path = CollapseBackslashes(path); });
            guard.step(132, [&] { list.AddListEntry(path); });
        }
    }
}

void AddAllFilesInFolder(Guard& guard, Desktop& desktop, QWidget* owner, FileListModel& list,
                         const std::function<void(int)>& setMousePointer) {
    QString pattern, folder;
    guard.step(100, [&] { pattern = QLatin1String(kPngFilePattern); });
    guard.step(104, [&] {
        folder = BrowseForFolder(desktop, owner, QLatin1String(kFolderDialogTitle),
                                 ReadSetting(Setting::LastFolder));
    });
    if (guard.test(106, [&] { return folder.isEmpty(); }))
        return;
    QString chosen;
    guard.step(108, [&] { chosen = folder; });
    // Saved before the scan, so the next dialog opens on this folder however the scan ends.
    guard.step(110, [&] { WriteSetting(Setting::LastFolder, chosen); });
    guard.step(112, [&] { setMousePointer(Hourglass); });
    QStringList folders;
    // The walk reads each folder once; the file step takes its files from
    // what the walk read.
    FolderListings listings;
    // The walk expects every folder to end in "/", and BrowseForFolder returns it without one.
    guard.step(114, [&] { folders = {folder + QLatin1Char('/')}; });
    // listings must outlive both the walk and the loop below, because AddFolderFiles takes each
    // folder's entries out of what the walk stored there.
    guard.step(116, [&] { GetSubDirectories2016(desktop, owner, folders, true, &listings); });
    for (const QString& entry : folders) {
        QString current = entry;
        // AddFolderFiles wants the folder without its trailing "/".
        guard.step(120, [&] { current.chop(1); });
        // Steps 122 to 132: list the folder's files and add those that pass.
        guard.step(122, [&] { AddFolderFiles(current, pattern, list, &listings); });
    }
    guard.step(134, [&] { setMousePointer(DefaultPointer); });
}

} // namespace pictavia
