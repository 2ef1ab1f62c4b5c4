// The file list's rules and routines, without a window.
#include "AddFolder.h"
#include "ErrorReport.h"
#include "FileListModel.h"
#include "PathUtils.h"
#include "Samples.h"
#include "support/FakeDesktop.h"
#include "support/Mounts.h"
#include "support/QtPrinters.h"
#include "support/TouchFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictavia;

namespace {

using pictavia::testing::TouchFile;

void makeLink(const QString& target, const QString& path) {
    ASSERT_EQ(::symlink(NativePath(target).constData(), NativePath(path).constData()), 0);
}

void touchNative(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

// A tree with every kind of entry the scan tells apart, below root.
void makeScanTree(const QString& root) {
    for (const char* name :
         {"a.png", "B.PNG", "c.jpg", "~t.png", "README", "sub/d.png", "sub/deep/e.png",
          "folder.png/f.png", ".dot/g.png", "bad\x01/h.png", "what?/i.png"})
        TouchFile(root + "/" + name);
    TouchFile(root + "/.hidden.png");         // hidden + archive: 34, left out
    TouchFile(root + "/.readonly.png", 0444); // 35: added
    makeLink("a.png", root + "/link.png");
    makeLink("missing.png", root + "/dangling.png");
    makeLink("sub", root + "/dirlink.png"); // a link to a folder is no file
    makeLink("sub", root + "/linkdir");     // nor followed as a folder
    makeLink(".", root + "/loop");
    ASSERT_EQ(::mkfifo(NativePath(root + "/pipe.png").constData(), 0644), 0);
    // Names that are not UTF-8: a file keeps its bytes, a folder is unsafe.
    touchNative(NativePath(root) + "/k\xff.png");
    ASSERT_EQ(::mkdir((NativePath(root) + "/x\xffy").constData(), 0755), 0);
    touchNative(NativePath(root) + "/x\xffy/j.png");
}

// What a scan of makeScanTree(root) adds for the pattern, in order.
QStringList scanTreeFiles(const QString& root, const QString& pattern) {
    const QString undecodable = PathFromNative(NativePath(root) + "/k\xff.png");
    if (pattern == "*.png")
        return {root + "/.readonly.png",
                root + "/a.png",
                root + "/B.PNG",
                undecodable,
                root + "/link.png",
                root + "/.dot/g.png",
                root + "/folder.png/f.png",
                root + "/sub/d.png",
                root + "/sub/deep/e.png"};
    return {root + "/.readonly.png",
            root + "/a.png",
            root + "/B.PNG",
            root + "/c.jpg",
            undecodable,
            root + "/link.png",
            root + "/README",
            root + "/.dot/g.png",
            root + "/folder.png/f.png",
            root + "/sub/d.png",
            root + "/sub/deep/e.png"};
}

// Scans root as the folder command and the folder drop do: the walk, then
// each folder's files, those the walk read kept for the file step or not.
QStringList scanFolder(const QString& root, const QString& pattern, bool keepListings) {
    pictavia::testing::FakeDesktop desktop;
    FolderListings listings;
    FolderListings* kept = keepListings ? &listings : nullptr;
    QStringList folders = {root + "/"};
    GetSubDirectories2016(desktop, nullptr, folders, true, kept);
    FileListModel list;
    for (QString folder : folders) {
        folder.chop(1);
        AddFolderFiles(folder, pattern, list, kept);
    }
    EXPECT_TRUE(desktop.messages.isEmpty());
    QStringList texts;
    for (int i = 1; i <= list.count(); ++i)
        texts << list.entryText(i);
    return texts;
}

// The types the folder listings give, ignored while it lives.
struct EntryTypesIgnored {
    explicit EntryTypesIgnored(bool ignored) { TrustEntryTypes(!ignored); }
    ~EntryTypesIgnored() { TrustEntryTypes(true); }
};

// Scans the tree made below root with the entry types that the listings give
// and with every entry examined instead, keeping what the walk read for the
// file step and reading each folder again: always the same files.
void expectEveryWayFindsTheTreeFiles(const QString& root) {
    for (const QString pattern : {"*.png", "*.*"}) {
        for (const bool ignoreTypes : {false, true}) {
            for (const bool keepListings : {true, false}) {
                SCOPED_TRACE(QString("%1, types %2, listings %3")
                                 .arg(pattern, ignoreTypes ? "examined" : "trusted",
                                      keepListings ? "kept" : "read again")
                                 .toStdString());
                const EntryTypesIgnored types(ignoreTypes);
                EXPECT_EQ(scanFolder(root, pattern, keepListings), scanTreeFiles(root, pattern));
            }
        }
    }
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
        TouchFile(dir.path() + "/" + name);
    QDir(dir.path()).mkdir("folder.png");
    EXPECT_EQ(ListFiles(dir.path(), "*.png"),
              QStringList({".h.png", "A.png", "a.png", "b.png", "C.PNG"}));
    EXPECT_TRUE(ListFiles(dir.path() + "/missing", "*.*").isEmpty());
}

TEST(ScanRules, EntryTypesTrustedOrExaminedGiveTheSameFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + "/tree";
    makeScanTree(root);
    expectEveryWayFindsTheTreeFiles(root);
    // A chosen folder that is a link to a folder is followed.
    makeLink(root, dir.path() + "/chosen");
    expectEveryWayFindsTheTreeFiles(dir.path() + "/chosen");
    // Qt cannot name the tree's undecodable files; the standard library can.
    std::error_code ignored;
    std::filesystem::remove_all(NativePath(root).toStdString(), ignored);
}

TEST(ScanRules, AFileSystemWhoseListingsGiveNoTypes) {
    testsupport::LoopDisk disk("-O ^filetype");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const QString root = QString::fromStdString(disk.root()) + "/tree";
    makeScanTree(root);
    // The file system really leaves every entry's type unknown.
    DIR* listing = ::opendir(NativePath(root).constData());
    ASSERT_NE(listing, nullptr);
    int entries = 0, typed = 0;
    while (const dirent* d = ::readdir(listing)) {
        ++entries;
        typed += d->d_type != DT_UNKNOWN;
    }
    ::closedir(listing);
    ASSERT_GT(entries, 10);
    ASSERT_EQ(typed, 0);
    expectEveryWayFindsTheTreeFiles(root);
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
