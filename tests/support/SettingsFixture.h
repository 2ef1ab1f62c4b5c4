// Fixtures without widgets: the build's program folder, and a private
// settings store for every test.
#pragma once

#include "EventPump.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pictavia::testing {

// The build's program folder, with the generated installation files.
inline QString BuiltProgramFolder() {
    return QStringLiteral(PICTAVIA_PROGRAM_DIR);
}

// Points the settings store at a fresh folder for the length of a test.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_settingsDir.isValid());
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_settingsDir.path());
        ResetClosing();
    }
    void TearDown() override { ResetClosing(); }

    QString settingsFile() const { return m_settingsDir.path() + "/Quillmere/Quillmere.conf"; }
    // Writes the store file as a user or an earlier version might have left it.
    void writeStoreFile(const QByteArray& contents) {
        QDir().mkpath(m_settingsDir.path() + "/Quillmere");
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    // Reads a key straight from the store file, as a second copy of the
    // program would.
    QVariant stored(const QString& key) const {
        QSettings settings(settingsFile(), SettingsFileFormat());
        return settings.value("Pictavia/" + key);
    }

    QTemporaryDir m_settingsDir;
};

} // namespace pictavia::testing
