// Start-up helpers of the main window: the skin, the application title and
// the occasional look at the maker's home page.
#pragma once

#include <QString>

class QWidget;

namespace pictavia {

class Desktop;

inline constexpr char kProductName[] = "Pictavia";
inline constexpr char kHomePage[] = "https://quillmere.example/pictavia/";
inline constexpr char kSupportPage[] = "https://quillmere.example/support/";

// Applies the skin file "x/o.cjs" of the program folder to the window: the
// window, its frames and option buttons take the button-face colour, then the
// file's style sheet. Without the file nothing changes. Throws Failure when
// the file is there but cannot be read.
void ApplySkin(QWidget& window, const QString& programFolder);

// The title that message boxes carry: the product name cut at its last blank
// (at least once) until it is at most 40 characters; a name without a blank
// stays whole.
QString DeriveApplicationTitle(const QString& productName);
void SetApplicationTitle();
QString ApplicationTitle();

// One start in a hundred opens the maker's home page.
void OpenHomePageByChance(Desktop& desktop);

} // namespace pictavia
