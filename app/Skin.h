// The optional skin of the window: the file "x/o.cjs" of the program folder.
#pragma once

#include <QString>

class QWidget;

namespace pictavia {

// Applies the skin file "x/o.cjs" of the program folder to the window: the
// window, its frames and option buttons take the button-face colour, then the
// file's style sheet. Without the file nothing changes. Throws Failure when
// the file is there but cannot be read.
void ApplySkin(QWidget& window, const QString& programFolder);

} // namespace pictavia
