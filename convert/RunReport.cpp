#include "RunReport.h"

namespace pictavia {

namespace {

constexpr int kListedFailures = 20;

} // namespace

void RunReport::failed(const QString& source, const QString& reason) {
    if (m_lines.size() < kListedFailures)
        m_lines << source + QStringLiteral(": ") + reason;
    else
        ++m_more;
}

QString RunReport::message(int rows) const {
    QString text = QStringLiteral("Done.");
    if (failures() == 0)
        return text;
    text += QStringLiteral("\r\n\r\n") +
            QStringLiteral("%1 of %2 files were not converted:").arg(failures()).arg(rows);
    for (const QString& line : m_lines)
        text += QStringLiteral("\r\n") + line;
    if (m_more > 0)
        text += QStringLiteral("\r\nand %1 more").arg(m_more);
    return text;
}

} // namespace pictavia
