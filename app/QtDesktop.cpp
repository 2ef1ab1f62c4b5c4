#include "QtDesktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRandomGenerator>

namespace pictavia {

MessageAnswer QtDesktop::showMessage(QWidget* owner, const QString& text, const QString& title,
                                     MessageIcon icon, MessageButtons buttons,
                                     const QString& details) {
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::None:
        break;
    case MessageIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case MessageIcon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case MessageIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    }
    QMessageBox box(boxIcon, title, DisplayText(text), QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(DisplayText(details));
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

QStringList QtDesktop::chooseFiles(QWidget* owner, const QString& title,
                                   const QString& nameFilter) {
    return QFileDialog::getOpenFileNames(owner, title, QString(), nameFilter);
}

QString QtDesktop::chooseFolder(QWidget* owner, const QString& title,
                                const QString& initialFolder) {
    // A folder that no longer exists opens the dialog where it opens by default.
    const QString start = QDir(initialFolder).exists() ? initialFolder : QString();
    return QFileDialog::getExistingDirectory(owner, title, start);
}

void QtDesktop::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

int QtDesktop::randomNumber(int low, int high) {
    // The global generator is seeded by the system at start, which stands in
    // for seeding from the time of day.
    return int(QRandomGenerator::global()->bounded(low, high + 1));
}

} // namespace pictavia
