// The per-user settings store: text values under application "Quillmere",
// section "Pictavia". Every write is flushed at once, so nothing waits for
// the program's end.
#pragma once

#include <QSettings>
#include <QString>

namespace pictavia {

// Every key the program keeps. The names are the stored key names. Snapshot
// stays last: the table of names and defaults is checked against it.
enum class Setting { Combo1, Option1, Option2, Text2, LastFolder, LastFolderDot, Snapshot };

// The stored key name.
QString SettingName(Setting key);

// The stored text of the key, or the key's default when it was never
// written: "0" for Combo1, "1" for Option1, "0" for Option2 and "" for the
// folders. Text2 and Snapshot have no default of their own (their readers
// give one). A key that holds the empty text reads as the empty text.
QString ReadSetting(Setting key);
QString ReadSetting(Setting key, const QString& defaultValue);
// Creates or overwrites the key. A store that cannot be written is not an
// error the user is told about: the value simply is not kept.
void WriteSetting(Setting key, const QString& value);

// The store's file format: INI, each value's text kept as it stands.
QSettings::Format SettingsFileFormat();

// The store's file (~/.config/Quillmere/Quillmere.conf), found without
// opening it.
QString SettingsFilePath();
// Why the store's file is not used: it exists but is not a regular file (a
// FIFO would hang the program, a device or socket is none of its business).
// Then nothing is read from it or written to it, the keys read as their
// defaults and written values last until the program ends. Empty when the
// file is a regular file (also through a link) or does not exist yet.
QString SettingsFileProblem();

// Conversions of stored texts. They throw Failure for a text they cannot read.
int SettingToWholeNumber(const QString& text);
// "True" or "False" (in any letter case), or any number: 0 is false.
bool SettingToBoolean(const QString& text);
inline QString BooleanText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace pictavia
