// Whatever lies in the user's folders: bad rows are reported, good rows
// convert, nothing is left behind and no source is touched.
#include "CommandLine.h"
#include "FileListModel.h"
#include "PathUtils.h"
#include "Settings.h"
#include "support/Mounts.h"
#include "support/PngBytes.h"
#include "support/TestWindow.h"
#include "support/TiffReader.h"
#include "synthetic.h"

#include <QCryptographicHash>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictavia;

namespace {

// Truncates any existing file, so a row's content is exactly the given bytes. The assert aborts
// only this helper, not the calling test.
void writeFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// A 64 by 48 synthetic photo, small enough to convert quickly, reused by every row that should
// convert.
Bytes goodPng() {
    return pngwrite::encode(synthetic::photo(64, 48));
}

// A file's state as "<mtime seconds>:<mtime nanoseconds>:<SHA-256 hex>". A path that cannot be
// stat'ed gives "missing", so a row that never existed still compares equal after the run.
QByteArray fingerprint(const QString& path) {
    QFile file(path);
    struct stat info;
    if (::stat(NativePath(path).constData(), &info) != 0)
        return "missing";
    QByteArray print = QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + ":" +
                       QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + ":";
    // Only regular files are read. Opening a FIFO for reading would block until a writer appears,
    // so fifo.png and folders are fingerprinted by their time alone.
    if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
        print += QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    return print;
}

} // namespace

class HostileInput : public pictavia::testing::RunTest {
  protected:
    // Every source is created under files.path()/in, and reports name it by this full path.
    QString in(const QString& name) const { return files.path() + "/in/" + name; }
    // A 10 ms timer records the largest gap between its ticks while the click's handling runs. A
    // gap near a second means the event loop was not served for that long.
    void run() {
        QElapsedTimer sinceTick;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        sinceTick.start();
        tick.start(10);
        QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton);
    }
    QString message() const { return lastMessage(); }

    // Kept across runs in one test, so it holds the worst stall of all of them.
    qint64 longestStall = 0;
};

TEST_F(HostileInput, BadRowsAreReportedAndGoodRowsConvert) {
    QDir().mkpath(files.path() + "/in");
    const Bytes good = goodPng();
    struct Row {
        QString name;
        std::function<void(const QString&)> make;
        const char* reason; // nullptr: converts
    };
    const std::vector<Row> rows = {
        {"empty.png", [](const QString& p) { writeFile(p, {}); }, "the file is empty"},
        {"truncated.png",
         [&](const QString& p) {
             writeFile(p, Bytes(good.begin(), good.begin() + good.size() / 2));
         },
         "truncated"},
        {"badcrc.png",
         [&](const QString& p) {
             Bytes b = good;
             // One byte is altered in place, so the file keeps its full length. It is expected to
             // be reported as damaged, not truncated.
             b[b.size() - 13] ^= 0x55;
             writeFile(p, b);
         },
         "damaged"},
        {"photo.png",
         [](const QString& p) {
             writeFile(p, {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0});
         },
         "not a PNG"},
        {"huge.png", [](const QString& p) { writeFile(p, pngHeader(100000, 100000)); },
         "too large"},
        {"bomb.png",
         [&](const QString& p) {
             // 40u << 20 is 41,943,040 zero bytes handed to iccpData.
             writeFile(p, withChunk(good, "iCCP", iccpData(Bytes(40u << 20, 0))));
         },
         "decompression bomb"},
        // A text chunk that would inflate past its bound is skipped; the picture converts.
        {"text-bomb.png",
         [&](const QString& p) { writeFile(p, withChunk(good, "zTXt", textBomb())); }, nullptr},
        {"x.png", [](const QString& p) { QDir().mkpath(p); }, "not a regular file"},
        {"vanished.png", [](const QString&) {}, "does not exist"},
        {"fifo.png", [](const QString& p) { ::mkfifo(NativePath(p).constData(), 0600); },
         "not a regular file"},
        {"with blank.png", [&](const QString& p) { writeFile(p, good); }, nullptr},
        {"quote\"d 'x'.png", [&](const QString& p) { writeFile(p, good); }, nullptr},
        {"-leading.png", [&](const QString& p) { writeFile(p, good); }, nullptr},
        {"new\nline.png", [&](const QString& p) { writeFile(p, good); }, nullptr},
        {"日本語 Übung.png", [&](const QString& p) { writeFile(p, good); }, nullptr},
    };
    // Fingerprints are taken after each file is made, so any later change by the run shows up as a
    // mismatch.
    QMap<QString, QByteArray> before;
    for (const Row& row : rows) {
        row.make(in(row.name));
        window->fileList().AddListEntry(in(row.name));
        before[row.name] = fingerprint(in(row.name));
    }
    window->fileList().AddListEntry("/dev/null"); // a device file, as a drop would add it
    // Root bypasses permission bits, so a mode-0 file only becomes unreadable for other users.
    // Under root the locked row is left out.
    if (::geteuid() != 0) {
        writeFile(in("locked.png"), good);
        ::chmod(NativePath(in("locked.png")).constData(), 0);
        window->fileList().AddListEntry(in("locked.png"));
    }
    run();
    const QString text = message();
    EXPECT_TRUE(text.startsWith("Done.\r\n\r\n")) << text.toStdString();
    // Starts at one for the /dev/null entry, which is reported but is not among the rows.
    int bad = 1;
    for (const Row& row : rows) {
        // The expected result keeps the row's name minus its extension. For example, "with
        // blank.png" becomes <out>/with blank.tif.
        const QString result = out + "/" + StripExtension(row.name) + ".tif";
        if (row.reason) {
            ++bad;
            EXPECT_TRUE(text.contains(in(row.name) + ": ")) << row.name.toStdString();
            EXPECT_TRUE(text.contains(row.reason)) << row.reason;
            EXPECT_FALSE(QFile::exists(result)) << result.toStdString();
        } else {
            EXPECT_TRUE(readTiff(NativePath(result).toStdString()).ok) << result.toStdString();
        }
        // Checked for failing and converting rows alike: the run leaves every source's time and
        // content as they were.
        EXPECT_EQ(fingerprint(in(row.name)), before[row.name])
            << "source touched: " << row.name.toStdString();
    }
    EXPECT_TRUE(text.contains("/dev/null: it is not a regular file"));
    // The summary counts the failures against all list entries, including /dev/null and any locked
    // file.
    EXPECT_TRUE(text.contains(
        QString("%1 of %2 files were not converted:").arg(bad).arg(window->fileList().count())))
        << text.toStdString();
    EXPECT_TRUE(workingFolderGone());
    EXPECT_LT(longestStall, 1000) << "the window stayed responsive";
    EXPECT_FALSE(window->isConverting());
}

