// The buttons that add files, clear the list and choose the output folder.
#include "app/Form1.h"

#include "app/Desktop.h"
#include "app/ErrorReport.h"
#include "app/MainModule.h"
#include "app/Settings.h"
#include "convert/PathUtils.h"
#include "filelist/AddFolder.h"
#include "filelist/FileListModel.h"
#include "filelist/Samples.h"
#include "ui_Form1.h"

namespace pictavia {

void Form1::PushButton1_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton1_Click "));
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
    bool tooMany = false;
    guard.step(108, [&] {
        try {
            CommonDialog1.ShowOpen(m_desktop, this);
        } catch (const DialogError& e) {
            if (e.number() != DialogError::kBufferTooSmall)
                throw;
            tooMany = true;
        }
    });
    if (tooMany) {
        m_desktop.showMessage(this,
                              QStringLiteral("You've selected too many files to add.\r\r"
                                             "Please try adding via the \"Add All\" button."),
                              ApplicationTitle(), MessageIcon::None, MessageButtons::Ok);
        return;
    }
    if (guard.test(110, [&] { return CommonDialog1.FileName.isEmpty(); }))
        return;
    QStringList parts;
    guard.step(112, [&] { parts = CommonDialog1.FileName.split(QChar(0)); });
    if (guard.test(114, [&] { return parts.size() == 1; })) {
        QString path;
        guard.step(116, [&] { path = parts.value(0); });
        guard.step(118, [&] { m_fileList->AddListEntry(path); });
        return;
    }
    if (guard.test(120, [&] { return parts.size() > 1; })) {
        int first = 0, last = -1;
        guard.step(122, [&] { first = 1; });
        guard.step(124, [&] { last = int(parts.size()) - 1; });
        for (int k = first; k <= last; ++k) {
            QString path;
            guard.step(128, [&] { path = parts[0] + QLatin1Char('/') + parts[k]; });
            guard.step(130, [&] { path = CollapseBackslashes(path); });
            guard.step(132, [&] { m_fileList->AddListEntry(path); });
        }
    }
}

void Form1::PushButton3_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton3_Click "));
    QString pattern, folder;
    guard.step(100, [&] { pattern = QStringLiteral("*.png"); });
    if (guard.test(102, [&] { return pattern.isEmpty(); }))
        return;
    guard.step(104, [&] {
        folder = BrowseForFolder(m_desktop, this, QStringLiteral("Please select folder:"),
                                 ReadSetting(QStringLiteral("LastFolder"), QString()));
    });
    if (guard.test(106, [&] { return folder.isEmpty(); }))
        return;
    QString chosen;
    guard.step(108, [&] { chosen = folder; });
    guard.step(110, [&] { WriteSetting(QStringLiteral("LastFolder"), chosen); });
    guard.step(112, [&] { setMousePointer(Hourglass); });
    QStringList folders;
    guard.step(114, [&] { folders = {folder + QLatin1Char('/')}; });
    guard.step(116, [&] { GetSubDirectories2016(m_desktop, this, folders, true); });
    for (const QString& entry : folders) {
        QString current = entry;
        guard.step(120, [&] { current.chop(1); });
        // Steps 122 to 132: list the folder's files and add those that pass.
        guard.step(122, [&] { AddFolderFiles(current, pattern, *m_fileList); });
    }
    guard.step(134, [&] { setMousePointer(DefaultPointer); });
}

void Form1::PushButton4_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton4_Click "));
    guard.step(100, [&] {
        if (!isBusy() && !IsConverting)
            m_fileList->clearEntries();
    });
}

void Form1::PushButton5_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton5_Click "));
    guard.step(100, [&] { LoadSampleFiles(m_desktop, this, m_programFolder, *m_fileList); });
}

void Form1::PushButton6_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton6_Click "));
    QString folder;
    guard.step(100, [&] {
        folder = BrowseForFolder(m_desktop, this, QStringLiteral("Please select folder:"),
                                 ReadSetting(QStringLiteral("LastFolderDot"), QString()));
    });
    if (guard.test(102, [&] { return folder.isEmpty(); }))
        return;
    guard.step(104, [&] { WriteSetting(QStringLiteral("LastFolderDot"), folder); });
    if (guard.test(104, [&] { return !folder.endsWith(QLatin1Char('/')); }))
        guard.step(106, [&] { ui->Text2->setText(folder + QLatin1Char('/')); });
    else
        guard.step(108, [&] { ui->Text2->setText(folder); });
}

} // namespace pictavia
