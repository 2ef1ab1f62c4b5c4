// The conversion run without a window: the engine over plain inputs, the
// real embedded converter, real files.
#include "ConversionRun.h"
#include "ConverterCommand.h"
#include "ErrorReport.h"
#include "PathUtils.h"
#include "Progress.h"
#include "RunLedger.h"
#include "RunReport.h"
#include "Shell32.h"
#include "support/Environment.h"
#include "support/FakeDesktop.h"
#include "support/Mounts.h"
#include "support/RecordingProgress.h"
#include "support/SettingsFixture.h"
#include "support/TiffReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <tiffio.h>
#include <unistd.h>

using namespace pictavia;

namespace {

QString samplePath(const char* name) {
    return pictavia::testing::BuiltProgramFolder() + "/Samples/" + name;
}

// The inputs and the view of a run, as plain values a test can change at
// any moment, also while the run goes on.
struct PlainWindow : RunInputs, RunView {
    int rowCount() const override { return int(rows.size()); }
    QString rowText(int position) const override { return rows.at(position - 1); }
    // Rows are taken in order; the tests here add rows only at the end.
    void forgetTakenRows() override { taken = 0; }
    int takeNextRow() override {
        if (taken == rows.size())
            return 0;
        if (onTake)
            onTake(int(taken + 1));
        return int(++taken);
    }
    int compressionIndex() const override { return compression; }
    bool saveToFolder() const override { return toFolder; }
    bool saveBesideSource() const override { return besideSource; }
    QString outputFolder() const override { return folder; }
    void setMousePointer(int pointer) override { pointers << pointer; }
    Progress& progress() override { return bar; }

    QStringList rows;
    qsizetype taken = 0;
    int compression = 2;
    bool toFolder = true, besideSource = false;
    QString folder;
    QList<int> pointers;
    pictavia::testing::RecordingProgress bar;
    std::function<void(int)> onTake; // runs as the run takes row n, before it reads it
};

class Engine : public pictavia::testing::SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_TRUE(temp.isValid() && files.isValid());
        out = files.path() + "/out";
        QDir().mkpath(out);
        view.folder = out + "/";
    }
    QString copyIn(const char* sample, const QString& as) {
        const QString path = files.path() + "/" + as;
        QDir().mkpath(GetFolderPart(path));
        QFile::copy(samplePath(sample), path);
        return path;
    }
    void run() {
        Guard guard(desktop, nullptr, "in test ");
        engine.run(guard);
    }
    QString lastMessage() const {
        return desktop.messages.isEmpty() ? QString() : desktop.messages.last().text;
    }
    TiffImage result(const QString& path) const {
        return readTiff(QFile::encodeName(path).toStdString());
    }

    pictavia::testing::TempFolder temp;
    QTemporaryDir files;
    QString out;
    pictavia::testing::FakeDesktop desktop;
    PlainWindow view;
    ConversionRun engine{desktop, nullptr, view, view};
};

} // namespace

TEST_F(Engine, ConvertsRealFilesWithoutAWindow) {
    view.rows << copyIn("harbour-evening.png", "in/harbour-evening.png")
              << copyIn("line-art-300dpi.png", "in/line-art.png");
    run();
    EXPECT_EQ(lastMessage(), "Done.");
    // "Done." alone is the plain message it always was.
    EXPECT_EQ(desktop.messages.last().icon, MessageIcon::None);
    EXPECT_EQ(desktop.messages.last().details, "");
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              QStringList({"harbour-evening.tif", "line-art.tif"}));
    EXPECT_EQ(result(out + "/harbour-evening.tif").compression, COMPRESSION_LZW);
    EXPECT_EQ(view.pointers.first(), Hourglass);
    EXPECT_EQ(view.pointers.last(), DefaultPointer);
    EXPECT_TRUE(view.bar.texts.contains("Processing: line-art.png"));
    EXPECT_EQ(view.bar.values, QList<double>({50, 100, 0}));
    EXPECT_EQ(view.bar.text(), "Progress Bar");
    EXPECT_FALSE(engine.IsConverting());
    EXPECT_TRUE(temp.isEmpty()) << "the working folder is removed";
}

TEST_F(Engine, APowerCutAfterDoneKeepsEveryResult) {
    testsupport::LoopDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    view.folder = QFile::decodeName(QByteArray::fromStdString(disk.root()));
    view.rows << copyIn("harbour-evening.png", "a.png") << copyIn("grey-ramp.png", "b.png")
              << copyIn("line-art-300dpi.png", "c.png");
    run();
    ASSERT_EQ(lastMessage(), "Done.");
    // The power goes the moment "Done." is shown.
    for (const std::string name : {"a.tif", "b.tif", "c.tif"}) {
        SCOPED_TRACE(name);
        const auto kept = disk.afterPowerCut(name);
        ASSERT_TRUE(kept.has_value()) << "the result is gone";
        EXPECT_EQ(kept, testsupport::readWholeFile(disk.root() + "/" + name));
    }
}

