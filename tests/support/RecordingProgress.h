// The progress bar's test double: a bar that remembers what it was told.
#pragma once

#include "Progress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace pictavia::testing {

class RecordingProgress : public Progress {
  public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override {
        m_text = text;
        texts << text;
        if (onText)
            onText(text);
    }
    double barValue() const override { return m_value; }
    void setBarValue(double value) override {
        m_value = value;
        values << value;
    }

    QStringList texts;                          // every text set, in order
    QList<double> values;                       // every value set, in order
    std::function<void(const QString&)> onText; // runs on every text set

  private:
    QString m_text = QLatin1String(kIdleBarText);
    double m_value = 0;
};

} // namespace pictavia::testing
