#pragma once

#include "check/AccountTarget.h"
#include "check/LoginDelays.h"
#include "check/RunLog.h"
#include "check/RunTracker.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "store/ConnectionSettings.h"
#include "store/Options.h"

#include <functional>
#include <memory>

namespace mervantic {

class ConversationConnection;
class ConversationEvents;

// A mail protocol's conversation with one server, as the runs drive it: it logs on as the
// account's security and sign-in demand, lists the messages, hands each one's fields to the run
// (ConversationEvents), deletes what the run asks it to and ends. The runs, the connection
// control and the failures know nothing more of the protocol than this.
class MailConversation {
public:
    // What a conversation works with.
    struct Context {
        Socket& socket;
        const Clock& clock;
        const Options& options;
        // Fixed for the connection: the conversation only reads it.
        const AccountTarget& target;
        RunLog& log;
        const RunTracker& runs;
        // Whether an account was seen over STARTTLS, kept between runs.
        ConnectionSettings& connections;
        // The least time between log-ons each server asked for.
        LoginDelays& loginDelays;
    };

    virtual ~MailConversation() = default;

    // A new connection: whatever was left of the last one is forgotten.
    virtual void reset() = 0;
    // Data came from the server.
    virtual void onDataArrived() = 0;
    // The connection went on under TLS at the conversation's request.
    virtual void onTlsStarted() = 0;
    // The port where the protocol's servers speak plainly at first (and STARTTLS may follow):
    // a server silent on any other port may be waiting for TLS from the first byte.
    virtual int plainPort() const = 0;
    // The protocol's name, as the user reads it in a failure ("POP3").
    virtual QString protocolName() const = 0;
};

// Makes the conversation of a protocol, on the connection and reporting to the run.
using ConversationMaker = std::function<std::unique_ptr<MailConversation>(
    const MailConversation::Context& context, ConversationConnection& connection,
    ConversationEvents& events)>;

} // namespace mervantic
