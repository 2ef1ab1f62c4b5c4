// The run's private folder: where it goes, that nothing of it outlives the
// run however the program ends, and that nothing else is ever taken for it.
#include "WorkingFolder.h"
#include "support/Environment.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictavia;

namespace {

void writeFile(const QString& path, const QByteArray& contents = "keep me\n") {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every place a working folder may be made or looked for lies in a scratch
// folder: $TEMP, the system's temporary folder ($TMPDIR), the home folder
// and its cache folder.
class WorkingFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        home = root.path() + "/home";
        cache = home + "/.cache";
        tmp = root.path() + "/tmp";
        temp = root.path() + "/temp";
        for (const QString& folder : {cache, tmp, temp})
            ASSERT_TRUE(QDir().mkpath(folder));
        environment.set("HOME", home);
        environment.set("XDG_CACHE_HOME", cache);
        environment.set("TMPDIR", tmp);
        environment.set("TEMP", temp);
        ASSERT_EQ(QDir::tempPath(), tmp);
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), cache);
    }
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                      QDir::System);
    }

    // Makes a working folder in a process of its own ("exit": which then
    // exits without unwinding; "wait": which puts a file in it and waits to
    // be killed), which tells the folder's path on its output; returns that
    // path.
    static QString startChild(const char* mode, QProcess& child) {
        child.start(TESTCHILD, {"working-folder", mode});
        QByteArray output;
        while (child.waitForReadyRead(10000)) {
            output += child.readAllStandardOutput();
            const qsizetype at = output.indexOf("WORKING_FOLDER ");
            const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
            if (end > at)
                return QString::fromUtf8(output.mid(at + 15, end - at - 15));
        }
        ADD_FAILURE() << "the child told no working folder: " << output.toStdString();
        return {};
    }
    // A working folder as a run killed outright leaves it, with a working file.
    static QString abandonedFolder() {
        QProcess killed;
        const QString left = startChild("wait", killed);
        ::kill(pid_t(killed.processId()), SIGKILL);
        killed.waitForFinished();
        EXPECT_TRUE(QFile::exists(left + "/temp.png"))
            << "SIGKILL leaves the folder: " << left.toStdString();
        return left;
    }

    QTemporaryDir root;
    QString home, cache, tmp, temp;
    pictavia::testing::ScopedEnvironment environment;
};

} // namespace

TEST_F(WorkingFolderTest, PrivateFolderInTempRemovedAtTheEnd) {
    writeFile(home + "/Documents/letter.txt");
    QString path;
    {
        WorkingFolder work;
        ASSERT_TRUE(work.isValid()) << work.errorString().toStdString();
        path = work.path();
        EXPECT_EQ(work.base(), temp);
        EXPECT_TRUE(path.startsWith(temp + "/pictavia-")) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).fileName().size(), 15);
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(entries(path), QStringList{kWorkingFolderMark}) << "the mark is its first file";
        writeFile(work.file("temp.png"));
        writeFile(work.file("sub/deeper/file"));
        // What the folder holds is removed, never what a link in it leads to.
        ASSERT_TRUE(QFile::link(home + "/Documents", work.file("documents")));
        ASSERT_TRUE(QFile::link(home + "/Documents/letter.txt", work.file("letter.txt")));
        // A live run's folder is never taken for an abandoned one.
        EXPECT_EQ(RemoveAbandonedWorkingFolders(), 0);
        EXPECT_TRUE(QFile::exists(work.file("temp.png")));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(entries(temp).isEmpty());
    EXPECT_EQ(readFile(home + "/Documents/letter.txt"), "keep me\n");
}

TEST_F(WorkingFolderTest, WithoutTempTheSystemTemporaryFolderIsUsed) {
    environment.set("TEMP", "");
    WorkingFolder work;
    ASSERT_TRUE(work.isValid()) << work.errorString().toStdString();
    EXPECT_EQ(work.base(), tmp);
    EXPECT_TRUE(work.path().startsWith(tmp + "/pictavia-"));
}

