// The conversion run: every row of the list through the converter.
#pragma once

#include "RowOutcome.h"
#include "RunInputs.h"
#include "RunView.h"

#include <QString>

class QWidget;

namespace pictavia {

class Desktop;
class Guard;

// "Start Converting To TIFF": converts the rows from the top of the list to
// the bottom in the caller's guard, shows the failures (if any) after
// "Done.", and cleans up after itself however it ends.
class ConversionRun {
  public:
    ConversionRun(Desktop& desktop, QWidget* owner, RunInputs& inputs, RunView& view)
        : m_desktop(desktop), m_owner(owner), m_inputs(inputs), m_view(view) {}

    void run(Guard& guard);
    bool IsConverting() const { return m_converting; }

  private:
    // What the rows of one run share: the converter, the ledger, the report.
    struct Shared;
    // Converts the row taken as the run's i-th, whose text is source.
    RowOutcome convertRow(Guard& guard, Shared& run, int i, const QString& source);

    Desktop& m_desktop;
    QWidget* m_owner;
    RunInputs& m_inputs;
    RunView& m_view;
    bool m_converting = false;
};

} // namespace pictavia
