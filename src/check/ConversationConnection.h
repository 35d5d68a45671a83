#pragma once

#include "check/AccountOutcome.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace mervantic {

// The connection as a mail conversation sees it: how the account's check is going, the guard of
// the server time-out it keeps alive, and the way to close when the conversation is over.
// Whatever the protocol, a conversation asks nothing else of the connection it runs on.
class ConversationConnection {
public:
    // How the conversation with the current account is going, written as it fails or completes.
    virtual AccountOutcome& outcome() = 0;
    // True while a conversation may talk to the server.
    virtual bool conversing() const = 0;
    // Closes the connection; once closed, the run moves on.
    virtual void closeAndAdvance() = 0;
    // Data came from the server: the connection is not silent.
    virtual void noteDataArrived() = 0;
    // The server greeted: the time-out counts from now.
    virtual void startTimeoutTicks() = 0;
    // How much of a long reply has come, for the pace it must keep; nothing when none is in
    // progress.
    virtual void setReplyProgress(std::optional<qint64> totalBytes) = 0;
    // A long reply longer than this without its end is given up.
    virtual qint64 longestMessageReply() const = 0;
    // The tick from which a one-line reply is awaited; nothing while a long reply is.
    virtual void setLineStartTick(std::optional<std::uint32_t> tick) = 0;
    // The server refused the account's access token: it is not used again.
    virtual void accessTokenRefused() = 0;

protected:
    ~ConversationConnection() = default;
};

} // namespace mervantic
