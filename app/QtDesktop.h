// The real desktop seam: QMessageBox, QFileDialog, QDesktopServices and
// QRandomGenerator.
#pragma once

#include "Desktop.h"

namespace pictavia {

// The real desktop: QMessageBox, QDesktopServices, QRandomGenerator.
class QtDesktop : public Desktop {
  public:
    using Desktop::showMessage;
    MessageAnswer showMessage(QWidget* owner, const QString& text, const QString& title,
                              MessageIcon icon, MessageButtons buttons,
                              const QString& details) override;
    QStringList chooseFiles(QWidget* owner, const QString& title,
                            const QString& nameFilter) override;
    QString chooseFolder(QWidget* owner, const QString& title,
                         const QString& initialFolder) override;
    void openUrl(const QUrl& url) override;
    int randomNumber(int low, int high) override;
};

} // namespace pictavia
