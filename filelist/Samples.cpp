/*
 * Records the paths of the files in the program folder's Samples folder in the Snapshot setting,
 * joined by "|" and scrambled, and reads them back to test for them or to refill the list.
 * transform does both directions. It shifts each byte by the next key byte, cycling through the
 * key, and wraps the result by 255 so that unscrambling undoes the scramble.
 */
#include "Samples.h"

#include "AddFolder.h"
#include "Desktop.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "FileListModel.h"
#include "MainModule.h"
#include "PathUtils.h"
#include "Settings.h"

#include <QUrl>

namespace pictavia {

namespace {

constexpr int kLongestText = 32767;

// Example: byte 200 with key byte 100 scrambles to 300 - 255 = 45; unscrambling gives 45 - 100 =
// -55, plus 255 is 200 again.
QByteArray transform(const QByteArray& bytes, const QString& key, bool scramble) {
    // The limit counts bytes, so a UTF-8 text with fewer characters than that can still exceed it.
    if (bytes.size() > kLongestText)
        throw Failure(
            QStringLiteral("Overflow: the text is longer than %1 characters").arg(kLongestText));
    const QByteArray keyBytes = key.toLatin1();
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype k = 0;
    for (char byte : bytes) {
        Yield();
        const int c = quint8(byte);
        const int e = quint8(keyBytes[k]);
        // k restarts at the key's first byte after its last one.
        k = (k + 1) % keyBytes.size();
        int v;
        if (scramble) {
            v = c + e;
            if (v > 255)
                v -= 255;
        } else {
            v = c - e;
            if (v < 1)
                v += 255;
        }
        out.append(char(v));
    }
    return out;
}

QString sampleFolder(const QString& programFolder) {
    return programFolder + QStringLiteral("/Samples");
}

} // namespace

QString ScrambleText(const QString& text, const QString& key) {
    // Each scrambled byte becomes one Latin-1 character, so toLatin1 in UnscrambleText gets the
    // same bytes back.
    return QString::fromLatin1(transform(text.toUtf8(), key, true));
}

QString UnscrambleText(const QString& text, const QString& key) {
    return QString::fromUtf8(transform(text.toLatin1(), key, false));
}

void BuildSampleList(const QString& programFolder) {
    QStringList paths;
    for (const QString& name : ListFiles(sampleFolder(programFolder), QStringLiteral("*.*")))
        paths.append(sampleFolder(programFolder) + QLatin1Char('/') + name);
    WriteSetting(Setting::Snapshot,
                 ScrambleText(paths.join(QLatin1Char('|')), QLatin1String(kSampleKey)));
}

bool RecordedSamplesAreGone() {
    const QString stored = ReadSetting(Setting::Snapshot);
    // With no recorded list, the samples do not count as gone.
    if (stored.isEmpty())
        return false;
    const QString plain = UnscrambleText(stored, QLatin1String(kSampleKey));
    // One existing path is enough for the samples to count as present; an unscrambled text with no
    // pieces counts as gone.
    for (const QString& piece : plain.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (PathExists(piece))
            return false;
    return true;
}

void LoadSampleFiles(Desktop& desktop, QWidget* owner, const QString& programFolder,
                     FileListModel& list) {
    // Without a recorded list, the default text is unscrambled instead; its pieces are added only
    // if they name existing paths.
    const QString stored = ReadSetting(Setting::Snapshot, BooleanText(false));
    const QString plain = UnscrambleText(stored, QLatin1String(kSampleKey));
    if (!plain.isEmpty()) {
        for (const QString& piece : plain.split(QLatin1Char('|'))) {
            // Existing rows are matched by exact text, so loading twice adds nothing more.
            if (PathExists(piece) && !list.ListContainsPath(piece))
                list.AddListEntry(piece);
        }
    }
    const MessageAnswer answer = desktop.showMessage(
        owner,
        QStringLiteral("Would you like this software to open the folder where these sample files "
                       "are stored (so that you can view them before working with them)?"),
        ApplicationTitle(), MessageIcon::None, MessageButtons::YesNo);
    ThrowIfClosing();
    if (answer == MessageAnswer::Yes)
        desktop.openUrl(QUrl::fromLocalFile(sampleFolder(programFolder) + QLatin1Char('/')));
}

} // namespace pictavia
