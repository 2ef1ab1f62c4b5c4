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

// The cores this program may use (its CPU affinity): how many conversions
// a run keeps going at once.
int UsableCores();

// "Start Converting To TIFF": converts the rows from the top of the list to
// the bottom in the caller's guard, shows the failures (if any) after
// "Done.", and cleans up after itself however it ends.
//
// A converter runs for as many rows at once as there are usable cores, each
// with its share of the cores; every row has working files of its own. The
// rows are taken in the list's order and finished in that order: the bar
// names the oldest row still converting, the results are copied out and the
// failures listed in the order of the rows.
class ConversionRun {
  public:
    ConversionRun(Desktop& desktop, QWidget* owner, RunInputs& inputs, RunView& view)
        : m_desktop(desktop), m_owner(owner), m_inputs(inputs), m_view(view) {}

    void run(Guard& guard);
    bool IsConverting() const { return m_converting; }

  private:
    // What the rows of one run share: the converter, the ledger, the report,
    // the converters running.
    struct Shared;
    // A row taken and not finished yet.
    struct Row;
    // Takes the row taken as the run's i-th, whose text is source, up to
    // the start of its converter; a row that needs none is decided here.
    Row startRow(Guard& guard, Shared& run, int i, const QString& source);
    // Names the row on the bar: it is the oldest row still converting.
    void showRow(Guard& guard, Row& row);
    // Once its converter has ended: its result copied out, its working files
    // gone, and how it ended.
    RowOutcome finishRow(Guard& guard, Shared& run, Row& row);

    Desktop& m_desktop;
    QWidget* m_owner;
    RunInputs& m_inputs;
    RunView& m_view;
    bool m_converting = false;
};

} // namespace pictavia
