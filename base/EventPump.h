// The program's one closing flag and its yield to the event loop.
//
// Closing the window ends the program at once, also in the middle of a long
// routine that is yielding to the event loop. Such a routine calls Yield()
// (or checks after a nested loop with ThrowIfClosing()); once the window is
// closing, both throw Closing, which every guard lets pass and every slot
// wrapper swallows, so the routine unwinds without reports.
#pragma once

namespace pictavia {

struct Closing {};

bool IsClosing();
void SetClosing();
// Tests only: a new window starts with the flag clear.
void ResetClosing();
void ThrowIfClosing();
// Lets the event loop run once, then unwinds if the window was closed meanwhile.
void Yield();

} // namespace pictavia