TEST_F(WorkingFolderTest, TempThatNamesNoUsableFolderIsReportedNotReplaced) {
    writeFile(root.path() + "/a-file");
    const struct {
        QString temp, error;
    } cases[] = {
        {root.path() + "/missing", "it does not exist"},
        {root.path() + "/a-file/below", "it does not exist"},
        {root.path() + "/a-file", "it is not a folder"},
        {"relative/folder", "it is not a full path (one that begins with /)"},
    };
    for (const auto& c : cases) {
        environment.set("TEMP", c.temp);
        WorkingFolder work;
        EXPECT_FALSE(work.isValid())
            << c.temp.toStdString() << " gave " << work.path().toStdString();
        EXPECT_EQ(work.base(), c.temp);
        EXPECT_EQ(work.errorString(), c.error) << c.temp.toStdString();
    }
    EXPECT_TRUE(entries(tmp).isEmpty()) << "nothing went to the system's temporary folder instead";
}

TEST_F(WorkingFolderTest, AnExitThatSkipsTheRunStillRemovesIt) {
    QProcess child;
    const QString path = startChild("exit", child);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(WorkingFolderTest, WhatAKilledRunLeftIsRemovedAtTheNextStartOnly) {
    const QString left = abandonedFolder();
    ASSERT_FALSE(left.isEmpty());
    QProcess alive;
    const QString live = startChild("wait", alive);
    ASSERT_FALSE(live.isEmpty());

    EXPECT_EQ(RemoveAbandonedWorkingFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFile::exists(live + "/temp.png")) << "a live run holds its folder";
    ::kill(pid_t(alive.processId()), SIGKILL);
    alive.waitForFinished();
}

// Users have folders called pictavia-... of their own, in every place a
// working folder may be looked for; none of them is ever removed.
TEST_F(WorkingFolderTest, NothingButAnAbandonedWorkingFolderIsRemoved) {
    // $TEMP names the user's pictures folder.
    const QString pictures = home + "/Pictures";
    ASSERT_TRUE(QDir().mkpath(pictures));
    environment.set("TEMP", pictures);
    const QString left = abandonedFolder();
    ASSERT_TRUE(left.startsWith(pictures + "/pictavia-")) << left.toStdString();
    const QByteArray mark = readFile(left + "/" + kWorkingFolderMark);
    EXPECT_FALSE(mark.isEmpty());
    const QString others = abandonedFolder();
    ASSERT_FALSE(others.isEmpty());

    writeFile(tmp + "/pictavia-notes/todo.txt");
    writeFile(cache + "/pictavia-1.0.0/src/file.c");
    writeFile(pictures + "/pictavia-exports/photo.png");
    writeFile(pictures + "/pictavia-a1B2c3/temp.png");
    writeFile(tmp + "/pictavia-Q9w8E7/temp.png");
    writeFile(home + "/Documents/letter.txt");
    ASSERT_TRUE(QFile::link(home + "/Documents", pictures + "/pictavia-Lk4m5n"));
    ASSERT_TRUE(QFile::link(home + "/Documents", cache + "/pictavia-x"));
    writeFile(pictures + "/pictavia-own-mark/" + kWorkingFolderMark, "my own notes\n");
    writeFile(pictures + "/pictavia-own-mark/photo.png");
    // A copy of a working folder carries a copy of the mark, which names the
    // folder it was written in.
    writeFile(pictures + "/pictavia-copied/" + kWorkingFolderMark, mark);
    writeFile(pictures + "/pictavia-copied/temp.png");
    ASSERT_TRUE(QDir().mkpath(pictures + "/pictavia-pipe"));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(pictures + "/pictavia-pipe/" + kWorkingFolderMark).constData(),
                 0600),
        0);
    writeFile(pictures + "/pictavia-pipe/photo.png");
    writeFile(pictures + "/pictavia-plain-file.png");
    // Another user's abandoned working folder (its files as well).
    const QStringList ownedByOthers = entries(others) << ".";
    for (const QString& name : ownedByOthers)
        ASSERT_EQ(::lchown(QFile::encodeName(others + "/" + name).constData(), 65534, 65534), 0);
    ASSERT_NE(::geteuid(), 65534u);

    EXPECT_EQ(RemoveAbandonedWorkingFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(left)) << "the abandoned working folder is removed";

    const struct {
        const char* what;
        QString path;
    } kept[] = {
        {"a user's folder in the temporary folder", tmp + "/pictavia-notes/todo.txt"},
        {"an unpacked source archive in the cache folder", cache + "/pictavia-1.0.0/src/file.c"},
        {"a user's folder in the pictures folder that TEMP names",
         pictures + "/pictavia-exports/photo.png"},
        {"a folder named exactly like a working folder, in TEMP",
         pictures + "/pictavia-a1B2c3/temp.png"},
        {"a folder named exactly like a working folder, in the temporary folder",
         tmp + "/pictavia-Q9w8E7/temp.png"},
        {"a link named like a working folder", pictures + "/pictavia-Lk4m5n"},
        {"a link named like a working folder, in the cache folder", cache + "/pictavia-x"},
        {"the folder such links lead to", home + "/Documents/letter.txt"},
        {"a file with the mark's name and other text", pictures + "/pictavia-own-mark/photo.png"},
        {"a copy of a working folder", pictures + "/pictavia-copied/temp.png"},
        {"a FIFO with the mark's name", pictures + "/pictavia-pipe/photo.png"},
        {"a file named pictavia-...", pictures + "/pictavia-plain-file.png"},
        {"another user's abandoned working folder", others + "/temp.png"},
    };
    for (const auto& k : kept)
        EXPECT_TRUE(QFileInfo(k.path).exists() || QFileInfo(k.path).isSymLink())
            << k.what << ": " << k.path.toStdString();
    EXPECT_EQ(readFile(pictures + "/pictavia-own-mark/" + kWorkingFolderMark), "my own notes\n");
    EXPECT_TRUE(QFileInfo(pictures + "/pictavia-Lk4m5n").isSymLink());
}

