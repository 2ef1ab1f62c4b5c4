// Writing the result: nothing is left behind whatever ends the converter, a
// replaced result keeps its permissions, a result the user may not write and
// one that is the source are refused, failures name the system's reason, a
// power cut keeps every result reported, links and hard links see the new
// result, and the temporaries of a killed converter on a file system without
// unnamed files are removed by the next result there, and nothing else is.
#include "png2tiff/Fixtures.h"
#include "support/Mounts.h"
#include "support/TiffReader.h"

#include "FileJob.h"
#include "ResultFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr uid_t kNobody = 65534;

Bytes smallPng() {
    return pngwrite::encode(noiseImage(pngwrite::RGB, 8, 40, 30, 3));
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Runs png2tiff as the user nobody, whose permissions are checked (root's are not).
testsupport::RunResult convertAsNobody(const std::string& input, int compression = 2) {
    std::vector<std::string> args = {"-out", "tiff", "-c", std::to_string(compression), input};
    if (::geteuid() != 0)
        return testsupport::runProgram(PNG2TIFF, args);
    args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", PNG2TIFF});
    return testsupport::runProgram("/usr/bin/setpriv", args);
}

// Runs png2tiff so that the system stops it for good (SIGXFSZ) as it writes
// past the first `limit` bytes of a file: killed while it writes, at a known
// point however fast the machine; returns its wait status.
int convertKilledWhileWriting(const std::vector<std::string>& arguments, rlim_t limit) {
    std::vector<char*> argv{const_cast<char*>(PNG2TIFF)};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const rlimit size{limit, RLIM_INFINITY}, noCore{0, 0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setrlimit(RLIMIT_FSIZE, &size) == 0 && ::setrlimit(RLIMIT_CORE, &noCore) == 0)
            ::execv(PNG2TIFF, argv.data());
        ::_exit(127);
    }
    int status = -1;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    return status;
}

TEST(ResultFile, AConverterKilledWhileWritingLeavesNothingBehind) {
    ScratchFolder folder;
    pngwrite::writeFile(folder.path("big.png"), noiseImage(pngwrite::RGB, 8, 2400, 2400, 5));
    writeBytes(folder.path("big.tif"), Bytes{'o', 'l', 'd'});
    // The result (17 MB) is the only file it writes: stopped 256 KiB into it.
    const int status =
        convertKilledWhileWriting({"-out", "tiff", "-c", "4", folder.path("big.png")}, 256 << 10);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the conversion ended before it could be stopped";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << "killed while writing its result";
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"big.png", "big.tif"}));
    EXPECT_EQ(readBytes(folder.path("big.tif")), (Bytes{'o', 'l', 'd'}));
}

// The calls O_TMPFILE and linkat stand for, made to fail as on a file system
// without them.
int openFails(int, mode_t) {
    errno = EOPNOTSUPP;
    return -1;
}
int linkFails(int, int, const char*) {
    errno = ENOENT; // as without /proc
    return -1;
}

struct Way {
    const char* name;
    fileio::UnnamedFileCalls calls;
};

