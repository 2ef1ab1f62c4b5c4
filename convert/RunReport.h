// The rows of a conversion run that produced no result, and its final message.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <climits>

namespace pictavia {

// The rows that produced no result, and the final message of the run.
class RunReport {
  public:
    // The failures are listed in the order of their rows (the run's count of
    // rows taken), whatever the order they are told in: a result that could
    // not be put in place is known only later.
    void failed(const QString& source, const QString& reason, int row = INT_MAX);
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
    QList<int> m_rows; // beside m_lines, ascending
};

} // namespace pictavia
