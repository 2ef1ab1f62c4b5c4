// The converter's command for one working PNG, and what its reply means.
#pragma once

#include <QString>
#include <QStringList>

namespace pictavia {

struct ChildOutcome;

// The converter's command for one working PNG. This is the one place that
// builds it; the run passes program and arguments to the process runner as
// they are (no shell), and displayText() is the command line as a person
// would type it.
struct ConverterCommand {
    QString program;
    QStringList arguments;
    QStringList environment; // "NAME=value" added to the program's own
    QString displayText() const;
};
// With workers above 0 the converter uses that many threads ("-j N"), else
// as many as the cores it may use.
ConverterCommand MakeConverterCommand(const QString& converter, int compression,
                                      const QString& workingPng, int workers = 0);

// The cause in the converter's one-line message ("png2tiff: <file>: <cause>"),
// or the signal that stopped it.
QString ConverterCause(const ChildOutcome& outcome, int exitCode, const QString& workingPng);

} // namespace pictavia
