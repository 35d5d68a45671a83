#pragma once

#include "check/RunTimings.h"

namespace mervantic::test {

// The runs' timings with the fixed pauses around each connection shortened to nothing.
inline RunTimings withoutPauses() {
    RunTimings timings;
    timings.settleWaitMs = 0;
    timings.closeWaitMs = 0;
    return timings;
}

// The same, with the time-out looked at every `tickMs` (the fake clock says how much time
// passed).
inline RunTimings tickingEvery(int tickMs) {
    RunTimings timings = withoutPauses();
    timings.timeoutTickMs = tickMs;
    return timings;
}

// The same, with a time-out tick that never comes on its own: it is given by hand.
inline RunTimings handDrivenTimeOut() {
    return tickingEvery(1000000);
}

} // namespace mervantic::test
