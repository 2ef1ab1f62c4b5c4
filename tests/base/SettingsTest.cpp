/*
 * Checks the settings store: each key's stored name and default, exact round trips of any text,
 * writes that reach the file at once, hand-edited and Qt-written INI files, and the conversions
 * from text to numbers and booleans. The SettingsTest fixture supplies the store file and helpers
 * such as stored, settingsFile and writeStoreFile, and the tests mix ReadSetting and WriteSetting
 * with direct reads and writes of that file. Other tests put the store below a plain file, or a
 * FIFO, socket, folder or device in its place, and expect defaults, values kept for the run, and
 * the file left as it was.
 */
#include "Settings.h"
#include "ErrorReport.h"
#include "support/FifoWatch.h"
#include "support/SettingsFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

using namespace pictavia;

class SettingsStore : public pictavia::testing::SettingsTest {};

TEST_F(SettingsStore, KeyNamesAndDefaults) {
    const std::tuple<Setting, QString, QString> keys[] = {
        {Setting::Combo1, "Combo1", "0"},        {Setting::Option1, "Option1", "1"},
        {Setting::Option2, "Option2", "0"},      {Setting::Text2, "Text2", ""},
        {Setting::LastFolder, "LastFolder", ""}, {Setting::LastFolderDot, "LastFolderDot", ""},
        {Setting::Snapshot, "Snapshot", ""},
    };
    // For each key the default is read before anything is written, then a given default must win
    // over the missing key, and only then is the key written, so the order of these calls matters.
    for (const auto& [key, name, defaultValue] : keys) {
        EXPECT_EQ(SettingName(key), name);
        EXPECT_EQ(ReadSetting(key), defaultValue) << name.toStdString();
        EXPECT_EQ(ReadSetting(key, "given"), "given") << name.toStdString();
        WriteSetting(key, "v-" + name);
        EXPECT_EQ(stored(name).toString(), "v-" + name) << "stored under its own name";
    }
}

TEST_F(SettingsStore, RoundTripAndDefaults) {
    WriteSetting(Setting::Combo1, "7");
    WriteSetting(Setting::Text2, "");
    WriteSetting(Setting::LastFolder, "/home/ann/My, Pictures/");
    EXPECT_EQ(ReadSetting(Setting::Combo1), "7");
    // A key holding the empty text reads as the empty text, not the default.
    EXPECT_EQ(ReadSetting(Setting::Text2, "/home/ann/Desktop/"), "");
    EXPECT_EQ(ReadSetting(Setting::LastFolder), "/home/ann/My, Pictures/");
}

TEST_F(SettingsStore, EachWriteReachesTheFileAtOnce) {
    WriteSetting(Setting::Option1, "False");
    // Read straight from the file, as a second running copy of the program would.
    EXPECT_EQ(stored("Option1").toString(), "False");
}

TEST_F(SettingsStore, HandEditedValuesReadAsTheyStand) {
    // The file mixes another section, spaces around the = with a CR before the line end, a comment
    // line and a value holding =. Each value reads trimmed, only the first = splits, and the
    // comment is ignored.
    writeStoreFile("[General]\nother=kept\n\n[Pictavia]\n"
                   "Text2=/tmp/a,b/\n"
                   "LastFolder=/tmp/a;b/\n"
                   "LastFolderDot=a  ,  b\n"
                   "Combo1 = 2.6 \r\n"
                   "; a comment\n"
                   "Snapshot=x=y\n");
    EXPECT_EQ(ReadSetting(Setting::Text2), "/tmp/a,b/");
    EXPECT_EQ(ReadSetting(Setting::LastFolder), "/tmp/a;b/");
    EXPECT_EQ(ReadSetting(Setting::LastFolderDot), "a  ,  b");
    EXPECT_EQ(ReadSetting(Setting::Combo1), "2.6");
    EXPECT_EQ(ReadSetting(Setting::Snapshot), "x=y");
    // A write keeps the other values, in their sections, as they stand.
    WriteSetting(Setting::Option1, "True");
    // Reading the raw file after a write shows that the untouched lines, inner spaces and all,
    // were kept in their sections.
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[General]\nother=kept\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nText2=/tmp/a,b/\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nLastFolderDot=a  ,  b\n")) << text.toStdString();
    EXPECT_EQ(ReadSetting(Setting::LastFolder), "/tmp/a;b/");
}

