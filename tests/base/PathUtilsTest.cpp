/*
 * Checks the path helpers, from pure text operations up to file-system operations; each test feeds
 * a table of inputs or a freshly built set of files and compares the results. The text tests never
 * touch the disk. The FileSystem fixture gives each test its own temporary folder, built with raw
 * POSIX calls so that FIFOs, links, modes and names that are not UTF-8 can be made. Copies that
 * must die halfway or run as another user go through a child program, TESTCHILD, started with
 * QProcess, and the test then inspects what the destination folder holds.
 */
#include "PathUtils.h"
#include "ErrorReport.h"
#include "support/Environment.h"
#include "support/Mounts.h"
#include "support/QtPrinters.h"

#include "ResultFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictavia;

namespace {

using Case = std::pair<QString, QString>;

// An ASSERT inside this void helper returns only from the helper: after a failed open the calling
// test goes on, with the fatal failure already recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as the text <missing>, so a check that expects empty
    // content still fails when the file is absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int modeOf(const QString& path) {
    struct stat info;
    // stat follows symbolic links; the mask 07777 keeps the permission bits along with setuid,
    // setgid and sticky and drops the file type, and -1 marks a path that cannot be examined.
    return ::stat(NativePath(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

// The expected values match one left-to-right pass that turns each non-overlapping pair of slashes
// into one. In /a///b the first two slashes become one and the third stays, giving /a//b, and ////
// gives //.
TEST(PathText, CollapseBackslashes) {
    const Case cases[] = {
        {"/out//photo.tif", "/out/photo.tif"},
        {"/a///b", "/a//b"},
        {"/a////b", "/a//b"},
        {"//home//a", "/home/a"},
        {"////", "//"},
        {"/", "/"},
        {"", ""},
        {"a/b", "a/b"},
        {"/x//", "/x/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CollapseBackslashes(in), out) << in.toStdString();
}

TEST(PathText, FolderFileAndExtensionParts) {
    // The folder part keeps its trailing slash and is empty when the path has no slash; the file
    // part is what follows the last slash.
    const Case folders[] = {
        {"/a/b.png", "/a/"}, {"/a/", "/a/"}, {"b.png", ""}, {"/photo.png", "/"}, {"", ""}};
    for (const auto& [in, out] : folders)
        EXPECT_EQ(GetFolderPart(in), out) << in.toStdString();
    const Case names[] = {
        {"/dir/", ""}, {"photo.png", "photo.png"}, {"/a/b.png", "b.png"}, {"", ""}};
    for (const auto& [in, out] : names)
        EXPECT_EQ(GetFileNamePart(in), out) << in.toStdString();
    // Only the text after the last dot is removed. A name whose one dot leads it, such as .png,
    // stays whole, and a lone trailing dot is dropped.
    const Case stems[] = {{"photo.png", "photo"},
                          {"a.b.png", "a.b"},
                          {"archive.tar.png", "archive.tar"},
                          {"holiday.2021.png", "holiday.2021"},
                          {".png", ".png"},
                          {".hidden", ".hidden"},
                          {"README", "README"},
                          {"", ""},
                          {"x.", "x"}};
    for (const auto& [in, out] : stems)
        EXPECT_EQ(StripExtension(in), out) << in.toStdString();
}

// File names are bytes: every name, UTF-8 or not, comes back byte for byte,
// and UTF-8 names read as Qt reads them.
TEST(PathText, NamesThatAreNotUtf8KeepTheirBytes) {
    const struct {
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"/in/photo.png", true},
        {"/in/caf\xc3\xa9/\xe2\x82\xac.png", true},     // é, €
        {"/in/\xf0\x9f\x98\x80\xef\xbf\xbd.png", true}, // beyond U+FFFF, and U+FFFD itself
        {"/in/lat\xe9in.png", false},                   // Latin-1
        {"\xff\xfe", false},
        {"a\x80", false},                    // a lone continuation byte
        {"\xc0\xaf", false},                 // an overlong "/"
        {"\xed\xa0\x80\xed\xb0\x80", false}, // surrogates spelled in UTF-8
        {"\xe2\x82", false},                 // cut short
        {"\xf4\x90\x80\x80", false},         // above U+10FFFF
        {"\xf0\x9f\x98\x80\xe9", false},     // a byte after a pair
        {"\xed\xb3\xa9", false},             // U+DCE9 spelled in UTF-8
    };
    // Each case is checked three ways: the bytes survive a trip through QString, UTF-8 bytes
    // decode just as Qt's own decoder gives them, and ReadablePath changes the text exactly when
    // some byte was not UTF-8.
    for (const auto& c : cases) {
        const QString text = PathFromNative(c.bytes);
        EXPECT_EQ(NativePath(text), c.bytes) << c.bytes.toHex().toStdString();
        if (c.utf8) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes)) << c.bytes.toHex().toStdString();
        }
        EXPECT_EQ(ReadablePath(text) == text, c.utf8) << c.bytes.toHex().toStdString();
    }
    // Each byte that is not UTF-8 stands as one character of its own.
    const QString latin = PathFromNative("lat\xe9in.png");
    EXPECT_EQ(latin, QString("lat") + QChar(0xDCE9) + "in.png");
    EXPECT_EQ(ReadablePath(latin), QString("lat") + QChar(0xFFFD) + "in.png");
    // Splitting off the name, swapping the extension and encoding again keeps the undecodable
    // byte, so a result named from such a source carries the same raw bytes in its name.
    EXPECT_EQ(
        NativePath(StripExtension(GetFileNamePart(PathFromNative("/a/lat\xe9in.png"))) + ".tif"),
        QByteArray("lat\xe9in.tif"));
}

// Gives each test an empty temporary folder, which QTemporaryDir removes with its contents when
// the test object is destroyed.
class FileSystem : public ::testing::Test {
  protected:
    // The ASSERT in SetUp stops the test before its body runs when no folder could be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

// Builds one entry of each kind, then checks the three predicates against a table. Links are
// followed, so a broken link counts as nothing. A FIFO is a path but neither a file nor a folder,
// so FileExists means a regular file.
TEST_F(FileSystem, ExistenceTests) {
    writeFile(at("plain.png"), "x");
    writeFile(at(".hidden.png"), "x");
    // The read-only file and the mode-0 file must still count as existing, so existence does not
    // depend on being able to read the file.
    writeFile(at("readonly.png"), "x");
    ::chmod(NativePath(at("readonly.png")).constData(), 0444);
    writeFile(at("unreadable.png"), "x");
    ::chmod(NativePath(at("unreadable.png")).constData(), 0);
    QDir(dir.path()).mkdir("folder");
    // The link targets are relative, so they resolve inside the temporary folder.
    EXPECT_EQ(::symlink("plain.png", NativePath(at("link-to-file")).constData()), 0);
    EXPECT_EQ(::symlink("folder", NativePath(at("link-to-folder")).constData()), 0);
    EXPECT_EQ(::symlink("nowhere", NativePath(at("broken-link")).constData()), 0);
    ASSERT_EQ(::mkfifo(NativePath(at("fifo.png")).constData(), 0600), 0);

    struct Row {
        QString path;
        bool path_, folder, file;
    };
    const Row rows[] = {
        {at("plain.png"), true, false, true},     {at(".hidden.png"), true, false, true},
        {at("readonly.png"), true, false, true},  {at("unreadable.png"), true, false, true},
        {at("folder"), true, true, false},        {at("folder/"), true, true, false},
        {at("link-to-file"), true, false, true},  {at("link-to-folder"), true, true, false},
        {at("broken-link"), false, false, false}, {at("missing.png"), false, false, false},
        {at("fifo.png"), true, false, false},     {"", false, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PathExists(r.path), r.path_) << r.path.toStdString();
        EXPECT_EQ(FolderExists(r.path), r.folder) << r.path.toStdString();
        EXPECT_EQ(FileExists(r.path), r.file) << r.path.toStdString();
    }
}

// What Qt's file dialog gives for a name that is not UTF-8 (U+FFFD in its
// place) is traced back to the file's bytes where exactly one file fits.
TEST_F(FileSystem, RecoverLossyPathFindsTheOneFileMeant) {
    const QByteArray root = NativePath(dir.path());
    ASSERT_EQ(::mkdir((root + "/sub\xe9").constData(), 0755), 0);
    // Four names are made from raw bytes with open and close, leaving empty files: two that differ
    // in only one non-UTF-8 byte, one inside a folder whose own name is not UTF-8, and one whose
    // name is valid UTF-8 and so exists under exactly the text it is given.
    for (const QByteArray name :
         {"/sub\xe9/lat\xe9in.png", "/a\xe9.png", "/a\xe8.png", "/real\xef\xbf\xbd.png"})
        ::close(::open((root + name).constData(), O_CREAT | O_WRONLY, 0644));
    // QString::fromUtf8 puts a replacement character in place of each byte it cannot decode, which
    // is what lossy reproduces. Both the folder and the file name of the first path are lossy, and
    // the expected result restores the bytes of both.
    const auto lossy = [&](const QByteArray& name) { return QString::fromUtf8(root + name); };
    EXPECT_EQ(NativePath(RecoverLossyPath(lossy("/sub\xe9/lat\xe9in.png"))),
              root + "/sub\xe9/lat\xe9in.png");
    // Two files Qt's text cannot tell apart, no file at all, a file that
    // exists as it is named: the path is left as it is.
    for (const QByteArray name : {"/a\xe9.png", "/b\xe9.png", "/real\xef\xbf\xbd.png"})
        EXPECT_EQ(RecoverLossyPath(lossy(name)), lossy(name)) << name.toHex().toStdString();
    // A relative path comes back unchanged.
    EXPECT_EQ(RecoverLossyPath("relative\xef\xbf\xbd.png"), "relative\xef\xbf\xbd.png");
}

TEST_F(FileSystem, WriteBytesToFileNeverReplaces) {
    // Seven bytes with an embedded NUL; the explicit length keeps QByteArray from stopping at the
    // NUL.
    const QByteArray bytes("\x7f"
                           "ELF\0\x01\x02",
                           7);
    // The new file must get exactly mode 0700, as modeOf then checks.
    WriteBytesToFile(bytes, at("tool"), 0700);
    EXPECT_EQ(readFile(at("tool")), bytes);
    EXPECT_EQ(modeOf(at("tool")), 0700);
    writeFile(at("existing"), "keep me");
    // An existing file is kept as it stands, and no error is raised.
    WriteBytesToFile(bytes, at("existing"));
    EXPECT_EQ(readFile(at("existing")), "keep me");
    // A missing folder raises Failure, and the call does not create that folder.
    EXPECT_THROW(WriteBytesToFile(bytes, at("no-such-folder/tool")), Failure);
    EXPECT_FALSE(PathExists(at("no-such-folder")));
}

// Deletes a read-only file, treats a missing file or an empty path as nothing to do, and leaves a
// folder in place without error.
TEST_F(FileSystem, DeleteFileSafe) {
    writeFile(at("readonly"), "x");
    ::chmod(NativePath(at("readonly")).constData(), 0444);
    DeleteFileSafe(at("readonly"));
    EXPECT_FALSE(PathExists(at("readonly")));
    // A missing file or an empty path is no error and creates nothing.
    DeleteFileSafe(at("missing"));
    DeleteFileSafe("");
    EXPECT_FALSE(PathExists(at("missing")));
    QDir(dir.path()).mkdir("folder");
    DeleteFileSafe(at("folder"));
    EXPECT_TRUE(FolderExists(at("folder")));
}

TEST_F(FileSystem, CopyFileSafeCopiesAndOverwrites) {
    // 5 MiB and 17 bytes, 5242897 in all, filled with i*131 mod 251 so that each byte lies in
    // 0..250 and the content is not all zeros.
    QByteArray big(5 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 131 % 251);
    writeFile(at("source.tif"), big);
    QDir(dir.path()).mkdir("out");
    // The doubled slash in the destination is accepted.
    EXPECT_TRUE(CopyFileSafe(at("source.tif"), at("out//result.tif")));
    EXPECT_EQ(readFile(at("out/result.tif")), big);
    // A new copy is required to have only the owner's read and write bits.
    EXPECT_EQ(modeOf(at("out/result.tif")) & 0600, 0600);

    writeFile(at("small.tif"), "new");
    ::chmod(NativePath(at("out/result.tif")).constData(), 0640);
    // Replacing a file of mode 0640 keeps that mode, and the listing of out afterwards shows that
    // no temporary file remains.
    EXPECT_TRUE(CopyFileSafe(at("small.tif"), at("out/result.tif")));
    EXPECT_EQ(readFile(at("out/result.tif")), "new");
    EXPECT_EQ(modeOf(at("out/result.tif")), 0640) << "the replaced file keeps its permissions";
    EXPECT_EQ(QDir(at("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"result.tif"});
}

// Each pair must be refused with false and leave nothing changed: afterwards the folder holds only
// the three files made here, the read-only result is unchanged, and folder.tif is still a folder.
TEST_F(FileSystem, CopyFileSafeRefusesWithoutHarm) {
    writeFile(at("source.tif"), "data");
    writeFile(at("good.tif"), "good result");
    ::chmod(NativePath(at("good.tif")).constData(), 0444);
    QDir(dir.path()).mkdir("folder.tif");
    ASSERT_EQ(::mkfifo(NativePath(at("fifo.png")).constData(), 0600), 0);
    const std::pair<QString, QString> refused[] = {
        {at("missing.tif"), at("copy.tif")},          // no source
        {at("source.tif"), at("no-folder/copy.tif")}, // no destination folder
        {at("source.tif"), at("good.tif")},           // read-only destination
        {at("source.tif"), at("folder.tif")},         // destination is a folder
        {at("fifo.png"), at("copy.tif")},             // not a regular file; must not hang
        {at("folder.tif"), at("copy.tif")},
        {"", at("copy.tif")},
        {at("source.tif"), "   "},
        {at("source.tif"), "copy.tif"}, // no folder part
    };
    for (const auto& [from, to] : refused)
        EXPECT_FALSE(CopyFileSafe(from, to)) << from.toStdString() << " -> " << to.toStdString();
    EXPECT_EQ(readFile(at("good.tif")), "good result");
    EXPECT_FALSE(PathExists(at("copy.tif")));
    EXPECT_TRUE(FolderExists(at("folder.tif")));
    // QDir::System is needed for the FIFO to be listed.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    EXPECT_EQ(left, QStringList({"fifo.png", "good.tif", "source.tif"}));
}

TEST_F(FileSystem, CopyFileSafeSaysWhyAndNeedsNoLongerName) {
    writeFile(at("source.tif"), "data");
    writeFile(at("good.tif"), "good result");
    ::chmod(NativePath(at("good.tif")).constData(), 0444);
    QDir(dir.path()).mkdir("folder.tif");
    const std::pair<QString, QString> reasons[] = {
        {at("good.tif"), "the file there is read-only"},
        {at("folder.tif"), "a folder has that name"},
        {at("no-folder/copy.tif"), "the folder does not exist"},
    };
    for (const auto& [to, why] : reasons) {
        // A fresh reason for each case, so a reason left from an earlier case cannot pass.
        QString reason;
        EXPECT_FALSE(CopyFileSafe(at("source.tif"), to, &reason));
        EXPECT_EQ(reason, why);
    }
    // A destination whose path is just under the system's limit, with the
    // longest name there is, replacing a file: its temporary name must not
    // make it fail.
    QString deep = dir.path();
    // Each step adds 201 bytes and the loop stops once the path reaches 3584 bytes, so it ends
    // below 3785. The file name adds 256 bytes with its slash, which keeps the whole below 4041,
    // under the 4096 the assertion checks.
    while (NativePath(deep).size() < 4096 - 2 * 256)
        deep += "/" + QString(200, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    // 251 letters plus .tif make a 255-byte name.
    const QString longest = deep + "/" + QString(255 - 4, 'n') + ".tif";
    ASSERT_LT(NativePath(longest).size(), 4096);
    // The first round creates the file and the second replaces it, which is when a temporary name
    // beside it would be needed.
    for (int round = 0; round < 2; ++round) {
        QString reason;
        EXPECT_TRUE(CopyFileSafe(at("source.tif"), longest, &reason)) << reason.toStdString();
    }
    const QString tight = deep + "/x.tif"; // a short name with little room after it
    EXPECT_TRUE(CopyFileSafe(at("source.tif"), tight));
    EXPECT_TRUE(CopyFileSafe(at("source.tif"), tight));
    // Exactly the two results remain in the deep folder, hidden entries included, so no temporary
    // was left behind.
    EXPECT_EQ(QDir(deep).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Copies in a process of its own, which the system stops for good (SIGXFSZ)
// as it writes past the first MiB of the copy: a copy killed in the middle,
// at a known point however fast the file system copies (a reflink is at
// once). Returns how the process ended, as "signal N" or "exit code N".
QString copyKilledHalfWay(const QString& from, const QString& to) {
    // The fourth argument, 1<<20 = 1048576 bytes, is the size past which the child is stopped. The
    // wait gives up after 60 seconds and reports still running.
    QProcess child;
    child.start(TESTCHILD, {"copy", from, to, QString::number(1 << 20)});
    if (!child.waitForFinished(60000))
        return "still running";
    // The code is written as a signal number when Qt reports a crash exit, and as an exit code
    // otherwise.
    return QString(child.exitStatus() == QProcess::CrashExit ? "signal %1" : "exit code %1")
        .arg(child.exitCode());
}

// After the child dies the out folder must be empty, hidden and system entries included: neither
// the partial result nor any temporary file may remain.
TEST_F(FileSystem, AKilledCopyLeavesNothingBehind) {
    // A large sparse source, stopped a MiB into the copy.
    const QString source = at("big.bin");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing a new file to 64 MiB makes it sparse, so the source takes little disk space yet
        // is far larger than the 1 MiB at which the copy is stopped.
        ASSERT_TRUE(file.resize(qint64(64) << 20));
    }
    QDir(dir.path()).mkdir("out");
    EXPECT_EQ(copyKilledHalfWay(source, at("out/big.tif")), QString("signal %1").arg(SIGXFSZ))
        << "the copy was never seen at work";
    EXPECT_EQ(QDir(at("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(FileSystem, CopyFileSafeReplacesALinkedResultWhereTheUserSeesIt) {
    struct Case {
        const char* name;
        QString link;  // what x.tif is a symbolic link to ("" for none)
        QString old;   // the file there before, if any
        QString hard;  // a second name of the old file, if any
        QString lands; // where the copy must land
    };
    const Case cases[] = {
        {"a link to another folder", "other/real.tif", "other/real.tif", "", "other/real.tif"},
        {"a dangling link", "other/new.tif", "", "", "other/new.tif"},
        {"an absolute link", "@/other/abs.tif", "other/abs.tif", "", "other/abs.tif"},
        {"a hard link", "", "x.tif", "other/same.tif", "other/same.tif"},
    };
    // Each case gets its own scratch folder, removed at the end of its iteration, so the links of
    // one case cannot reach another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        auto in = [&](const QString& name) { return scratch.path() + "/" + name; };
        QDir(scratch.path()).mkdir("other");
        writeFile(in("source.tif"), "new result");
        if (!c.old.isEmpty())
            writeFile(in(c.old), "old");
        if (!c.hard.isEmpty()) {
            ASSERT_EQ(::link(NativePath(in(c.old)).constData(), NativePath(in(c.hard)).constData()),
                      0);
        }
        QString link = c.link;
        // @ stands for the scratch folder, which turns the target into an absolute path.
        link.replace("@", scratch.path());
        if (!link.isEmpty()) {
            ASSERT_EQ(::symlink(NativePath(link).constData(), NativePath(in("x.tif")).constData()),
                      0);
        }
        QString why;
        ASSERT_TRUE(CopyFileSafe(in("source.tif"), in("x.tif"), &why)) << why.toStdString();
        // The new content must be read both where the link or second name leads and through x.tif,
        // and x.tif must stay a symbolic link exactly when it was one.
        EXPECT_EQ(readFile(in(c.lands)), "new result");
        EXPECT_EQ(readFile(in("x.tif")), "new result");
        EXPECT_EQ(QFile::symLinkTarget(in("x.tif")).isEmpty(), link.isEmpty())
            << "a link stays a link";
        QStringList left =
            QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        // Only these three names may be left at the top, so no temporary copy stays beside x.tif.
        EXPECT_EQ(left, QStringList({"other", "source.tif", "x.tif"}));
    }
}

// Copies in a process of its own, as the user nobody when run by root;
// returns its exit code (0: copied).
int copyInChild(const QString& from, const QString& to, bool asNobody = false) {
    QProcess child;
    QStringList arguments = {"copy", from, to};
    QString program = TESTCHILD;
    // Only when running as root is the child wrapped in setpriv, dropping to nobody, nogroup and
    // no supplementary groups; otherwise it runs as the current user.
    if (asNobody && ::geteuid() == 0) {
        arguments.prepend(program);
        arguments =
            QStringList({"--reuid=nobody", "--regid=nogroup", "--clear-groups"}) + arguments;
        program = "/usr/bin/setpriv";
    }
    child.start(program, arguments);
    child.waitForFinished(60000);
    return child.exitCode();
}

// The folder is made 0755 and, under root, the child runs as nobody, so it cannot create a new
// entry there. The unchanged inode and mode 0666 show that the result was written into the
// existing file.
TEST_F(FileSystem, CopyFileSafeOverwritesInPlaceInAFolderTheUserMayNotWrite) {
    // The folder is root's and 0755; the result there is writable by all.
    ::chmod(NativePath(dir.path()).constData(), 0755);
    writeFile(at("source.tif"), "the new result");
    ::chmod(NativePath(at("source.tif")).constData(), 0644);
    writeFile(at("x.tif"), QByteArray(100000, 'o'));
    ::chmod(NativePath(at("x.tif")).constData(), 0666);
    struct stat before {
    }, after{};
    ::stat(NativePath(at("x.tif")).constData(), &before);
    EXPECT_EQ(copyInChild(at("source.tif"), at("x.tif"), true), 0);
    ::stat(NativePath(at("x.tif")).constData(), &after);
    EXPECT_EQ(readFile(at("x.tif")), "the new result");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(modeOf(at("x.tif")), 0666);
    QStringList left =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, QStringList({"source.tif", "x.tif"}));
}

TEST_F(FileSystem, AKilledCopysTemporaryOnFuseIsRemovedByTheNextCopyThere) {
    // FuseView presents the temporary folder through a FUSE mount; when none can be made the test
    // is skipped with the reason the view gives.
    testsupport::FuseView view(NativePath(dir.path()).toStdString());
    if (!view.mounted())
        GTEST_SKIP() << view.why();
    const QString root = QFile::decodeName(QByteArray::fromStdString(view.root()));
    // A large sparse source, whose copy through FUSE is stopped a MiB in.
    {
        QFile file(at("big.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(64) << 20));
    }
    // A hidden file beside the copies that must come through the cleanup unchanged.
    writeFile(at(".pictavia-notes"), "mine");
    // Lists the names in the backing folder, read directly rather than through the mount, that
    // fileio::isTemporaryName accepts.
    auto temporaries = [&] {
        QStringList found;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (fileio::isTemporaryName(name.toStdString()))
                found << name;
        return found;
    };
    ASSERT_EQ(copyKilledHalfWay(at("big.bin"), root + "/big.tif"),
              QString("signal %1").arg(SIGXFSZ))
        << "the copy was never seen at work";
    // Exactly one such name after the kill shows that the killed copy's leftover is present before
    // the next copy runs.
    ASSERT_EQ(temporaries().size(), 1) << "the killed copy left its temporary";

    writeFile(at("small.tif"), "small");
    // The next copy through the same mount must clear that leftover. Its result is checked in the
    // backing folder, and big.tif never appears because the killed copy never finished.
    EXPECT_TRUE(CopyFileSafe(at("small.tif"), root + "/small-copy.tif"));
    EXPECT_EQ(temporaries(), QStringList());
    EXPECT_EQ(readFile(at(".pictavia-notes")), "mine");
    EXPECT_EQ(readFile(at("small-copy.tif")), "small");
    EXPECT_FALSE(PathExists(at("big.tif")));
}

// HOME points at the temporary folder and XDG_CONFIG_HOME at a folder that does not exist. Without
// a Desktop folder the result is the home folder; once Desktop exists it is chosen. Both come with
// a trailing slash.
TEST_F(FileSystem, DesktopPathFallsBackToHome) {
    pictavia::testing::ScopedEnvironment environment;
    environment.set("HOME", dir.path());
    environment.set("XDG_CONFIG_HOME", at("config"));
    EXPECT_EQ(GetDesktopPath(), dir.path() + "/");
    QDir(dir.path()).mkdir("Desktop");
    EXPECT_EQ(GetDesktopPath(), dir.path() + "/Desktop/");
}
