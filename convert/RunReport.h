// The rows of a conversion run that produced no result, and its final message.
#pragma once

#include <QString>
#include <QStringList>

namespace pictavia {

// The rows that produced no result, and the final message of the run.
class RunReport {
  public:
    void failed(const QString& source, const QString& reason);
    int failures() const { return int(m_lines.size()); }
    // "Done." alone when every row converted; otherwise followed by an empty
    // line, how many of the files were not converted, and why (the first 20,
    // then how many more).
    QString message(int rows) const;
    // Every file that was not converted with its reason, one a line, for the
    // message's details; empty when every row converted.
    QString details() const;

  private:
    QStringList m_lines;
};

} // namespace pictavia
