/*
 * Turns text into what a message box shows: the readable path form, with line breaks unified.
 */
#include "Desktop.h"

#include "PathUtils.h"

namespace pictavia {

QString DisplayText(const QString& text) {
    QString shown = ReadablePath(text);
    // CR LF is replaced first; otherwise its CR would become a second break.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace pictavia
