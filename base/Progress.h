// What long work shows while it goes on: the progress bar's text and value.
// The window's bar implements it; work below the window talks only to this.
#pragma once

#include <QString>

namespace pictavia {

// What the bar says when no work goes on.
inline constexpr char kIdleBarText[] = "Progress Bar";

class Progress {
  public:
    virtual ~Progress() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    // The value as given, fractions and values past 100 included.
    virtual double barValue() const = 0;
    virtual void setBarValue(double value) = 0;
};

// The window's pointer values; the hourglass is the program's busy mark.
enum MousePointer { DefaultPointer = 0, Hourglass = 11, CustomPointer = 99 };

} // namespace pictavia
