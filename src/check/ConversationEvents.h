#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace mervantic {

// What the conversation does once a message has been read whole: on to the next, delete this
// one from the server, or end the conversation (what it deleted is gone only once the server
// agreed to the end).
enum class AfterMessage { ReadNext, Delete, End };

// A message read whole: its text as the server sent it (its headers at least), ending with the
// CR LF of its last line; its number on the server; and whether it was cut at the most the
// program keeps of one message.
struct ReadMessage {
    QByteArrayView text;
    std::int32_t number = 0;
    bool cut = false;
    // The message's unique id on the server; empty where the server gave none.
    QByteArrayView uniqueId;
};

// What a conversation reports to the run that drives it, whatever its protocol: the run owns
// the counts and the list, the conversation only talks to the server.
class ConversationEvents {
public:
    // The server reported an empty mailbox.
    virtual void mailboxEmpty() = 0;
    // True when the run would use the server's unique ids to read only what it must.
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
    // More messages wait on the server; false ends the conversation.
    virtual bool wantsMoreMessages() = 0;
    // A cancel was found once a message was complete: the conversation ends and the run's list
    // is emptied.
    virtual void cancelledAfterMessage() = 0;
    // The server accepted a deletion; false when the run wants no more messages of this
    // account.
    virtual bool deleteAccepted() = 0;
    // The server accepted the end: what it was asked to delete is gone now, and only now.
    virtual void endAccepted() = 0;

protected:
    ~ConversationEvents() = default;
};

} // namespace mervantic
