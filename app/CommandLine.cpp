#include "CommandLine.h"

#include "MainModule.h"
#include "PathUtils.h"

#include <QDir>

#include <climits>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace pictavia {

CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder) {
    CommandLine line;
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.help = true;
        } else if (options && argument == QLatin1String("--version")) {
            line.version = true;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            line.error = QStringLiteral("unknown option '%1'").arg(argument);
            return line;
        } else if (!argument.isEmpty()) {
            // A relative name would otherwise send its result to "/".
            line.paths << QDir::cleanPath(argument.startsWith(QLatin1Char('/'))
                                              ? argument
                                              : currentFolder + QLatin1Char('/') + argument);
        }
    }
    return line;
}

QStringList NativeArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << PathFromNative(QByteArray(argv[i]));
    return arguments;
}

QString NativeCurrentFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (::getcwd(buffer.data(), buffer.size()))
        return PathFromNative(QByteArray(buffer.data()));
    return QDir::currentPath();
}

bool AsksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: pictavia [PATH...]\n"
        "\n"
        "Converts batches of PNG images into TIFF files. Opens the window with the\n"
        "given files in the list, as if they had been dropped on it: a file as it is,\n"
        "a folder with every file in it and in the folders below it.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "      --         the arguments after it are paths, even if they begin with \"-\"\n"
        "\n"
        "Each file is converted by png2tiff (see png2tiff --help). The choices of the\n"
        "window are kept in ~/.config/Quillmere/Quillmere.conf.\n");
}

QString VersionText() {
    return QLatin1String(kProductName) + QLatin1Char(' ') + QLatin1String(PICTAVIA_VERSION) +
           QLatin1Char('\n');
}

} // namespace pictavia
