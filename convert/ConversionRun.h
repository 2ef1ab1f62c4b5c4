// Pieces of the conversion run that stand on their own: the converter's
// command, the private working folder, and the summary of failed rows.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace pictavia {

// The converter's command for one working PNG. This is the one place that
// builds it; the run passes program and arguments to the process runner as
// they are (no shell), and displayText() is the command line as a person
// would type it.
struct ConverterCommand {
    QString program;
    QStringList arguments;
    QString displayText() const;
};
ConverterCommand MakeConverterCommand(const QString& converter, int compression,
                                      const QString& workingPng);

// A folder private to one run (owner-only, named pictavia-XXXXXX) in the
// temporary location: $TEMP when set, else the system's; under the user's
// cache folder when that file system does not allow running programs.
// Removed with everything in it when the object goes.
class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    bool isValid() const;
    QString path() const;
    QString file(const QString& name) const { return path() + QLatin1Char('/') + name; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The rows that produced no result, and the final message of the run.
class RunReport {
public:
    void failed(const QString& source, const QString& reason);
    int failures() const { return int(m_lines.size()) + m_more; }
    // "Done." alone when every row converted; otherwise followed by an empty
    // line, how many of the files were not converted, and why (at most 20).
    QString message(int rows) const;

private:
    QStringList m_lines;
    int m_more = 0;
};

// The cause in the converter's one-line message ("png2tiff: <file>: <cause>").
QString ConverterCause(const QByteArray& standardError, int exitCode, const QString& workingPng);

} // namespace pictavia