// A file whose name is not UTF-8 (an old Latin-1 archive) reaches the list
// with its bytes whichever way it comes in, shows readably, and converts to a
// result whose name carries the same bytes, in both save modes.
TEST_F(HostileInput, NamesThatAreNotUtf8ConvertWithTheirBytes) {
    QDir().mkpath(files.path() + "/in");
    const QByteArray folder = NativePath(files.path()) + "/in";
    // The name is built from raw bytes, with one byte that is not valid UTF-8. Everything after
    // this keeps it as a QByteArray so no text decoding touches it.
    const QByteArray raw = folder + "/lat\xe9in.png";
    const Bytes good = goodPng();
    // POSIX open makes the file under exactly those bytes, bypassing QString conversion.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, good.data(), good.size()), ssize_t(good.size()));
    ::close(fd);

    const std::pair<const char*, std::function<void()>> ways[] = {
        {"scan",
         [&] {
             desktop.folderChoices.enqueue(files.path() + "/in");
             QTest::mouseClick(control<QPushButton>("PushButton3"), Qt::LeftButton);
         }},
        {"drop",
         [&] {
             QMimeData data;
             // Every byte but '/' is percent-encoded, so the URL carries the name's raw byte
             // instead of a decoded character.
             data.setUrls({QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"))});
             QWidget* viewport = control<QTreeView>("ListView1")->viewport();
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                   Qt::NoModifier);
             QApplication::sendEvent(viewport, &enter);
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(viewport, &drop);
             QApplication::processEvents();
         }},
        {"command line",
         [&] {
             // pictavia lat\xe9in.png, started in the folder that holds it.
             char program[] = "pictavia";
             char name[] = "lat\xe9in.png";
             char* argv[] = {program, name, nullptr};
             const QString here = QDir::currentPath();
             // ParseCommandLine resolves the relative name against the current folder, so the test
             // moves there first and moves back right after.
             ASSERT_EQ(::chdir(folder.constData()), 0);
             const CommandLine line =
                 ParseCommandLine(NativeArguments(2, argv), NativeCurrentFolder());
             QDir::setCurrent(here);
             window->addPathsFromCommandLine(line.paths);
             QApplication::processEvents();
         }},
        {"file dialog",
         [&] {
             // Qt's dialog names the file with U+FFFD for the byte it cannot decode.
             desktop.fileChoices.enqueue({QFile::decodeName(raw)});
             QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);
         }},
    };
    // With Option1 the result goes to the output folder; otherwise it goes beside the source, as
    // the expected path on the next line shows.
    for (const char* option : {"Option1", "Option2"}) {
        QTest::mouseClick(control<QRadioButton>(option), Qt::LeftButton);
        const QByteArray result =
            (QString(option) == "Option1" ? NativePath(out) : folder) + "/lat\xe9in.tif";
        for (const auto& [way, add] : ways) {
            SCOPED_TRACE(std::string(way) + ", " + option);
            // The list and messages are cleared for each way, so the count of one and the single
            // "Done." belong to this way alone.
            window->fileList().clearEntries();
            desktop.messages.clear();
            add();
            ASSERT_EQ(window->fileList().count(), 1);
            EXPECT_EQ(NativePath(window->fileList().entryText(1)), raw);
            EXPECT_EQ(window->fileList().index(0, 0).data().toString(),
                      files.path() + "/in/lat" + QChar(0xFFFD) + "in.png")
                << "the list shows the name readably";
            run();
            EXPECT_EQ(message(), "Done.");
            EXPECT_TRUE(readTiff(result.toStdString()).ok);
            // The result is removed so the next way has to write it again, not find the earlier
            // one.
            EXPECT_EQ(::unlink(result.constData()), 0);
            EXPECT_TRUE(workingFolderGone());
        }
    }
}