TEST_F(Engine, ReadsTheChoicesAfreshForEveryRow) {
    view.rows << copyIn("grey-ramp.png", "a.png") << copyIn("grey-ramp.png", "b.png")
              << copyIn("grey-ramp.png", "c.png");
    // Several rows convert at once, so the choices are read as each row is
    // taken: the user picks G4 just before the run takes b, then the other
    // option just before it takes c.
    view.onTake = [&](int row) {
        if (row == 2)
            view.compression = 7;
        if (row == 3) {
            view.toFolder = false;
            view.besideSource = true;
        }
    };
    run();
    EXPECT_EQ(lastMessage(), "Done.");
    EXPECT_EQ(result(out + "/a.tif").compression, COMPRESSION_LZW);
    EXPECT_EQ(result(out + "/b.tif").compression, COMPRESSION_CCITTFAX4);
    EXPECT_FALSE(QFile::exists(out + "/c.tif"));
    EXPECT_EQ(result(files.path() + "/c.tif").compression, COMPRESSION_CCITTFAX4);
}

TEST_F(Engine, EarlyExitsAndFailuresAreReported) {
    run();
    EXPECT_EQ(lastMessage(), "No files added.");
    view.rows << files.path() + "/missing.png";
    view.folder = files.path() + "/nowhere/";
    run();
    EXPECT_EQ(lastMessage(), "Folder does not exist. Please select another folder.");
    view.folder = out;
    run();
    EXPECT_EQ(lastMessage(), "Done.\r\n\r\n1 of 1 files were not converted:\r\n" + files.path() +
                                 "/missing.png: the file does not exist");
    EXPECT_FALSE(engine.IsConverting());
}
TEST(ConverterCommand, ArgumentsForEveryCompression) {
    const QStringList plain = {"/w/temp.png"};
    const QStringList halftone = {"-binary", "halft45", "/w/temp.png"};
    const std::pair<int, QStringList> cases[] = {
        {0, plain},    {1, plain},    {2, plain},    {3, plain}, {4, plain},
        {5, halftone}, {6, halftone}, {7, halftone}, {8, plain},
    };
    for (const auto& [c, tail] : cases) {
        const ConverterCommand command = MakeConverterCommand("/w/nconvert.exe", c, "/w/temp.png");
        EXPECT_EQ(command.program, "/w/nconvert.exe");
        EXPECT_EQ(command.arguments, QStringList({"-out", "tiff", "-c", QString::number(c)}) + tail)
            << c;
    }
    EXPECT_EQ(MakeConverterCommand("/T/nconvert.exe", 2, "/T/temp.png").displayText(),
              "\"/T/nconvert.exe\" -out tiff  -c 2 \"/T/temp.png\"");
    EXPECT_EQ(MakeConverterCommand("/T/nconvert.exe", 7, "/T/temp.png").displayText(),
              "\"/T/nconvert.exe\" -out tiff  -c 7  -binary halft45 \"/T/temp.png\"");
}

// A converter that shares the cores with others is told its share.
TEST(ConverterCommand, AShareOfTheCoresGoesBeforeTheInput) {
    const ConverterCommand plain = MakeConverterCommand("/w/nconvert.exe", 2, "/w/temp-3.png", 1);
    EXPECT_EQ(plain.arguments,
              QStringList({"-out", "tiff", "-c", "2", "-j", "1", "/w/temp-3.png"}));
    EXPECT_EQ(plain.displayText(), "\"/w/nconvert.exe\" -out tiff  -c 2 -j 1 \"/w/temp-3.png\"");
    const ConverterCommand fax = MakeConverterCommand("/w/nconvert.exe", 6, "/w/temp-4.png", 4);
    EXPECT_EQ(fax.arguments, QStringList({"-out", "tiff", "-c", "6", "-binary", "halft45", "-j",
                                          "4", "/w/temp-4.png"}));
    EXPECT_EQ(fax.displayText(),
              "\"/w/nconvert.exe\" -out tiff  -c 6  -binary halft45 -j 4 \"/w/temp-4.png\"");
}

