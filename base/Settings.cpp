#include "Settings.h"

#include "ErrorReport.h"

#include <QIODevice>
#include <QSettings>

#include <cmath>
#include <limits>

namespace pictavia {

namespace {

constexpr char kOrganisation[] = "Quillmere";
constexpr char kApplication[] = "Quillmere";
constexpr char kSection[] = "Pictavia";

// The store is an INI file whose values are kept as their text stands: Qt's
// own INI reader would split "a,b" into a list, cut "a;b" at the semicolon
// and drop blanks around commas. A value in double quotes (as Qt writes some)
// is read with Qt's escapes, so files written before read the same; values
// that would not read back exactly as raw text are written that way too.

QString unquoted(const QString& text) {
    QString value;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 2 >= text.size()) {
            value += c;
            continue;
        }
        const QChar e = text[++i];
        switch (e.unicode()) {
        case 'a': value += QLatin1Char('\a'); break;
        case 'b': value += QLatin1Char('\b'); break;
        case 'f': value += QLatin1Char('\f'); break;
        case 'n': value += QLatin1Char('\n'); break;
        case 'r': value += QLatin1Char('\r'); break;
        case 't': value += QLatin1Char('\t'); break;
        case 'v': value += QLatin1Char('\v'); break;
        case 'x': {
            qsizetype end = i + 1;
            while (end + 1 < text.size() && end - i <= 4 && isxdigit(text[end].toLatin1()))
                ++end;
            value += QChar(char16_t(text.mid(i + 1, end - i - 1).toUInt(nullptr, 16)));
            i = end - 1;
            break;
        }
        case '0': value += QChar(0); break;
        default: value += e; // \\, \" and anything else stand for themselves
        }
    }
    return value;
}

QString quoted(const QString& value) {
    QString text = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': text += QStringLiteral("\\\""); break;
        case '\\': text += QStringLiteral("\\\\"); break;
        case '\n': text += QStringLiteral("\\n"); break;
        case '\r': text += QStringLiteral("\\r"); break;
        case '\t': text += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 32 || c.unicode() == 127)
                text += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                text += c;
        }
    }
    return text + QLatin1Char('"');
}

bool needsQuotes(const QString& value) {
    if (value.isEmpty())
        return false;
    if (value.front().isSpace() || value.back().isSpace() || value.front() == QLatin1Char('"'))
        return true;
    for (const QChar c : value)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

bool readStore(QIODevice& device, QSettings::SettingsMap& map) {
    QString section;
    for (const QByteArray& raw : device.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = unquoted(value);
        const bool general = section.isEmpty() || section == QLatin1String("General");
        map.insert(general ? key : section + QLatin1Char('/') + key, value);
    }
    return true;
}

bool writeStore(QIODevice& device, const QSettings::SettingsMap& map) {
    // Keys come sorted, so each section's keys stand together.
    QByteArray text;
    QString section = QStringLiteral("\n"); // matches no real section
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString keySection = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        if (keySection != section) {
            if (!text.isEmpty())
                text += '\n';
            text += '[' + keySection.toUtf8() + "]\n";
            section = keySection;
        }
        const QString value = it.value().toString();
        text += it.key().mid(slash + 1).toUtf8() + '=' +
                (needsQuotes(value) ? quoted(value) : value).toUtf8() + '\n';
    }
    return device.write(text) == text.size();
}

struct Store {
    QSettings settings{SettingsFileFormat(), QSettings::UserScope, QLatin1String(kOrganisation),
                       QLatin1String(kApplication)};
    Store() { settings.beginGroup(QLatin1String(kSection)); }
};

struct KeyInfo {
    Setting key;
    const char* name;
    const char* defaultValue; // nullptr: the reader gives the default
};

constexpr KeyInfo kKeys[] = {
    {Setting::Combo1, "Combo1", "0"},
    {Setting::Option1, "Option1", "1"},
    {Setting::Option2, "Option2", "0"},
    {Setting::Text2, "Text2", nullptr},
    {Setting::LastFolder, "LastFolder", ""},
    {Setting::LastFolderDot, "LastFolderDot", ""},
    {Setting::Snapshot, "Snapshot", nullptr},
};

const KeyInfo& info(Setting key) { return kKeys[int(key)]; }

} // namespace

QSettings::Format SettingsFileFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readStore, writeStore);
    return format;
}

QString SettingName(Setting key) { return QLatin1String(info(key).name); }

QString ReadSetting(Setting key) {
    const char* defaultValue = info(key).defaultValue;
    return ReadSetting(key, defaultValue ? QLatin1String(defaultValue) : QString());
}

QString ReadSetting(Setting key, const QString& defaultValue) {
    Store store;
    const QVariant value = store.settings.value(SettingName(key));
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void WriteSetting(Setting key, const QString& value) {
    Store store;
    store.settings.setValue(SettingName(key), value);
    store.settings.sync();
}

int SettingToWholeNumber(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    const int whole = t.toInt(&ok);
    if (ok)
        return whole;
    // Any other number is rounded to a whole one, halves to even.
    const double number = std::nearbyint(t.toDouble(&ok));
    if (!ok)
        throw Failure(QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text));
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        throw Failure(QStringLiteral("Overflow: %1 is too large").arg(text));
    return int(number);
}

bool SettingToBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok)
        throw Failure(
            QStringLiteral("Type mismatch: \"%1\" is not True, False or a number").arg(text));
    return number != 0;
}

} // namespace pictavia
