#include "Settings.h"

#include "ErrorReport.h"

#include <QSettings>

namespace pictavia {

namespace {

constexpr char kOrganisation[] = "Quillmere";
constexpr char kApplication[] = "Quillmere";
constexpr char kSection[] = "Pictavia";

struct Store {
    QSettings settings{QSettings::UserScope, QLatin1String(kOrganisation),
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
    // An unquoted comma in a hand-edited file makes the INI reader split the
    // text into a list; join it back so the reader sees the text as it stands.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

void WriteSetting(Setting key, const QString& value) {
    Store store;
    store.settings.setValue(SettingName(key), value);
    store.settings.sync();
}

int SettingToWholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Failure(QStringLiteral("Type mismatch: \"%1\" is not a whole number").arg(text));
    return value;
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