TEST(ResultFile, WithoutUnnamedFilesTheResultIsWrittenUnderAHiddenName) {
    const Way ways[] = {
        {"unnamed", fileio::systemUnnamedFileCalls()},
        {"no O_TMPFILE", {openFails, fileio::systemUnnamedFileCalls().link}},
        {"no linkat", {fileio::systemUnnamedFileCalls().open, linkFails}},
    };
    const mode_t fresh = 0666 & ~currentUmask();
    for (const Way& way : ways) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (replace ? ", replacing" : ", new"));
            ScratchFolder folder;
            const pngwrite::Image image = noiseImage(pngwrite::RGBA, 8, 50, 20, 8);
            pngwrite::writeFile(folder.path("in.png"), image);
            if (replace) {
                writeBytes(folder.path("in.tif"), Bytes{'o', 'l', 'd'});
                ::chmod(folder.path("in.tif").c_str(), 0640);
            }
            png2tiff::Options options;
            options.compression = 3;
            png2tiff::FileSettings settings;
            settings.calls = &way.calls;
            ASSERT_EQ(png2tiff::convertFile(folder.path("in.png"), options, settings), "");
            const TiffImage tif = readTiff(folder.path("in.tif"));
            ASSERT_TRUE(tif.ok) << tif.error;
            EXPECT_EQ(tif.sample(49, 19, 3), image.sample(49, 19, 3));
            EXPECT_EQ(modeOf(folder.path("in.tif")), replace ? 0640 : fresh);
            EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.png", "in.tif"}));

            // A failed conversion leaves neither a temporary nor a changed result.
            Bytes cut = smallPng();
            cut.resize(cut.size() / 2);
            writeBytes(folder.path("in.png"), cut);
            const Bytes before = readBytes(folder.path("in.tif"));
            EXPECT_NE(png2tiff::convertFile(folder.path("in.png"), options, settings), "");
            EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.png", "in.tif"}));
            EXPECT_EQ(readBytes(folder.path("in.tif")), before);
        }
    }
}

TEST(ResultFile, AReplacedResultKeepsItsPermissionsAndOwner) {
    ScratchFolder folder;
    writeBytes(folder.path("x.png"), smallPng());
    for (const mode_t mode : {0600, 0640, 0664, 0604, 0755}) {
        SCOPED_TRACE(mode);
        writeBytes(folder.path("x.tif"), Bytes{'o', 'l', 'd'});
        ::chmod(folder.path("x.tif").c_str(), mode);
        const auto run = convertWith(folder.path("x.png"), 2);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_TRUE(readTiff(folder.path("x.tif")).ok);
        EXPECT_EQ(modeOf(folder.path("x.tif")), mode);
    }
    if (::geteuid() == 0) {
        // Root replacing someone's result leaves it theirs.
        ASSERT_EQ(::chown(folder.path("x.tif").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(convertWith(folder.path("x.png"), 2).exitCode, 0);
        struct stat info {};
        ::stat(folder.path("x.tif").c_str(), &info);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNobody);
    }
}

TEST(ResultFile, AResultTheUserMayNotWriteIsLeftAsItIs) {
    ScratchFolder folder;
    // A folder everyone may write: the file's own permission must decide.
    ::chmod(folder.root().c_str(), 0777);
    writeBytes(folder.path("x.png"), smallPng());
    ::chmod(folder.path("x.png").c_str(), 0644);
    struct Case {
        const char* name;
        mode_t mode;
        bool ownedByNobody;
        bool replaced;
    };
    const Case cases[] = {
        {"someone else's, not shared", 0644, false, false},
        {"own, read-only", 0444, true, false},
        {"own, writable", 0640, true, true},
        {"someone else's, writable by all", 0666, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (::geteuid() != 0 && !c.ownedByNobody)
            continue; // only root can give a file to someone else
        ::unlink(folder.path("x.tif").c_str());
        writeBytes(folder.path("x.tif"), Bytes{'o', 'l', 'd'});
        ::chmod(folder.path("x.tif").c_str(), c.mode);
        if (c.ownedByNobody && ::geteuid() == 0) {
            ASSERT_EQ(::chown(folder.path("x.tif").c_str(), kNobody, kNobody), 0);
        }
        const auto run = convertAsNobody(folder.path("x.png"));
        if (c.replaced) {
            EXPECT_EQ(run.exitCode, 0) << run.standardError;
            EXPECT_TRUE(readTiff(folder.path("x.tif")).ok);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardError, "png2tiff: " + folder.path("x.png") + ": " +
                                             folder.path("x.tif") +
                                             " exists and is read-only for you; it was left as it "
                                             "was\n");
            EXPECT_EQ(readBytes(folder.path("x.tif")), (Bytes{'o', 'l', 'd'}));
        }
        EXPECT_EQ(modeOf(folder.path("x.tif")), c.mode);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"x.png", "x.tif"}));
    }
}

