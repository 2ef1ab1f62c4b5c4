/*
 * Tests for the settings store and the conversion of stored text. The store tests cover defaults
 * when a key is absent, writes that reach the file at once, a value edited by hand, and a store
 * that cannot be written. The conversion tests fix which texts turn into whole numbers and
 * booleans and which throw Failure.
 */
#include "app/ErrorReport.h"
#include "app/Settings.h"
#include "support/TestWindow.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pictavia;

class SettingsStore : public pictavia::testing::SettingsTest {};

TEST_F(SettingsStore, RoundTripAndDefaults) {
    // An absent key gives back the default passed in.
    EXPECT_EQ(ReadSetting("Combo1", "0"), "0");
    EXPECT_EQ(ReadSetting("Snapshot", ""), "");
    WriteSetting("Combo1", "7");
    WriteSetting("Text2", "");
    // A comma and blanks in a value survive the round trip unchanged.
    WriteSetting("LastFolder", "/home/ann/My, Pictures/");
    EXPECT_EQ(ReadSetting("Combo1", "0"), "7");
    // A key holding the empty text reads as the empty text, not the default.
    EXPECT_EQ(ReadSetting("Text2", "/home/ann/Desktop/"), "");
    EXPECT_EQ(ReadSetting("LastFolder", ""), "/home/ann/My, Pictures/");
}

TEST_F(SettingsStore, EachWriteReachesTheFileAtOnce) {
    WriteSetting("Option1", "False");
    // Read straight from the file, as a second running copy of the program would.
    EXPECT_EQ(stored("Option1").toString(), "False");
}

TEST_F(SettingsStore, HandEditedListValueReadsAsItStands) {
    // QSettings reads the unquoted 1,2 in an INI file as a list; ReadSetting gives it back joined
    // with a comma and a blank.
    writeStoreFile("[Pictavia]\nCombo1=1,2\n");
    EXPECT_EQ(ReadSetting("Combo1", "0"), "1, 2");
}

// Both formats' user paths are pointed below a plain file, so no store file can be made there;
// neither call may throw.
TEST_F(SettingsStore, UnwritableStoreKeepsTheProgramGoing) {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder cannot be made below a plain file, even as root.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, dir.path() + "/file/config");
    EXPECT_NO_THROW(WriteSetting("Combo1", "3"));
    EXPECT_NO_THROW(ReadSetting("Combo1", "0"));
}

TEST(SettingConversion, WholeNumbers) {
    // Blanks around the digits and a minus sign are accepted.
    const std::pair<QString, int> good[] = {{"0", 0}, {"8", 8}, {"-1", -1}, {" 5 ", 5}, {"99", 99}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(SettingToWholeNumber(text), value) << text.toStdString();
    // Text that is not a whole number, including the empty text and a boolean word, throws
    // Failure.
    for (const QString text : {"abc", "", "1.5", "3x", "True"})
        EXPECT_THROW(SettingToWholeNumber(text), Failure) << text.toStdString();
}

TEST(SettingConversion, Booleans) {
    // The words True and False match without regard to case. Any number counts too: zero, written
    // as 0 or 0.0, is false and any other value, such as -1 or 2.5, is true.
    const std::pair<QString, bool> good[] = {{"True", true},  {"False", false}, {"true", true},
                                             {"FALSE", false}, {"0", false},    {"1", true},
                                             {"-1", true},    {"2.5", true},    {"0.0", false}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(SettingToBoolean(text), value) << text.toStdString();
    // Yes and a misspelled True are not accepted.
    for (const QString text : {"maybe", "", "yes", "Truee"})
        EXPECT_THROW(SettingToBoolean(text), Failure) << text.toStdString();
    // BooleanText writes the capitalised words, which SettingToBoolean reads back.
    EXPECT_EQ(BooleanText(true), "True");
    EXPECT_EQ(BooleanText(false), "False");
}