// A result that could not be put in place is known only after later rows
// were reported: it is listed in its row's place all the same.
TEST(RunReport, FailuresAreListedInTheOrderOfTheirRows) {
    RunReport report;
    report.failed("/b.png", "x", 2);
    report.failed("/d.png", "x", 4);
    report.failed("/a.png", "late", 1);
    report.failed("/c.png", "late", 3);
    report.failed("/e.png", "x", 5);
    EXPECT_EQ(report.details(),
              "/a.png: late\r\n/b.png: x\r\n/c.png: late\r\n/d.png: x\r\n/e.png: x");
    EXPECT_TRUE(report.message(5).startsWith("Done.\r\n\r\n5 of 5 files were not converted:\r\n"
                                             "/a.png: late\r\n/b.png: x"));
}

TEST(RunReport, MessageListsAtMostTwenty) {
    RunReport none;
    EXPECT_EQ(none.message(3), "Done.");
    RunReport some;
    some.failed("/a.png", "the file does not exist");
    EXPECT_EQ(some.message(2),
              "Done.\r\n\r\n1 of 2 files were not converted:\r\n/a.png: the file does not exist");
    RunReport many;
    for (int i = 0; i < 25; ++i)
        many.failed(QString("/f%1.png").arg(i), "x");
    const QString text = many.message(30);
    EXPECT_TRUE(text.contains("25 of 30 files were not converted:"));
    EXPECT_TRUE(text.contains("/f19.png: x"));
    EXPECT_FALSE(text.contains("/f20.png"));
    EXPECT_TRUE(text.endsWith("\r\nand 5 more"));
    // The details hold every file with its reason, the first twenty too.
    EXPECT_EQ(none.details(), "");
    EXPECT_EQ(some.details(), "/a.png: the file does not exist");
    QStringList all;
    for (int i = 0; i < 25; ++i)
        all << QString("/f%1.png: x").arg(i);
    EXPECT_EQ(many.details(), all.join("\r\n"));
    EXPECT_EQ(
        ConverterCause({"png2tiff: /w/temp.png: the file is truncated\n", 0}, 1, "/w/temp.png"),
        "the file is truncated");
    EXPECT_EQ(ConverterCause({"", 0}, 139, "/w/temp.png"), "the converter failed (exit code 139)");
    EXPECT_EQ(ConverterCause({"", 9}, -1, "/w/temp.png"),
              "the converter was stopped by signal 9 (Killed)");
}

TEST(RunLedger, ARowIsSkippedOnlyWhenItRepeatsTheSameResultFromTheSameFile) {
    QTemporaryDir dir;
    const QString d = dir.path();
    QDir().mkpath(d + "/out");
    for (const char* name : {"x.png", "x.PNG", "y.png", "photo.tif", "src.png"})
        QFile(d + "/" + name).open(QIODevice::WriteOnly);
    const auto native = [&](const QString& name) { return NativePath(d + "/" + name); };
    ASSERT_EQ(::symlink("x.png", native("link.png").constData()), 0);
    ASSERT_EQ(::link(native("x.png").constData(), native("hard.png").constData()), 0);
    ASSERT_EQ(::link(native("src.png").constData(), native("src.tif").constData()), 0);
    ASSERT_EQ(::symlink("x.tif", native("out/alias.tif").constData()), 0);

    using V = RunLedger::Verdict;
    struct Row {
        const char* source;
        const char* destination; // "" for none
        V verdict;
        const char* earlier = ""; // the source named for ResultTaken
    };
    const Row rows[] = {
        {"x.png", "out/x.tif", V::Convert},
        {"x.png", "out/x.tif", V::SameSource},
        {"./x.png", "out//x.tif", V::SameSource}, // another spelling of both
        {"x.png", "out/../out/x.tif", V::SameSource},
        {"link.png", "out/link.tif", V::Convert}, // a link under its own name
        {"hard.png", "out/hard.tif", V::Convert},
        {"link.png", "out/link.tif", V::SameSource},
        {"x.png", "x.tif", V::Convert}, // the same file, another result
        {"x.PNG", "out/x.tif", V::ResultTaken, "x.png"},
        {"x.PNG", "out/x.tif", V::SameSource}, // reported once
        {"y.png", "out/./x.tif", V::ResultTaken, "x.png"},
        {"y.png", "out/alias.tif", V::ResultTaken, "x.png"}, // the written file by another name
        {"photo.tif", "photo.tif", V::ReplacesSource},
        {"photo.tif", "photo.tif", V::SameSource},
        {"src.png", "src.tif", V::ReplacesSource}, // a hard link of the source
        {"gone.png", "out/gone.tif", V::Convert},  // cannot be examined: told by name
        {"gone.png", "out/gone.tif", V::SameSource},
        {"./gone.png", "out/gone.tif", V::Convert},
        {"y.png", "", V::Convert},
        {"y.png", "", V::SameSource},
        {"y.png", "out/y.tif", V::Convert},
    };
    RunLedger ledger;
    for (const Row& row : rows) {
        const QString source = d + "/" + row.source;
        const QString destination = *row.destination ? d + "/" + row.destination : QString();
        QString earlier;
        EXPECT_EQ(ledger.check(source, destination, &earlier), row.verdict)
            << row.source << " -> " << row.destination;
        if (row.verdict == V::ResultTaken) {
            EXPECT_EQ(earlier, d + "/" + row.earlier) << row.source << " -> " << row.destination;
        }
        if (row.verdict == V::Convert && !destination.isEmpty() && QFile::exists(source)) {
            QFile(destination).open(QIODevice::WriteOnly); // the result, written
            ledger.resultWritten(destination, source);
        }
    }
}