TEST(ResultFile, AResultThatWouldReplaceItsSourceIsRefused) {
    struct Case {
        const char* name;
        // Makes the source in the folder and returns the input path given.
        std::function<std::string(const ScratchFolder&)> make;
    };
    const Case cases[] = {
        {"a PNG named .tif",
         [](const ScratchFolder& f) {
             writeBytes(f.path("photo.tif"), smallPng());
             return f.path("photo.tif");
         }},
        {"the same file by another path",
         [](const ScratchFolder& f) {
             writeBytes(f.path("photo.tif"), smallPng());
             ::mkdir(f.path("sub").c_str(), 0755);
             return f.path("sub/../././photo.tif");
         }},
        {"a hard link",
         [](const ScratchFolder& f) {
             writeBytes(f.path("photo.png"), smallPng());
             EXPECT_EQ(::link(f.path("photo.png").c_str(), f.path("photo.tif").c_str()), 0);
             return f.path("photo.png");
         }},
        {"a symbolic link",
         [](const ScratchFolder& f) {
             writeBytes(f.path("photo.png"), smallPng());
             EXPECT_EQ(::symlink("photo.png", f.path("photo.tif").c_str()), 0);
             return f.path("photo.png");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string input = c.make(folder);
        const std::vector<std::string> names = folder.names();
        const auto run = convertWith(input, 2);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError,
                  "png2tiff: " + input + ": the result would replace the source\n");
        EXPECT_EQ(folder.names(), names);
        EXPECT_EQ(readBytes(input), smallPng());
    }
}

TEST(ResultFile, TheLongestLegalNamesAndPathsConvert) {
    ScratchFolder folder;
    // A result name of 255 bytes, the most a name can have.
    const std::string longest = std::string(251, 'n') + ".png";
    writeBytes(folder.path(longest), smallPng());
    auto run = convertWith(folder.path(longest), 2);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(readTiff(folder.path(std::string(251, 'n') + ".tif")).ok);

    // A path of 4095 bytes, the most a path can have, with a short name.
    std::string dir = folder.root();
    const std::string name = "/a.png";
    while (dir.size() + name.size() < 4095) {
        const std::size_t room = 4095 - name.size() - dir.size() - 1;
        dir += "/" + std::string(std::min<std::size_t>(200, room), 'd');
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir.size();
    }
    const std::string input = dir + name;
    ASSERT_EQ(input.size(), 4095u);
    writeBytes(input, smallPng());
    run = convertWith(input, 3);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(readTiff(dir + "/a.tif").ok);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.png", "a.tif"}));
}

TEST(ResultFile, FailuresNameTheSystemsReason) {
    ScratchFolder folder;
    ::chmod(folder.root().c_str(), 0755);
    // A source name of 255 bytes without an extension: its result's name is
    // four bytes longer than a name may be.
    const std::string tooLong = folder.path(std::string(255, 'x'));
    writeBytes(tooLong, smallPng());
    auto run = convertWith(tooLong, 2);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find(": cannot write " + tooLong + ".tif: File name too long\n"),
              std::string::npos)
        << run.standardError;

    // A folder the user may read but not write.
    writeBytes(folder.path("in.png"), smallPng());
    ::chmod(folder.path("in.png").c_str(), 0644);
    run = convertAsNobody(folder.path("in.png"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "png2tiff: " + folder.path("in.png") +
                                     ": cannot create a file in " + folder.root() +
                                     "/: Permission denied\n");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.png", std::string(255, 'x')}));
}

TEST(ResultFile, AReadOnlyFileSystemIsNamed) {
    ScratchFolder folder;
    const std::string mount = folder.path("ro");
    testsupport::SmallTmpfs disk(mount, "1m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    writeBytes(mount + "/in.png", smallPng());
    const bool remounted = disk.makeReadOnly();
    const auto run = convertWith(mount + "/in.png", 2);
    EXPECT_TRUE(disk.unmount());
    ASSERT_TRUE(remounted);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("Read-only file system"), std::string::npos)
        << run.standardError;
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

TEST(ResultFile, APowerCutKeepsEveryResultReported) {
    testsupport::LoopDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string root = disk.root();
    std::vector<std::string> many = {"-out", "tiff", "-c", "4"};
    for (int i = 0; i < 4; ++i) {
        pngwrite::writeFile(root + "/" + std::to_string(i) + ".png",
                            noiseImage(pngwrite::RGB, 8, 200, 150, unsigned(i)));
        if (i > 0)
            many.push_back(root + "/" + std::to_string(i) + ".png");
    }
    // One file alone, replacing an older result, then three in one call;
    // the moment each call has ended, the power goes.
    writeBytes(root + "/0.tif", Bytes{'o', 'l', 'd'});
    const auto one = convertWith(root + "/0.png", 2);
    ASSERT_EQ(one.exitCode, 0) << one.standardError;
    EXPECT_EQ(disk.afterPowerCut("0.tif"), testsupport::readWholeFile(root + "/0.tif"));
    const auto batch = testsupport::runProgram(PNG2TIFF, many);
    ASSERT_EQ(batch.exitCode, 0) << batch.standardError;
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string name = std::to_string(i) + ".tif";
        const auto kept = disk.afterPowerCut(name);
        ASSERT_TRUE(kept.has_value()) << "the result is gone";
        EXPECT_EQ(kept, testsupport::readWholeFile(root + "/" + name));
    }
}

TEST(ResultFile, ALinkedResultIsReplacedWhereTheUserSeesIt) {
    struct Case {
        const char* name;
        // Makes x.tif (and what it leads to); returns where the result must land.
        std::function<std::string(const ScratchFolder&)> make;
    };
    const Case cases[] = {
        {"a link to a result in another folder",
         [](const ScratchFolder& f) {
             writeBytes(f.path("other/real.tif"), Bytes{'o', 'l', 'd'});
             EXPECT_EQ(::symlink("other/real.tif", f.path("x.tif").c_str()), 0);
             return f.path("other/real.tif");
         }},
        {"a chain of links, the last one absolute",
         [](const ScratchFolder& f) {
             writeBytes(f.path("other/z.tif"), Bytes{'o', 'l', 'd'});
             EXPECT_EQ(::symlink(f.path("other/z.tif").c_str(), f.path("other/y.tif").c_str()), 0);
             EXPECT_EQ(::symlink("other/y.tif", f.path("x.tif").c_str()), 0);
             return f.path("other/z.tif");
         }},
        {"a link to a result not made yet",
         [](const ScratchFolder& f) {
             EXPECT_EQ(::symlink("other/new.tif", f.path("x.tif").c_str()), 0);
             return f.path("other/new.tif");
         }},
        {"a hard link",
         [](const ScratchFolder& f) {
             writeBytes(f.path("x.tif"), Bytes{'o', 'l', 'd'});
             EXPECT_EQ(::link(f.path("x.tif").c_str(), f.path("other/same.tif").c_str()), 0);
             return f.path("other/same.tif");
         }},
    };
    const pngwrite::Image image = noiseImage(pngwrite::RGB, 8, 40, 30, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ::mkdir(folder.path("other").c_str(), 0755);
        pngwrite::writeFile(folder.path("x.png"), image);
        const std::string lands = c.make(folder);
        const std::string link = linkTarget(folder.path("x.tif"));
        const ino_t inode = inodeOf(folder.path("x.tif"));
        const auto run = convertWith(folder.path("x.png"), 2);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(lands);
        ASSERT_TRUE(tif.ok) << tif.error;
        EXPECT_EQ(tif.sample(39, 29, 2), image.sample(39, 29, 2));
        EXPECT_EQ(linkTarget(folder.path("x.tif")), link) << "the link stays as it was";
        EXPECT_EQ(readBytes(folder.path("x.tif")), readBytes(lands));
        if (link.empty()) {
            EXPECT_EQ(inodeOf(folder.path("x.tif")), inode) << "every name sees the new result";
        }
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"other", "x.png", "x.tif"}));
    }
}

