// The file list's rules and routines, without a window.
#include "AddFolder.h"
#include "ErrorReport.h"
#include "FileListModel.h"
#include "PathUtils.h"
#include "Samples.h"
#include "support/QtPrinters.h"
#include "support/TouchFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace pictavia;

namespace {

void touch(const QString& path, int mode = 0644) {
    pictavia::testing::TouchFile(path, mode);
}

} // namespace

TEST(ScanRules, UnsafeNamesAndPatterns) {
    const std::pair<QString, bool> names[] = {
        {"Holiday 2021", false},
        {"Übung", false},
        {"日本語", false},
        {"a?b", true},
        {QString("a\tb"), true},
        {QString("x") + QChar(0x7f), true},
        {QString("x") + QChar(0x9f), true},
        {QString("x") + QChar(0xa0), false},
        {QString("bad") + QChar(0xfffd), true},
        {"", false},
    };
    for (const auto& [name, unsafe] : names)
        EXPECT_EQ(HasUnsafeChars(name), unsafe) << name.toStdString();
    EXPECT_TRUE(MatchesPattern("b.PNG", "*.png"));
    EXPECT_TRUE(MatchesPattern(".png", "*.png"));
    EXPECT_FALSE(MatchesPattern("a.png.txt", "*.png"));
    EXPECT_TRUE(MatchesPattern("README", "*.*"));
    EXPECT_TRUE(MatchesPattern("a1.png", "a?.png"));
}

TEST(ScanRules, ListFilesSortsIgnoringCaseAndSkipsFolders) {
    QTemporaryDir dir;
    for (const char* name : {"b.png", "A.png", "a.png", "C.PNG", ".h.png"})
        touch(dir.path() + "/" + name);
    QDir(dir.path()).mkdir("folder.png");
    EXPECT_EQ(ListFiles(dir.path(), "*.png"),
              QStringList({".h.png", "A.png", "a.png", "b.png", "C.PNG"}));
    EXPECT_TRUE(ListFiles(dir.path() + "/missing", "*.*").isEmpty());
}

TEST(Scramble, TransformsTheStoredList) {
    const QString key = kSampleKey;
    EXPECT_EQ(ScrambleText("", key), "");
    // 'a' + 't' and 'b' + 'i'.
    EXPECT_EQ(ScrambleText("ab", key), QString(QChar(213)) + QChar(203));
    // "é" is C3 A9: both sums pass 255 and lose 255.
    EXPECT_EQ(ScrambleText("é", key), QString(QChar(56)) + QChar(19));
    // The ninth character meets the key's first again.
    const QString nine = ScrambleText("aaaaaaaaa", key);
    EXPECT_EQ(nine[8], nine[0]);
    EXPECT_NE(nine[7], nine[0]);
    for (const QString text : {"/opt/pictavia/Samples/a.png|/opt/pictavia/Samples/b.png",
                               "/home/zoë/Bilder/Übung.png", "~!@#$%^&*()_+"}) {
        const QString scrambled = ScrambleText(text, key);
        EXPECT_FALSE(scrambled.contains(QChar(0)));
        EXPECT_EQ(UnscrambleText(scrambled, key), text);
    }
    // Code 0 comes back as 255, which is no UTF-8 of its own.
    EXPECT_EQ(UnscrambleText(ScrambleText(QString(QChar(0)), key), key), QString(QChar(0xfffd)));
    EXPECT_THROW(ScrambleText(QString(32768, 'x'), key), Failure);
    const QString longest(32767, 'x');
    EXPECT_EQ(UnscrambleText(ScrambleText(longest, key), key), longest);
}

TEST(TakenRows, EachRowOnceInTheOrderAsItStands) {
    // Each case: rows, then what happens after the first row is taken, and
    // the order in which the rest are taken.
    struct Case {
        const char* what;
        std::function<void(FileListModel&)> meanwhile;
        QStringList order;
    };
    const Case cases[] = {
        {"nothing", [](FileListModel&) {}, {"b", "c"}},
        // The drag of a to the bottom: a swaps with b, then with c.
        {"the taken row moves down",
         [](FileListModel& l) {
             l.swapEntries(1, 2);
             l.swapEntries(2, 3);
         },
         {"b", "c"}},
        // c dragged to the top, above the taken row: it comes next.
        {"an untaken row moves up",
         [](FileListModel& l) {
             l.swapEntries(3, 2);
             l.swapEntries(2, 1);
         },
         {"c", "b"}},
        {"rows are added",
         [](FileListModel& l) {
             l.AddListEntries({"d", "e"});
             l.AddListEntry("f");
         },
         {"b", "c", "d", "e", "f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileListModel list;
        list.AddListEntries({"a", "b", "c"});
        list.forgetTakenRows();
        ASSERT_EQ(list.entryText(list.takeNextRow()), "a");
        c.meanwhile(list);
        QStringList order;
        while (const int position = list.takeNextRow())
            order << list.entryText(position);
        EXPECT_EQ(order, c.order);
        // The next run takes every row again.
        list.forgetTakenRows();
        EXPECT_EQ(list.takeNextRow(), 1);
    }
}
