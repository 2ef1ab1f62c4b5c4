#include "Settings.h"

#include "ErrorReport.h"
#include "PathUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSettings>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <sys/stat.h>

namespace pictavia {

namespace {

constexpr char kOrganisation[] = "Quillmere";
constexpr char kApplication[] = "Quillmere";
constexpr char kSection[] = "Pictavia";
// An application name no store has, to learn where QSettings keeps stores.
constexpr char kProbe[] = ".pictavia-settings-location";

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
        case 'a':
            value += QLatin1Char('\a');
            break;
        case 'b':
            value += QLatin1Char('\b');
            break;
        case 'f':
            value += QLatin1Char('\f');
            break;
        case 'n':
            value += QLatin1Char('\n');
            break;
        case 'r':
            value += QLatin1Char('\r');
            break;
        case 't':
            value += QLatin1Char('\t');
            break;
        case 'v':
            value += QLatin1Char('\v');
            break;
        case 'x': {
            qsizetype end = i + 1;
            while (end + 1 < text.size() && end - i <= 4 && isxdigit(text[end].toLatin1()))
                ++end;
            value += QChar(char16_t(text.mid(i + 1, end - i - 1).toUInt(nullptr, 16)));
            i = end - 1;
            break;
        }
        case '0':
            value += QChar(0);
            break;
        default:
            value += e; // \\, \" and anything else stand for themselves
        }
    }
    return value;
}

QString quoted(const QString& value) {
    QString text = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"':
            text += QStringLiteral("\\\"");
            break;
        case '\\':
            text += QStringLiteral("\\\\");
            break;
        case '\n':
            text += QStringLiteral("\\n");
            break;
        case '\r':
            text += QStringLiteral("\\r");
            break;
        case '\t':
            text += QStringLiteral("\\t");
            break;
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
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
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
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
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

QString fileProblem(const QString& path) {
    struct stat info;
    // A file that is missing or cannot be looked at is no danger: QSettings
    // makes the one and fails quietly on the other.
    if (::stat(NativePath(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    const QString kind = S_ISFIFO(info.st_mode)   ? QStringLiteral("a FIFO (named pipe)")
                         : S_ISSOCK(info.st_mode) ? QStringLiteral("a socket")
                         : S_ISDIR(info.st_mode)  ? QStringLiteral("a folder")
                         : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)
                             ? QStringLiteral("a device")
                             : QStringLiteral("something else");
    return QStringLiteral(
               "The settings file %1 is %2, not a regular file, so Pictavia does not open it.\n\n"
               "Pictavia starts with its default settings, and the choices you make are kept "
               "only until it ends. Remove or rename %1 to have them kept again.")
        .arg(path, kind);
}

// The settings file when it may be opened, else an empty text.
QString usableSettingsFile() {
    const QString path = SettingsFilePath();
    return fileProblem(path).isEmpty() ? path : QString();
}

// Only the one file is read: the per-user store names its own file, and the
// files QSettings would read as fall-backs could be anything.
struct Store {
    explicit Store(const QString& path) : settings(path, SettingsFileFormat()) {
        settings.beginGroup(QLatin1String(kSection));
    }
    QSettings settings;
};

// The values written while the settings file cannot be used, for this run.
QHash<QString, QString>& runValues() {
    static QHash<QString, QString> values;
    return values;
}

struct KeyInfo {
    Setting key;
    const char* name;
    const char* defaultValue; // nullptr: the reader gives the default
};

constexpr KeyInfo kKeys[] = {
    {Setting::Combo1, "Combo1", "0"},         {Setting::Option1, "Option1", "1"},
    {Setting::Option2, "Option2", "0"},       {Setting::Text2, "Text2", nullptr},
    {Setting::LastFolder, "LastFolder", ""},  {Setting::LastFolderDot, "LastFolderDot", ""},
    {Setting::Snapshot, "Snapshot", nullptr},
};

// The table is read by position: each key stands at its enumerator's place,
// and the last enumerator has its entry.
constexpr bool keysInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (std::size_t(kKeys[i].key) != i)
            return false;
    return true;
}
static_assert(keysInEnumOrder(), "kKeys must list the settings in the order of enum Setting");
static_assert(std::size(kKeys) == std::size_t(Setting::Snapshot) + 1,
              "kKeys must have one entry for every setting");

const KeyInfo& info(Setting key) {
    return kKeys[int(key)];
}

} // namespace

QSettings::Format SettingsFileFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readStore, writeStore);
    return format;
}

QString SettingsFilePath() {
    // A store under a name that no file has tells the folder of the user's
    // stores; QSettings reads a store's files as soon as it is made.
    const QSettings probe(SettingsFileFormat(), QSettings::UserScope, QLatin1String(kProbe),
                          QLatin1String(kProbe));
    const QString stores = QFileInfo(QFileInfo(probe.fileName()).path()).path();
    return stores + QLatin1Char('/') + QLatin1String(kOrganisation) + QLatin1Char('/') +
           QLatin1String(kApplication) + QStringLiteral(".conf");
}

QString SettingsFileProblem() {
    return fileProblem(SettingsFilePath());
}

QString SettingName(Setting key) {
    return QLatin1String(info(key).name);
}

QString ReadSetting(Setting key) {
    const char* defaultValue = info(key).defaultValue;
    return ReadSetting(key, defaultValue ? QLatin1String(defaultValue) : QString());
}

QString ReadSetting(Setting key, const QString& defaultValue) {
    const QString path = usableSettingsFile();
    if (path.isEmpty())
        return runValues().value(SettingName(key), defaultValue);
    Store store(path);
    const QVariant value = store.settings.value(SettingName(key));
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void WriteSetting(Setting key, const QString& value) {
    const QString path = usableSettingsFile();
    if (path.isEmpty()) {
        runValues().insert(SettingName(key), value);
        return;
    }
    Store store(path);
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
