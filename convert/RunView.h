// What the conversion run shows while it goes on.
#pragma once

namespace pictavia {

class Progress;

// What the run shows while it goes on.
class RunView {
  public:
    virtual ~RunView() = default;
    virtual void setMousePointer(int pointer) = 0;
    virtual Progress& progress() = 0;
};

} // namespace pictavia
