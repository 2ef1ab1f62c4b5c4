// The program's command line: pictavia [--help | --version | [--] PATH...].
// Read before the application object exists, so that --help and --version
// work without a display.
#pragma once

#include <QString>
#include <QStringList>

namespace pictavia {

struct CommandLine {
    bool help = false;
    bool version = false;
    QString error;     // a wrong command line, when not empty
    QStringList paths; // made absolute against the current folder
};

// Reads the arguments after the program's name. Qt's own options (-platform,
// -style, ...) are taken out by the application object before this sees them,
// or, before that object exists, by WithoutQtOptions.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder);
// The arguments without Qt's own options and their values, as the
// application object leaves them (it takes them wherever they stand, with one
// dash or two). So the command line is read, and a wrong one refused, before
// the application object exists: that object needs a display.
QStringList WithoutQtOptions(const QStringList& arguments);
// The arguments after the program's name (argv as the application object
// left it), and the current folder, each keeping its bytes where it is not
// valid UTF-8 (PathFromNative): Qt's own arguments() and currentPath() lose them.
QStringList NativeArguments(int argc, char** argv);
QString NativeCurrentFolder();

QString HelpText();
QString VersionText();

} // namespace pictavia