TEST_F(HostileInput, DestinationFaultsNeverReplaceAGoodResult) {
    QDir().mkpath(files.path() + "/in");
    const Bytes good = goodPng();
    writeFile(in("a.png"), good);
    writeFile(in("dir.png"), good);
    // A folder at a.tif's neighbour path dir.tif blocks that one result, while a.png still
    // converts.
    QDir().mkpath(out + "/dir.tif");
    window->fileList().AddListEntry(in("a.png"));
    window->fileList().AddListEntry(in("dir.png"));
    run();
    EXPECT_TRUE(message().contains(in("dir.png") + ": the result could not be written to " + out +
                                   "/dir.tif"));
    EXPECT_TRUE(QFileInfo(out + "/dir.tif").isDir());
    EXPECT_TRUE(QFile::exists(out + "/a.tif"));

    // The output folder removed during the run: every row after it fails, reported.
    desktop.messages.clear();
    // The zero-delay shot fires once the run lets the event loop turn, so the output folder
    // vanishes during the run.
    QTimer::singleShot(0, [&] { QDir(out).removeRecursively(); });
    run();
    EXPECT_TRUE(message().contains("2 of 2 files were not converted:")) << message().toStdString();
    EXPECT_TRUE(workingFolderGone());
}

TEST_F(HostileInput, FullDiskKeepsTheEarlierResult) {
    const QString small = files.path() + "/small";
    // A 96k tmpfs (98,304 bytes) gives a real full-disk error. Where mounting is not allowed, the
    // test is skipped.
    testsupport::SmallTmpfs disk(NativePath(small).toStdString(), "96k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    QDir().mkpath(files.path() + "/in");
    writeFile(in("big.png"), pngwrite::encode(synthetic::photo(400, 300)));
    // A marker result already in place; after the failed run it must still hold these exact bytes.
    const Bytes earlier = {'I', 'I', 42, 0, 'g', 'o', 'o', 'd'};
    writeFile(small + "/big.tif", earlier);
    window->fileList().AddListEntry(in("big.png"));
    control<QLineEdit>("Text2")->setText(small + "/");
    run(); // uncompressed: 360 KB do not fit
    QFile kept(small + "/big.tif");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray keptBytes = kept.readAll();
    kept.close();
    // Listed before unmounting, and hidden files included, so any partial or temporary file the
    // run left would show up.
    const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(disk.unmount());
    EXPECT_EQ(keptBytes,
              QByteArray(reinterpret_cast<const char*>(earlier.data()), int(earlier.size())));
    EXPECT_EQ(left, QStringList{"big.tif"});
    EXPECT_TRUE(message().contains(in("big.png") + ": the result could not be written to"))
        << message().toStdString();
}

class StartUpFaults : public pictavia::testing::WindowTest {};

TEST_F(StartUpFaults, BrokenStoresStillStartAUsableWindow) {
    const QByteArray stores[] = {
        QByteArray("\x00\xff\xfe garbage \x01\x02[Pictavia\nCombo1", 31),
        "[Pictavia]\nCombo1=\"\nText2=@Invalid()\nOption1=@ByteArray(zz)\n",
    };
    for (const QByteArray& store : stores) {
        desktop.messages.clear();
        writeStoreFile(store);
        loadWindow();
        EXPECT_EQ(window->windowTitle(), "Pictavia");
        // PushButton7 answering with its "Questions?" message shows the window reacts to input
        // after a bad store.
        QTest::mouseClick(control<QPushButton>("PushButton7"), Qt::LeftButton);
        EXPECT_TRUE(desktop.messages.last().text.startsWith("Questions?"));
    }
    // The store's file is a folder: nothing can be read or kept, all still
    // works, and the user is told why nothing is kept.
    QFile::remove(settingsFile());
    // A folder now sits at the settings file's path, so the store can be neither read nor
    // replaced.
    QDir().mkpath(settingsFile());
    desktop.messages.clear();
    loadWindow();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages.first().text.startsWith("The settings file " + settingsFile() +
                                                         " is a folder, not a regular file"))
        << desktop.messages.first().text.toStdString();
    // With nothing read, the output path falls back to the desktop path.
    EXPECT_EQ(control<QLineEdit>("Text2")->text(), GetDesktopPath());
    control<QLineEdit>("Text2")->setText("/elsewhere/");
    // Editing a setting afterwards still leaves the folder in place.
    EXPECT_TRUE(QFileInfo(settingsFile()).isDir());
}
