// The progress bar: it shows its text exactly as set (QProgressBar's format
// would expand "%p" inside a file name) and keeps the value it is given,
// fractions and values past 100 included, while it draws that value rounded
// and clamped to 0-100.
#pragma once

#include <QProgressBar>

namespace pictavia {

class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString& text);

    double barValue() const { return m_value; }
    void setBarValue(double value);

private:
    QString m_text = QStringLiteral("Progress Bar");
    double m_value = 0;
};

} // namespace pictavia
