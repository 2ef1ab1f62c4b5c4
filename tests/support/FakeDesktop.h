// The test double of the desktop seam: records every message box and every
// address opened, and answers from queues, so no test blocks or opens a browser.
#pragma once

#include "Desktop.h"
#include "support/QtPrinters.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QUrl>

#include <functional>

namespace pictavia::testing {

struct ShownMessage {
    QString text;
    QString title;
    MessageIcon icon;
    MessageButtons buttons;
    QString details;
};

class FakeDesktop : public Desktop {
  public:
    using Desktop::showMessage;
    MessageAnswer showMessage(QWidget* owner, const QString& text, const QString& title,
                              MessageIcon icon, MessageButtons buttons,
                              const QString& details) override;
    QStringList chooseFiles(QWidget* owner, const QString& title,
                            const QString& nameFilter) override;
    QString chooseFolder(QWidget* owner, const QString& title,
                         const QString& initialFolder) override;
    void openUrl(const QUrl& url) override { openedUrls.append(url); }
    int randomNumber(int low, int high) override;

    QList<ShownMessage> messages;
    QQueue<MessageAnswer> answers; // Yes/No answers; Yes when empty
    QList<QUrl> openedUrls;
    QQueue<QStringList> fileChoices; // answers of the file dialog; cancel when empty
    QQueue<QString> folderChoices;   // answers of the folder dialog; cancel when empty
    struct DialogRequest {
        QString title;
        QString filterOrFolder; // the name filter, or the initial folder
    };
    QList<DialogRequest> fileDialogs, folderDialogs;
    QQueue<int> draws; // random draws; the low end when empty
    // Runs while a message box is "open", as a nested event loop would.
    std::function<void()> whileMessageOpen;
};

} // namespace pictavia::testing
