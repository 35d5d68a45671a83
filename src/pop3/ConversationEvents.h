#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace mervantic {

// What the conversation does once a message has been read whole.
enum class AfterMessage { ReadNext, SendDele, SendQuit };

// A message read whole: its reply without status line and final ".", ending with the CR LF of
// its last line; its number on the server; and whether it was cut at the most the program keeps
// of one message.
struct ReadMessage {
    QByteArrayView text;
    std::int32_t number = 0;
    bool cut = false;
    // The message's unique id on the server (UIDL); empty where the server gave none.
    QByteArrayView uniqueId;
};

// What a conversation reports to the run that drives it: the run owns the counts and the list,
// the conversation only talks to the server.
class ConversationEvents {
public:
    // STAT reported an empty mailbox.
    virtual void mailboxEmpty() = 0;
    // True when the run would use the server's unique ids (UIDL) to read only what it must.
    virtual bool wantsUniqueIds() = 0;
    // The server listed a sound unique id for every message: from now on each message is
    // offered to needsReading before it is asked for.
    virtual void uniqueIdsListed() = 0;
    // Whether the message with this number and id must be read from the server; when not, it is
    // handed to messageKnown instead, in its turn.
    virtual bool needsReading(std::int32_t number, QByteArrayView uniqueId) = 0;
    virtual void messageKnown(std::int32_t number, QByteArrayView uniqueId) = 0;
    // A message was read whole.
    virtual AfterMessage messageRead(const ReadMessage& message) = 0;
    // True when the run answers every message with the next one (it never deletes): the next
    // request may then go out before this message is handed over, so that the server prepares
    // its reply while the program lists this one. Still one command at a time on the wire.
    virtual bool asksForEveryMessage() = 0;
    // More messages wait on the server; false ends the conversation with QUIT.
    virtual bool wantsMoreMessages() = 0;
    // A cancel was found once a message was complete: the conversation ends with QUIT and the
    // run's list is emptied.
    virtual void cancelledAfterMessage() = 0;
    // The server accepted a DELE; false when the run wants no more messages of this account.
    virtual bool deleteAccepted() = 0;
    // The server accepted QUIT: what it was asked to delete is gone now (RFC 1939's UPDATE
    // state), and only now.
    virtual void quitAccepted() = 0;

protected:
    ~ConversationEvents() = default;
};

} // namespace mervantic
