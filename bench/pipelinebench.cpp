// A conversion run through the real window, timed, with the longest stall of
// the event loop seen by a 10 ms timer.
// Usage: pipelinebench <folder of PNGs> <output folder> <compression>
#include "FileListModel.h"
#include "Form1.h"
#include "support/ScriptedDesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: pipelinebench <folder> <output folder> <compression>\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]), out = QFile::decodeName(argv[2]);
    ScriptedDesktop desktop;
    pictavia::Form1 window(desktop, QCoreApplication::applicationDirPath());
    window.Form_Load();
    QStringList rows;
    for (const QString& name : QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name))
        rows << folder + "/" + name;
    window.fileList().AddListEntries(rows);
    window.findChild<QLineEdit*>("Text2")->setText(out + "/");
    window.findChild<QComboBox*>("Combo1")->setCurrentIndex(QString(argv[3]).toInt());

    // sinceTick measures the gap between timer ticks; a late tick means the event loop was held
    // for that long.
    QElapsedTimer sinceTick, run;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.elapsed());
        sinceTick.restart();
    });
    tick.start(10);
    sinceTick.start();
    run.start();
    // click() returns only when the run has ended, so the timer ticks only when the run lets
    // events through.
    window.findChild<QPushButton*>("PushButton2")->click();
    const double seconds = run.nsecsElapsed() / 1e9;
    // The gap from the last tick to the run's end counts as well.
    longest = std::max(longest, sinceTick.elapsed());
    // Prints the run's seconds, then its longest stall in milliseconds.
    std::printf("%.3f %lld\n", seconds, static_cast<long long>(longest));
    return 0;
}