// A file system mounted inside an abandoned working folder, a tmpfs and a
// bind mount of a user's folder (same device), is not entered: the clean-up
// runs where the mounts are seen, in a mount namespace of its own.
TEST_F(WorkingFolderTest, MountsInsideAnAbandonedFolderAreLeftAlone) {
    const QString left = abandonedFolder();
    ASSERT_FALSE(left.isEmpty());
    writeFile(home + "/Photos/holiday.png");
    ASSERT_TRUE(QDir().mkpath(left + "/disk") && QDir().mkpath(left + "/bound"));
    // The clean-up runs inside the namespace; the shell there tells what it
    // finds before and after.
    QProcess child;
    child.start(
        "unshare",
        {"-m", "sh", "-c",
         "mount -t tmpfs tmpfs \"$1/disk\" && echo kept > \"$1/disk/kept\" && "
         "mount --bind \"$2\" \"$1/bound\" && echo MOUNTED && "
         "there() { if [ -e \"$1\" ]; then echo \"$2 there\"; else echo \"$2 gone\"; fi; } && "
         "there \"$1/temp.png\" temp.png && \"$3\" remove-abandoned && "
         "cat \"$1/disk/kept\" \"$1/bound/holiday.png\" && "
         "there \"$1/temp.png\" temp.png && there \"$1/$4\" mark",
         "sh", left, home + "/Photos", TESTCHILD, kWorkingFolderMark});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    if (!output.contains("MOUNTED"))
        GTEST_SKIP() << "cannot mount in a mount namespace of its own here: "
                     << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output, "MOUNTED\n"
                      "temp.png there\n"
                      "REMOVED 0\n"     // the folder cannot go while mounts are in it
                      "kept\n"          // the tmpfs is not entered
                      "keep me\n"       // nor the bind mount
                      "temp.png gone\n" // the rest is removed
                      "mark there\n");  // and the mark kept
    EXPECT_EQ(readFile(home + "/Photos/holiday.png"), "keep me\n")
        << "the bound user's folder is whole";
    EXPECT_FALSE(QFileInfo::exists(left + "/temp.png"));
    // Still marked, so once nothing is mounted there any more it goes.
    EXPECT_EQ(RemoveAbandonedWorkingFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
}
