/*
 * Throttles repaints. paintEvent records when each paint happens, and scheduleUpdate repaints at
 * once once a 16 ms frame has passed. Otherwise it arms a single-shot timer for the rest of the
 * frame, which then calls update.
 */
#include "ProgressBar.h"

#include <QAccessible>

#include <cmath>

namespace pictavia {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ProgressBar::paintEvent(QPaintEvent* event) {
    m_painted.start();
    QProgressBar::paintEvent(event);
}

void ProgressBar::scheduleUpdate() {
    constexpr qint64 kFrameMs = 16;
    // Before the first paint a full frame counts as passed, so the first update is immediate.
    const qint64 since = m_painted.isValid() ? m_painted.elapsed() : kFrameMs;
    if (since >= kFrameMs)
        update();
    else if (!m_pending.isActive())
        m_pending.start(int(kFrameMs - since));
}

void ProgressBar::setText(const QString& text) {
    const bool changed = text != m_text;
    m_text = text;
    scheduleUpdate();
    // A screen reader reads the text as the bar's value.
    if (changed && QAccessible::isActive()) {
        // The event carries value(), the rounded and clamped whole number.
        QAccessibleValueChangeEvent event(this, value());
        QAccessible::updateAccessibility(&event);
    }
}

void ProgressBar::setBarValue(double value) {
    m_value = value;
    // NaN and infinities show as 0. For example, 99.6 rounds to 100, 150 clamps to 100 and -3 to
    // 0, while m_value keeps the value as given.
    const double shown = std::isfinite(value) ? std::round(value) : 0.0;
    setValue(int(shown < 0 ? 0 : shown > 100 ? 100 : shown));
    scheduleUpdate();
}

} // namespace pictavia
