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
// -style, ...) are taken out by the application object before this sees them.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder);
// Whether the arguments ask for --help or --version (before any "--").
bool AsksForHelpOrVersion(int argc, char** argv);

QString HelpText();
QString VersionText();

} // namespace pictavia
