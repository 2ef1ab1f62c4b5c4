/*
 * Turns the raw process arguments into a CommandLine. NativeArguments and NativeCurrentFolder read
 * argv and the working folder byte for byte, and WithoutQtOptions drops Qt's own options while no
 * application object has yet taken them out. ParseCommandLine then sorts what is left into the
 * help and version flags, absolute paths, or an error. HelpText and VersionText give the text
 * printed for --help and --version. The functions keep no changing state, so they can run before
 * or after the application object exists.
 */
#include "CommandLine.h"

#include "MainModule.h"
#include "PathUtils.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <unistd.h>
#include <vector>

namespace pictavia {

// Options are read only until a "--": after it every argument, even "--help", is a path. Help and
// version may both be set. Empty arguments are skipped, and a relative path is joined to the
// current folder and cleaned: "../b.png" in "/home/u/in" becomes "/home/u/b.png".
CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder) {
    CommandLine line;
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.help = true;
        } else if (options && argument == QLatin1String("--version")) {
            line.version = true;
        } else if (options && argument.startsWith(QLatin1Char('-')) &&
                   argument != QLatin1String("-")) {
            // The first unknown option, such as "-x" or "--verbose", ends the reading at once. The
            // flags and paths gathered before it stay in the result beside the error. A lone "-"
            // is no option and falls through to the paths.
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
    // Starts at 1 to skip the program's name.
    for (int i = 1; i < argc; ++i)
        arguments << PathFromNative(QByteArray(argv[i]));
    return arguments;
}

QString NativeCurrentFolder() {
    // One byte beyond PATH_MAX leaves room for the terminator. getcwd returns null when it fails
    // or the folder does not fit, and Qt's answer is used then.
    std::vector<char> buffer(PATH_MAX + 1);
    if (::getcwd(buffer.data(), buffer.size()))
        return PathFromNative(QByteArray(buffer.data()));
    return QDir::currentPath();
}

QStringList WithoutQtOptions(const QStringList& arguments) {
    // Those of the application object, of its widgets and of the platform
    // plugins (xcb's among them, the fallback on most desktops). Some take the
    // next argument whatever it is; the others only when there is one, and
    // are left as they stand when last.
    static const QStringList withValue = {QStringLiteral("-platform"),
                                          QStringLiteral("-platformpluginpath"),
                                          QStringLiteral("-platformtheme"),
                                          QStringLiteral("-plugin"),
                                          QStringLiteral("-qwindowgeometry"),
                                          QStringLiteral("-qwindowicon"),
                                          QStringLiteral("-qwindowtitle"),
                                          QStringLiteral("-geometry"),
                                          QStringLiteral("-icon"),
                                          QStringLiteral("-title")};
    static const QStringList withValueUnlessLast = {
        QStringLiteral("-session"),       QStringLiteral("-style"),   QStringLiteral("-stylesheet"),
        QStringLiteral("-qmljsdebugger"), QStringLiteral("-display"), QStringLiteral("-name"),
        QStringLiteral("-visual")};
    static const QStringList alone = {
        QStringLiteral("-reverse"), QStringLiteral("-testability"), QStringLiteral("-widgetcount"),
        QStringLiteral("-nograb"),  QStringLiteral("-dograb"),      QStringLiteral("-qdevel"),
        QStringLiteral("-qdebug")};
    static const QStringList withJoinedValue = {QStringLiteral("-style="),
                                                QStringLiteral("-stylesheet="),
                                                QStringLiteral("-qmljsdebugger=")};
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        // "--style" and "-style" both match once one dash is dropped from the copy. A kept
        // argument keeps its own spelling, because arguments[i] is what is added.
        if (option.startsWith(QLatin1String("--")))
            option.remove(0, 1);
        if (withValue.contains(option)) {
            // When a withValue option is last, i runs past the end and the loop stops, so only the
            // option itself is dropped.
            ++i; // its value, when there is one
        } else if (withValueUnlessLast.contains(option) && i + 1 < arguments.size()) {
            ++i;
        } else if (!alone.contains(option) &&
                   std::none_of(withJoinedValue.begin(), withJoinedValue.end(),
                                [&](const QString& prefix) { return option.startsWith(prefix); })) {
            // For example, {"-style", "fusion", "a.png"} leaves {"a.png"}, and {"a.png", "-style"}
            // leaves both, since "-style" is last. "-style=fusion" and "-reverse" are dropped on
            // their own.
            left << arguments[i];
        }
    }
    return left;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: pictavia [PATH...]\n"
        "\n"
        "Converts batches of PNG images into TIFF files. Opens the window with the\n"
        "given files in the list: a file as it is, a folder with the PNG files in it\n"
        "and in the folders below it, as \"Add All File(s) In Folder\" adds them.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "      --         the arguments after it are paths, even if they begin with \"-\"\n"
        "\n"
        "Each file is converted by png2tiff (see png2tiff --help). The choices of the\n"
        "window are kept in ~/.config/Quillmere/Quillmere.conf.\n");
}

QString VersionText() {
    // The product name, a space, the version and a newline.
    return QLatin1String(kProductName) + QLatin1Char(' ') + QLatin1String(PICTAVIA_VERSION) +
           QLatin1Char('\n');
}

} // namespace pictavia
