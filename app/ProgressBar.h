// The progress bar: it shows its text exactly as set (QProgressBar's format
// would expand "%p" inside a file name) and keeps the value it is given,
// fractions and values past 100 included, while it draws that value rounded
// and clamped to 0-100.
#pragma once

#include "Progress.h"

#include <QProgressBar>

namespace pictavia {

class ProgressBar : public QProgressBar, public Progress {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString& text) override;

    double barValue() const override { return m_value; }
    void setBarValue(double value) override;

private:
    QString m_text = QLatin1String(kIdleBarText);
    double m_value = 0;
};

} // namespace pictavia
