#include "support/FakeDesktop.h"

namespace pictavia::testing {

MessageAnswer FakeDesktop::showMessage(QWidget*, const QString& text, const QString& title,
                                       MessageIcon icon, MessageButtons buttons) {
    messages.append({text, title, icon, buttons});
    if (whileMessageOpen)
        whileMessageOpen();
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return answers.isEmpty() ? MessageAnswer::Yes : answers.dequeue();
}

int FakeDesktop::randomNumber(int low, int) { return draws.isEmpty() ? low : draws.dequeue(); }

} // namespace pictavia::testing
