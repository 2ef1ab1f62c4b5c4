#include "CommandLine.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "Form1.h"
#include "QtDesktop.h"
#include "WorkingFolder.h"

#include <QApplication>

#include <cstdio>

namespace {

int printAndExit(const QString& text, FILE* to, int status) {
    std::fputs(text.toLocal8Bit().constData(), to);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    using pictavia::ParseCommandLine;
    // The command line is read before the application object exists, which
    // needs a display: --help, --version and a wrong command line need none.
    const pictavia::CommandLine early =
        ParseCommandLine(pictavia::WithoutQtOptions(pictavia::NativeArguments(argc, argv)),
                         pictavia::NativeCurrentFolder());
    if (!early.error.isEmpty())
        return printAndExit(
            QStringLiteral("pictavia: %1\nTry 'pictavia --help'.\n").arg(early.error), stderr, 2);
    if (early.help || early.version)
        return printAndExit(early.help ? pictavia::HelpText() : pictavia::VersionText(), stdout, 0);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictavia"));
    // The desktop entry's name: the app id a Wayland compositor knows the
    // window by, so that it shows the entry's name and icon for it.
    QGuiApplication::setDesktopFileName(QStringLiteral("pictavia"));
    // The application object has taken its own options out of argv.
    const pictavia::CommandLine line =
        ParseCommandLine(pictavia::NativeArguments(argc, argv), pictavia::NativeCurrentFolder());
    if (!line.error.isEmpty())
        return printAndExit(
            QStringLiteral("pictavia: %1\nTry 'pictavia --help'.\n").arg(line.error), stderr, 2);
    // What runs killed outright left behind.
    pictavia::RemoveAbandonedWorkingFolders();
    pictavia::QtDesktop desktop;
    pictavia::Form1 window(desktop, QCoreApplication::applicationDirPath());
    window.closeOnTerminationSignals();
    pictavia::CatchAll([&] { window.Form_Load(); });
    if (pictavia::IsClosing())
        return 0;
    window.show();
    window.addPathsFromCommandLine(line.paths);
    return QApplication::exec();
}
