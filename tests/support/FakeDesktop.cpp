/*
 * Implements the fake desktop's dialogs: each records its request in a public list, then answers
 * from its queue or, once that is empty, a default (Yes, cancel, or the low end).
 */
#include "support/FakeDesktop.h"

namespace pictavia::testing {

MessageAnswer FakeDesktop::showMessage(QWidget*, const QString& text, const QString& title,
                                       MessageIcon icon, MessageButtons buttons,
                                       const QString& details) {
    messages.append({text, title, icon, buttons, details});
    // Runs after the message is recorded, so the hook already sees it in messages.
    if (whileMessageOpen)
        whileMessageOpen();
    // An Ok-only box takes nothing from answers, leaving queued answers for Yes/No boxes.
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return answers.isEmpty() ? MessageAnswer::Yes : answers.dequeue();
}

QStringList FakeDesktop::chooseFiles(QWidget*, const QString& title, const QString& nameFilter) {
    fileDialogs.append({title, nameFilter});
    return fileChoices.isEmpty() ? QStringList() : fileChoices.dequeue();
}

QString FakeDesktop::chooseFolder(QWidget*, const QString& title, const QString& initialFolder) {
    folderDialogs.append({title, initialFolder});
    return folderChoices.isEmpty() ? QString() : folderChoices.dequeue();
}

// The high end is ignored; queued draws come back unchecked against the range.
int FakeDesktop::randomNumber(int low, int) {
    return draws.isEmpty() ? low : draws.dequeue();
}

} // namespace pictavia::testing