TEST_F(SettingsStore, EveryTextComesBackExactly) {
    const QString texts[] = {"/tmp/a,b/",
                             "a;b",
                             " leading",
                             "trailing ",
                             "\"quoted\"",
                             "tab\there",
                             "back\\slash",
                             "line\nbreak",
                             "/home/zoë/日本/",
                             "@at",
                             "",
                             "=",
                             QString("nul") + QChar(0) + "x"};
    // Each text overwrites the one before it. The read passes a default, so an empty text that
    // came back as the default would be caught.
    for (const QString& text : texts) {
        WriteSetting(Setting::Text2, text);
        EXPECT_EQ(ReadSetting(Setting::Text2, "default"), text) << text.toStdString();
    }
}

TEST_F(SettingsStore, FilesWrittenByQtsIniFormatReadTheSame) {
    const QString texts[] = {"/tmp/a,b/", "a;b",        " x ", "C:\\dir",
                             "q\"q",      "/home/zoë/", "@at", "7"};
    for (const QString& text : texts) {
        {
            // The QSettings object lives in its own block so that its destructor writes the file
            // before ReadSetting opens it; Pictavia/Text2 is the Text2 key in the Pictavia
            // section.
            QSettings qt(settingsFile(), QSettings::IniFormat);
            qt.setValue("Pictavia/Text2", text);
        }
        EXPECT_EQ(ReadSetting(Setting::Text2), text) << text.toStdString();
    }
}

TEST_F(SettingsStore, UnwritableStoreKeepsTheProgramGoing) {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder cannot be made below a plain file, even as root.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, dir.path() + "/file/config");
    // Nothing is kept and nothing escapes: the next read gives the default.
    WriteSetting(Setting::Combo1, "3");
    // The written 3 is lost and the read returns Combo1's default 0, with no exception from either
    // call.
    EXPECT_EQ(ReadSetting(Setting::Combo1), "0");
}

namespace {

// The kind of file at `path`, links not followed.
mode_t fileType(const QString& path) {
    struct stat info;
    // lstat examines a link itself rather than its target; 0 means nothing could be examined.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

bool makeSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The name and its terminating NUL must fit in sun_path, so a name as long as the array is
    // refused; the zeroed address supplies the NUL.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Binding creates the socket file on disk, and closing the descriptor leaves that file in
    // place, which is all the test needs.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

} // namespace

// A settings file that is not a regular file is never opened: reading a FIFO
// would hang the program for good. The keys read as their defaults, written
// values last for the run, and the file stays what it is.
TEST_F(SettingsStore, ASettingsFileThatIsNoRegularFileIsLeftAlone) {
    const QString file = settingsFile();
    const dev_t null = makedev(1, 3);
    const struct {
        const char* kind;
        std::function<bool()> make;
        mode_t type;
    } cases[] = {
        {"a FIFO (named pipe)",
         [&] { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; }, S_IFIFO},
        {"a socket", [&] { return makeSocket(file); }, S_IFSOCK},
        {"a folder", [&] { return QDir().mkpath(file + "/inside"); }, S_IFDIR},
        // A device node of the test's own (like /dev/null): a program that
        // wrongly wrote the store through a link to the real one would
        // replace the system's.
        {"a device",
         [&] { return ::mknod(QFile::encodeName(file).constData(), S_IFCHR | 0666, null) == 0; },
         S_IFCHR},
    };
    // run numbers the cases so that each writes a different folder value and cannot pass on one
    // kept from an earlier case.
    int run = 0;
    for (const auto& c : cases) {
        // The settings folder is emptied and remade for each case, so the special file of the
        // previous case is gone before the next one is made.
        QDir(m_settingsDir.path() + "/Quillmere").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_settingsDir.path() + "/Quillmere"));
        ASSERT_TRUE(c.make()) << c.kind;
        EXPECT_EQ(SettingsFilePath(), file);
        std::optional<pictavia::testing::FifoWatch> watch;
        // Only the FIFO case is watched, to learn whether anything opened it.
        if (c.type == S_IFIFO)
            watch.emplace(file);
        const QString problem = SettingsFileProblem();
        EXPECT_TRUE(problem.contains(file)) << problem.toStdString();
        // The problem text must name the path and the kind as it is written in the table.
        EXPECT_TRUE(problem.contains(QString(" is %1, not a regular file").arg(c.kind)))
            << problem.toStdString();
        EXPECT_EQ(ReadSetting(Setting::Option2), "0") << c.kind;
        const QString value = QString("/chosen/%1/").arg(++run);
        WriteSetting(Setting::LastFolder, value);
        EXPECT_EQ(ReadSetting(Setting::LastFolder), value) << "kept for the run: " << c.kind;
        if (watch) {
            EXPECT_FALSE(watch->wasOpened()) << "the FIFO was opened";
        }
        // Afterwards the file is still of the kind it was made as, and the folder holds only that
        // one name, so nothing was written beside it or in its place.
        EXPECT_EQ(fileType(file), c.type) << c.kind;
        EXPECT_EQ(
            QDir(m_settingsDir.path() + "/Quillmere")
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"Quillmere.conf"})
            << "nothing was written beside it: " << c.kind;
    }
}

