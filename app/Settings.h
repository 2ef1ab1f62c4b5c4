// The per-user settings store: text values under application "Quillmere",
// section "Pictavia". Every write is flushed at once, so nothing waits for
// the program's end.
#pragma once

#include <QString>

namespace pictavia {

// The stored text of the key, or the default when the key was never written.
// A key that holds the empty text reads as the empty text.
QString ReadSetting(const QString& key, const QString& defaultValue);
// Creates or overwrites the key. A store that cannot be written is not an
// error the user is told about: the value simply is not kept.
void WriteSetting(const QString& key, const QString& value);

// Conversions of stored texts. They throw Failure for a text they cannot read.
int SettingToWholeNumber(const QString& text);
// "True" or "False" (in any letter case), or any number: 0 is false.
bool SettingToBoolean(const QString& text);
inline QString BooleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace pictavia