TEST(ResultFile, AResultTheUserMayWriteButNotReplaceIsOverwrittenInPlace) {
    // Root's folders: one nobody may not write, and a shared one (as /tmp)
    // where nobody may not replace root's file.
    for (const mode_t folderMode : {mode_t(0755), mode_t(01777)}) {
        SCOPED_TRACE(folderMode);
        ScratchFolder folder;
        ::chmod(folder.root().c_str(), folderMode);
        const pngwrite::Image image = noiseImage(pngwrite::GrayAlpha, 8, 50, 40, 6);
        pngwrite::writeFile(folder.path("x.png"), image);
        ::chmod(folder.path("x.png").c_str(), 0644);
        // An old result larger than the new one: nothing of it may be left over.
        writeBytes(folder.path("x.tif"), Bytes(200000, 'o'));
        ::chmod(folder.path("x.tif").c_str(), 0666);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(folder.root().c_str(), 0, 0), 0);
        }
        const ino_t inode = inodeOf(folder.path("x.tif"));
        const auto run = convertAsNobody(folder.path("x.png"));
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(folder.path("x.tif"));
        ASSERT_TRUE(tif.ok) << tif.error;
        EXPECT_EQ(tif.sample(49, 39, 1), image.sample(49, 39, 1));
        EXPECT_LT(readBytes(folder.path("x.tif")).size(), 200000u);
        EXPECT_EQ(inodeOf(folder.path("x.tif")), inode);
        EXPECT_EQ(modeOf(folder.path("x.tif")), 0666);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"x.png", "x.tif"}));
    }
}

