// The rows of a conversion run that produced no result, and its final message.
#pragma once

#include <QString>
#include <QStringList>

namespace pictavia {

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

} // namespace pictavia
