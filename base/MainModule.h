// Start-up helpers: the product's names and addresses, the application title
// and the occasional look at the maker's home page.
#pragma once

#include <QString>

namespace pictavia {

class Desktop;

inline constexpr char kProductName[] = "Pictavia";
inline constexpr char kHomePage[] = "https://quillmere.example/pictavia/";
inline constexpr char kSupportPage[] = "https://quillmere.example/support/";

// The title that message boxes carry: the product name cut at its last blank
// (at least once) until it is at most 40 characters; a name without a blank
// stays whole.
QString DeriveApplicationTitle(const QString& productName);
void SetApplicationTitle();
QString ApplicationTitle();

// One start in a hundred opens the maker's home page.
void OpenHomePageByChance(Desktop& desktop);

} // namespace pictavia
