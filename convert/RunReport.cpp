/*
 * Keeps each failure line in a list sorted by row, with a parallel list of row numbers beside it,
 * and builds the final message and its details from those lines.
 */
#include "RunReport.h"

#include <algorithm>

namespace pictavia {

namespace {

constexpr int kListedFailures = 20;

} // namespace

void RunReport::failed(const QString& source, const QString& reason, int row) {
    // upper_bound places a row after any equal ones. With rows 3 and 7 kept, row 5 goes in at 1,
    // and the default INT_MAX always appends.
    const qsizetype at = std::upper_bound(m_rows.begin(), m_rows.end(), row) - m_rows.begin();
    m_rows.insert(at, row);
    m_lines.insert(at, source + QStringLiteral(": ") + reason);
}

QString RunReport::message(int rows) const {
    QString text = QStringLiteral("Done.");
    if (failures() == 0)
        return text;
    text += QStringLiteral("\r\n\r\n") +
            QStringLiteral("%1 of %2 files were not converted:").arg(failures()).arg(rows);
    for (qsizetype i = 0; i < m_lines.size() && i < kListedFailures; ++i)
        text += QStringLiteral("\r\n") + m_lines[i];
    if (m_lines.size() > kListedFailures)
        text += QStringLiteral("\r\nand %1 more").arg(m_lines.size() - kListedFailures);
    return text;
}

QString RunReport::details() const {
    return m_lines.join(QStringLiteral("\r\n"));
}

} // namespace pictavia
