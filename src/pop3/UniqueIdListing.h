#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

namespace mervantic {

// The server's answer to UIDL (RFC 1939): the unique id of every message, by its number. A
// listing is used only when it is whole and sound; anything else reads as the reason why not,
// and the check then reads every message as if there were no ids.
struct UniqueIdListing {
    // The id of message n at n - 1; empty when the listing could not be used.
    std::vector<QByteArray> ids;
    // Why the listing cannot be used, in words for the log; empty when it can.
    QString unusable;

    bool usable() const { return unusable.isEmpty(); }
    // The id of message `number` (from 1); empty when there is none.
    QByteArrayView idOf(std::int32_t number) const;

    // The lines of the listing (the reply without its status line and final dot), for a mailbox
    // of `messageCount` messages as STAT gave it; `cut` when the reply was longer than what is
    // kept of it.
    static UniqueIdListing parse(QByteArrayView lines, std::int32_t messageCount, bool cut);

    // An id is 1 to 70 characters from 0x21 to 0x7E.
    static constexpr qsizetype kLongestId = 70;
    // What the reply of a mailbox may take: a number, a blank, the longest id and CR LF a
    // message, and room for the status line.
    static qsizetype longestReply(std::int32_t messageCount);
};

} // namespace mervantic
