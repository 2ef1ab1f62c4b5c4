// What assistive technology (a screen reader through AT-SPI) learns of the
// window's own widgets: the window is a window, the save options are radio
// buttons, and the progress bar's value reads as the text it shows.
#pragma once

namespace pictavia {

// Teaches Qt's accessibility the window's own widget classes; once is enough,
// more calls do nothing.
void InstallAccessibility();

} // namespace pictavia
