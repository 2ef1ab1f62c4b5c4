// The installed sample images: recorded once in the settings store (in a
// scrambled form) and put into the list on request.
#pragma once

#include <QString>

class QWidget;

namespace pictavia {

class Desktop;
class FileListModel;

inline constexpr char kSampleKey[] = "tinvolra";

// Records the files of the program folder's "Samples" under "Snapshot".
void BuildSampleList(const QString& programFolder);
// Whether a list is recorded and not one of its files exists any more (the
// program has moved since it was recorded, say).
bool RecordedSamplesAreGone();
// Appends the recorded samples that still exist and are not in the list yet,
// then offers to open the sample folder.
void LoadSampleFiles(Desktop& desktop, QWidget* owner, const QString& programFolder,
                     FileListModel& list);

// The reversible transforms of the stored list. They work on the text's
// UTF-8 bytes, the scrambled bytes standing as Latin-1 characters, and yield
// to the event loop once per byte. A text of more than 32767 bytes raises an
// overflow failure.
QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& text, const QString& key);

} // namespace pictavia