// The hidden temporaries in a folder, by name.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (fileio::isTemporaryName(entry.path().filename().string()))
            found.push_back(entry.path().filename().string());
    return found;
}

TEST(ResultFile, AKilledConvertersTemporaryIsRemovedByTheNextResultThereAndNothingElse) {
    ScratchFolder folder;
    testsupport::FuseView view(folder.root());
    if (!view.mounted())
        GTEST_SKIP() << view.why();
    const std::string root = view.root();
    pngwrite::writeFile(root + "/big.png", noiseImage(pngwrite::RGB, 8, 2400, 2400, 5));
    writeBytes(root + "/small.png", smallPng());
    // Files of the user's that only look like temporaries.
    const std::vector<std::string> alike = {".png2tiff-abcdef", ".pictavia-notes",
                                            ".pictavia-abcdefgh-zzzz",
                                            ".pictavia-abcdefgh-zzzz.txt"};
    for (const std::string& name : alike)
        writeBytes(root + "/" + name, Bytes{'m', 'i', 'n', 'e'});

    // A converter writing under a hidden name, stopped half-way: alive.
    const std::string input = root + "/big.png";
    const char* argv[] = {PNG2TIFF, "-out", "tiff", "-c", "4", input.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, PNG2TIFF, nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    std::vector<std::string> writing;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // Stopped once it writes into the temporary, so past taking its lock
    // (before that, a clean-up may take the name and the writer another).
    const auto writingInto = [&root](const std::vector<std::string>& names) {
        std::error_code error;
        if (names.size() != 1)
            return false;
        const auto size = std::filesystem::file_size(root + "/" + names[0], error);
        return !error && size > 0;
    };
    while (!writingInto(writing) && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(pid, &status, WNOHANG) == 0) {
        writing = temporariesIn(root);
        if (!writingInto(writing))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGSTOP);
    ASSERT_EQ(writing.size(), 1u) << "the converter was never seen writing a temporary";

    // Another result in that folder meanwhile leaves the live one alone.
    auto run = convertWith(root + "/small.png", 2);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(temporariesIn(root), writing);

    // Killed, its temporary is abandoned: the next result there removes it.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(temporariesIn(root), writing);
    run = convertWith(root + "/small.png", 3);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(temporariesIn(root), std::vector<std::string>());
    for (const std::string& name : alike)
        EXPECT_EQ(readBytes(root + "/" + name), (Bytes{'m', 'i', 'n', 'e'})) << name;
    EXPECT_FALSE(fileExists(root + "/big.tif"));
    EXPECT_TRUE(readTiff(root + "/small.tif").ok);
}

} // namespace