// The ledger's work grows with the rows, not with their square: every check
// is a few hash look-ups, whatever it has seen before.
TEST(RunLedger, EachRowCostsAFewComparisons) {
    constexpr int kRows = 100000;
    RunLedger ledger;
    const QString gone = "/nonexistent-pictavia-folder/";
    int converts = 0, repeats = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kRows; ++i) {
            const QString name = QString("image-%1").arg(i);
            const RunLedger::Verdict verdict =
                ledger.check(gone + name + ".png", gone + "out/" + name + ".tif", nullptr);
            converts += verdict == RunLedger::Verdict::Convert;
            repeats += verdict == RunLedger::Verdict::SameSource;
        }
    }
    EXPECT_EQ(converts, kRows);
    EXPECT_EQ(repeats, kRows);
    // A look-up compares with the few keys that share its hash bucket: a
    // handful per row (comparing with every earlier row would be 10^10).
    EXPECT_LE(ledger.keyComparisons(), std::size_t(3 * 2 * kRows));
}

// 100 000 rows of files that are gone: every row is reported, and the run
// ends (it took minutes when each row was compared with all before it).
TEST_F(Engine, AHundredThousandVanishedRowsAreEachReportedOnce) {
    constexpr int kRows = 100000;
    for (int i = 0; i < kRows; ++i)
        view.rows << QString("%1/gone/image-%2.png").arg(files.path()).arg(i);
    run();
    const QString text = lastMessage();
    EXPECT_TRUE(text.startsWith("Done.\r\n\r\n100000 of 100000 files were not converted:\r\n" +
                                files.path() + "/gone/image-0.png: the file does not exist"))
        << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith("\r\nand 99980 more")) << text.right(100).toStdString();
    // Not one of them is left out of the details, which the warning icon heads.
    const pictavia::testing::ShownMessage& shown = desktop.messages.last();
    EXPECT_EQ(shown.icon, MessageIcon::Warning);
    const QStringList details = shown.details.split("\r\n");
    ASSERT_EQ(details.size(), kRows);
    for (int i : {0, 19, 20, 54321, kRows - 1})
        EXPECT_EQ(
            details[i],
            QString("%1/gone/image-%2.png: the file does not exist").arg(files.path()).arg(i));
    EXPECT_EQ(view.bar.texts.count(), kRows + 1);
    EXPECT_FALSE(engine.IsConverting());
}

TEST_F(Engine, NoWorkingFolderStopsTheRunBeforeTheFirstRow) {
    view.rows << copyIn("grey-ramp.png", "a.png");
    QFile blocker(files.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A temporary folder below a plain file cannot be made, even by root.
    temp.environment.unset("TEMP");
    temp.environment.set("TMPDIR", files.path() + "/file/tmp");
    run();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(
        lastMessage().startsWith("Cannot make a working folder in " + files.path() + "/file/tmp: "))
        << lastMessage().toStdString();
    EXPECT_EQ(view.pointers.last(), DefaultPointer);
    EXPECT_TRUE(view.bar.texts.isEmpty()) << "no row was started";
    EXPECT_FALSE(QFile::exists("/nconvert.exe"));
    EXPECT_FALSE(QFile::exists("/temp.png"));
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(engine.IsConverting());
}

TEST_F(Engine, TempNamingAMissingFolderStopsTheRunAndSaysSo) {
    view.rows << copyIn("grey-ramp.png", "a.png");
    // Not quietly replaced by the system's temporary folder.
    const QString systemTemp = files.path() + "/tmp";
    QDir().mkpath(systemTemp);
    temp.environment.set("TMPDIR", systemTemp);
    const QString missing = temp.path() + "/gone";
    temp.environment.set("TEMP", missing);
    run();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(lastMessage(), "Cannot make a working folder in " + missing + ": it does not exist");
    EXPECT_TRUE(view.bar.texts.isEmpty()) << "no row was started";
    EXPECT_TRUE(QDir(systemTemp).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(engine.IsConverting());
}
