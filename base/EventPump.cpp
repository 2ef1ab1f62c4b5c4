/*
 * Holds the one process-wide closing flag and turns it into a Closing throw.
 */
#include "EventPump.h"

#include <QCoreApplication>

namespace pictavia {

namespace {
bool closing = false;
}

bool IsClosing() {
    return closing;
}
void SetClosing() {
    closing = true;
}
void ResetClosing() {
    closing = false;
}

void ThrowIfClosing() {
    if (closing)
        throw Closing{};
}

void Yield() {
    QCoreApplication::processEvents();
    // Checked after the pass, so a close handled during it unwinds at once.
    ThrowIfClosing();
}

} // namespace pictavia