TEST_F(SettingsStore, ASettingsFileReachedThroughALinkIsUsed) {
    writeStoreFile("[Pictavia]\nCombo1=4\n");
    // The store file is moved aside and replaced by a symbolic link to it. No problem is reported,
    // the old value reads through the link, and a new write reads back.
    ASSERT_TRUE(QFile::rename(settingsFile(), m_settingsDir.path() + "/real.conf"));
    ASSERT_TRUE(QFile::link(m_settingsDir.path() + "/real.conf", settingsFile()));
    EXPECT_TRUE(SettingsFileProblem().isEmpty());
    EXPECT_EQ(ReadSetting(Setting::Combo1), "4");
    WriteSetting(Setting::Combo1, "6");
    EXPECT_EQ(ReadSetting(Setting::Combo1), "6");
}

TEST(SettingConversion, WholeNumbers) {
    // Numbers that are not whole are rounded, halves to even.
    const std::pair<QString, int> good[] = {{"0", 0},   {"8", 8},    {"-1", -1}, {" 5 ", 5},
                                            {"99", 99}, {"2.6", 3},  {"2.5", 2}, {"3.5", 4},
                                            {"1.5", 2}, {"-0.5", 0}, {"1e1", 10}};
    // Worked cases: 2.6 gives 3, 2.5 and 1.5 both give 2, 3.5 gives 4, -0.5 gives 0, surrounding
    // spaces are ignored, and 1e1 reads as 10.
    for (const auto& [text, value] : good)
        EXPECT_EQ(SettingToWholeNumber(text), value) << text.toStdString();
    // Words, the empty text, trailing letters and 1e12 are all refused with Failure.
    for (const QString text : {"abc", "", "3x", "True", "1e12"})
        EXPECT_THROW(SettingToWholeNumber(text), Failure) << text.toStdString();
}

TEST(SettingConversion, Booleans) {
    // Truth words match in any case. A number is true when it is not zero, so -1 and 2.5 are true
    // and 0.0 is false.
    const std::pair<QString, bool> good[] = {{"True", true},   {"False", false}, {"true", true},
                                             {"FALSE", false}, {"0", false},     {"1", true},
                                             {"-1", true},     {"2.5", true},    {"0.0", false}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(SettingToBoolean(text), value) << text.toStdString();
    // yes and a misspelling are refused rather than read as false.
    for (const QString text : {"maybe", "", "yes", "Truee"})
        EXPECT_THROW(SettingToBoolean(text), Failure) << text.toStdString();
    // BooleanText writes the capitalised words, which SettingToBoolean reads back.
    EXPECT_EQ(BooleanText(true), "True");
    EXPECT_EQ(BooleanText(false), "False");
}
