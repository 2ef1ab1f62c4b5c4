// The progress bar: it shows its text exactly as set (QProgressBar's format
// would expand "%p" inside a file name) and keeps the value it is given,
// fractions and values past 100 included, while it draws that value rounded
// and clamped to 0-100. It is painted at most about 60 times a second: a run
// over thousands of quick rows (files that are gone) sets it for every row,
// and painting each of those would cost more than the rows themselves.
#pragma once

#include "Progress.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

namespace pictavia {

class ProgressBar : public QProgressBar, public Progress {
    Q_OBJECT
  public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString& text) override;

    double barValue() const override { return m_value; }
    void setBarValue(double value) override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void scheduleUpdate();

    QElapsedTimer m_painted; // since the last paint
    QTimer m_pending;        // the paint put off until a frame has passed
    QString m_text = QLatin1String(kIdleBarText);
    double m_value = 0;
};

} // namespace pictavia
