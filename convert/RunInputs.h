// What the conversion run reads, afresh for every row.
#pragma once

#include <QString>

namespace pictavia {

// What the run reads, afresh for every row: the list and the window's
// choices as they stand at that moment.
class RunInputs {
  public:
    virtual ~RunInputs() = default;
    virtual int rowCount() const = 0;
    // The text of row position (1 to rowCount()).
    virtual QString rowText(int position) const = 0;
    // The run takes each row once: the first row, in the list's order as it
    // stands, that it has not taken yet (0 when there is none).
    virtual void forgetTakenRows() = 0;
    virtual int takeNextRow() = 0;
    virtual int compressionIndex() const = 0;  // the chosen compression, -1 for none
    virtual bool saveToFolder() const = 0;     // "Save results to this folder"
    virtual bool saveBesideSource() const = 0; // "Save results in folder of original file"
    virtual QString outputFolder() const = 0;  // the output folder's box
};

} // namespace pictavia
