// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) end the
// program as closing its window does: the signal is turned into a call on
// the event loop, where ending is safe.
#pragma once

#include <functional>

class QObject;

namespace pictavia {

// From now on each of those signals calls onSignal on the event loop that
// runs context's thread (the first one sent while onSignal is busy is not
// repeated). Replaces an earlier call's function.
void OnTerminationSignals(QObject* context, std::function<void()> onSignal);

} // namespace pictavia
