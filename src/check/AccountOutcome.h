#pragma once

#include "mail/AccountFailure.h"

#include <optional>

namespace mervantic {

// How the conversation with the current account ended: every message read, or what went wrong.
// The first thing that went wrong is the one told; once every message was read, nothing that
// happens on the way out (a refused end, a close) is a failure.
struct AccountOutcome {
    bool complete = false;
    std::optional<AccountFailure> failure;

    void reset() {
        complete = false;
        failure.reset();
    }
    // Keeps `why` when it is the first thing that went wrong; true when it was.
    bool fail(const AccountFailure& why) {
        if (failure || complete)
            return false;
        failure = why;
        return true;
    }
    bool failed() const { return failure.has_value(); }
};

} // namespace mervantic
