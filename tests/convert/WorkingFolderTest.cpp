// The run's private folder: where it goes, and that nothing of it outlives
// the run however the program ends.
#include "WorkingFolder.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

using namespace pictavia;

namespace {

class WorkingFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp.path()));
    }
    void TearDown() override { qputenv("TEMP", oldTemp); }
    QStringList entries() const {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Runs one of the disabled tests below in a process of its own, which
    // writes its working folder's path to a file; returns that path.
    QString folderOfChild(const char* test, QProcess& child) {
        const QString pathFile = temp.path() + "/../" + QFileInfo(temp.path()).fileName() + ".path";
        QFile::remove(pathFile);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WORKING_FOLDER_PATH_FILE", pathFile);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("--gtest_filter=WorkingFolderChild.") + test, "--gtest_also_run_disabled_tests"});
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(pathFile) && timer.elapsed() < 10000)
            QThread::msleep(10);
        QThread::msleep(50); // the path is written whole
        QFile file(pathFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString path = QString::fromUtf8(file.readAll());
        file.remove();
        return path;
    }

    QTemporaryDir temp;
    QByteArray oldTemp;
};

} // namespace

TEST_F(WorkingFolderTest, PrivateFolderInTempRemovedAtTheEnd) {
    QString path;
    {
        WorkingFolder work;
        ASSERT_TRUE(work.isValid()) << work.errorString().toStdString();
        path = work.path();
        EXPECT_EQ(work.base(), temp.path());
        EXPECT_TRUE(path.startsWith(temp.path() + "/pictavia-")) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).fileName().size(), 15);
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        QFile file(work.file("temp.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A live run's folder is never taken for an abandoned one.
        EXPECT_EQ(RemoveAbandonedWorkingFolders(), 0);
        EXPECT_TRUE(QFile::exists(work.file("temp.png")));
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(WorkingFolderTest, AnExitThatSkipsTheRunStillRemovesIt) {
    QProcess child;
    const QString path = folderOfChild("DISABLED_ExitsWithoutUnwinding", child);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

TEST_F(WorkingFolderTest, WhatAKilledRunLeftIsRemovedAtTheNextStartOnly) {
    QProcess killed, alive;
    const QString left = folderOfChild("DISABLED_WaitsToBeKilled", killed);
    ASSERT_FALSE(left.isEmpty());
    ::kill(pid_t(killed.processId()), SIGKILL);
    killed.waitForFinished();
    ASSERT_TRUE(QFile::exists(left + "/temp.png")) << "SIGKILL leaves the folder";
    const QString live = folderOfChild("DISABLED_WaitsToBeKilled", alive);
    ASSERT_FALSE(live.isEmpty());
    // Another user's folder, or anything else, is none of its business.
    QDir().mkpath(temp.path() + "/pictavia-other");
    EXPECT_EQ(::chown(QFile::encodeName(temp.path() + "/pictavia-other").constData(), 65534, 65534), 0);
    QDir().mkpath(temp.path() + "/keep-me");

    EXPECT_GE(RemoveAbandonedWorkingFolders(), 1);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(live + "/temp.png")) << "a live run holds its folder";
    EXPECT_TRUE(QFile::exists(temp.path() + "/keep-me"));
    if (::getuid() != 65534) {
        EXPECT_TRUE(QFile::exists(temp.path() + "/pictavia-other"));
    }
    ::kill(pid_t(alive.processId()), SIGKILL);
    alive.waitForFinished();
}

// Run in processes of their own by the tests above.
TEST(WorkingFolderChild, DISABLED_ExitsWithoutUnwinding) {
    WorkingFolder work;
    QFile file(qEnvironmentVariable("WORKING_FOLDER_PATH_FILE"));
    if (work.isValid() && file.open(QIODevice::WriteOnly))
        file.write(work.path().toUtf8());
    file.close();
    std::exit(1); // as Qt does when the display goes away
}

TEST(WorkingFolderChild, DISABLED_WaitsToBeKilled) {
    WorkingFolder work;
    QFile(work.file("temp.png")).open(QIODevice::WriteOnly);
    QFile file(qEnvironmentVariable("WORKING_FOLDER_PATH_FILE"));
    if (work.isValid() && file.open(QIODevice::WriteOnly))
        file.write(work.path().toUtf8());
    file.close();
    QThread::sleep(60);
}
