#include "ProgressBar.h"

#include <cmath>

namespace pictavia {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setText(const QString& text) {
    m_text = text;
    update();
}

void ProgressBar::setBarValue(double value) {
    m_value = value;
    const double shown = std::isfinite(value) ? std::round(value) : 0.0;
    setValue(int(shown < 0 ? 0 : shown > 100 ? 100 : shown));
    update();
}

} // namespace pictavia
