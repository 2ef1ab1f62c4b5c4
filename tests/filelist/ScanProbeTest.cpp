// The folder scan where it needs another user (root may examine anything)
// or a mount of its own: the real scan runs in scanprobe.
#include "support/QtPrinters.h"
#include "support/TouchFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using pictavia::testing::TouchFile;

struct Scan {
    int exitCode = -1;
    QStringList rows;
    QString errors;
};

// Runs command (its last argument the scanned folder's probe call) and
// reads the rows it printed.
Scan run(const QString& program, const QStringList& arguments, const QString& configHome) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", configHome);
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    Scan scan;
    if (!probe.waitForFinished(60000))
        return scan;
    scan.exitCode = probe.exitCode();
    scan.rows =
        QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    scan.errors = QString::fromLocal8Bit(probe.readAllStandardError());
    return scan;
}

class ScanProbe : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        root = scratch.path() + "/tree";
        config = scratch.path() + "/config";
        QDir().mkpath(config);
        // Others may enter the scratch folder, as the unprivileged scan must.
        ::chmod(QFile::encodeName(scratch.path()).constData(), 0755);
        ::chmod(QFile::encodeName(config).constData(), 0777);
    }
    QTemporaryDir scratch;
    QString root, config;
};

} // namespace

Scan asNobody(const QString& folder, const QString& config) {
    return run("setpriv",
               {"--reuid=nobody", "--regid=nogroup", "--clear-groups", SCANPROBE, folder}, config);
}

TEST_F(ScanProbe, UnreadableFolderIsSkippedSilently) {
    TouchFile(root + "/open/a.png");
    TouchFile(root + "/closed/b.png");
    TouchFile(root + "/z.png");
    for (const QString& folder : {root, root + "/open"})
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(root + "/closed").constData(), 0700);
    const Scan scan = asNobody(root, config);
    ASSERT_EQ(scan.exitCode, 0) << scan.errors.toStdString();
    EXPECT_EQ(scan.rows, QStringList({root + "/z.png", root + "/open/a.png"}));
    EXPECT_EQ(scan.errors, "") << "no message";
}

TEST_F(ScanProbe, AFileThatCannotBeExaminedIsNotAdded) {
    TouchFile(root + "/open/a.png");
    TouchFile(root + "/listonly/b.png");
    // Others may list "listonly" but not search it: its names show, its
    // files cannot be examined.
    for (const QString& folder : {root, root + "/open"})
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(root + "/listonly").constData(), 0744);
    const Scan scan = asNobody(root, config);
    ASSERT_EQ(scan.exitCode, 0) << scan.errors.toStdString();
    EXPECT_EQ(scan.rows, QStringList{root + "/open/a.png"});
}

TEST_F(ScanProbe, AFolderReachedTwiceIsListedOnce) {
    TouchFile(root + "/a/x.png");
    QDir().mkpath(root + "/b/m");
    // The bind mount lives in a mount namespace of the probe's own; without
    // root, a user namespace grants it.
    QStringList unshare = {"-m"};
    if (::geteuid() != 0)
        unshare = {"-r", "-m"};
    const Scan scan =
        run("unshare",
            unshare + QStringList{"sh", "-c", "mount --bind \"$1\" \"$2\" && exec \"$3\" \"$4\"",
                                  "sh", root + "/a", root + "/b/m", SCANPROBE, root},
            config);
    ASSERT_EQ(scan.exitCode, 0) << scan.errors.toStdString();
    EXPECT_EQ(scan.rows, QStringList{root + "/a/x.png"});
}
