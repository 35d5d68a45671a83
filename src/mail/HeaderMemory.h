#pragma once

#include "mail/MessageIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace mervantic {

// The four header fields the mail list shows: From and Subject decoded, the Date and the
// Message-ID as sent.
struct MessageHeaders {
    QString from;
    QString subject;
    QString date;
    QString messageId;
    // False when the message was cut before the end of its header block.
    bool wholeBlock = true;

    // What tells the message from the others of its mailbox (with its unique id, where the
    // server gives one).
    MessageDigest identity(QByteArrayView uniqueId = {}) const {
        return MessageDigest::of(from, subject, date, messageId, uniqueId);
    }
};

// The header fields a check listed of each message, by its mailbox and the unique id its server
// gives it (UIDL), so that a check finds again what it read before without asking the server:
// only the ids still on the server are kept, as the last check read to its end found them.
class HeaderMemory {
public:
    // What a row of the list is made of, and whether the header block was read whole.
    using Headers = MessageHeaders;

    // The headers of the message with this id, as last read.
    std::optional<Headers> find(const AccountId& mailbox, QByteArrayView uniqueId) const;
    bool knows(const AccountId& mailbox, QByteArrayView uniqueId) const;

    // A check of a mailbox: what it finds is gathered apart, and replaces what is known of the
    // mailbox only once it has read it to the end (a check that fails changes nothing).
    void beginCheck(const AccountId& mailbox);
    // A message the check read.
    void noteRead(QByteArrayView uniqueId, const Headers& headers);
    // A message the check found known: it stays.
    void noteKnown(QByteArrayView uniqueId);
    void commitCheck();

    // An account's user name, server or port changed: its messages are known under the new
    // mailbox.
    void moveMailbox(const AccountId& from, const AccountId& to);
    void forgetMailbox(const AccountId& mailbox);
    void clear();

    qsizetype mailboxCount() const { return m_mailboxes.size(); }
    qsizetype messageCount() const;
    // Something was learned or forgotten since the last stored form was taken.
    bool changed() const { return m_changed; }
    void markStored() { m_changed = false; }
    // What it holds is not what its file holds (what could be read of a damaged one).
    void markUnstored() { m_changed = true; }

    // The stored form; a damaged one reads as what came before the damage, and why. What is
    // read keeps `bytes` (shared, not copied) for as long as it needs its records.
    QByteArray toBytes() const;
    struct Read;
    static Read read(const QByteArray& bytes);
    static constexpr qsizetype kLargestFile = qsizetype{512} * 1024 * 1024;

private:
    // A mailbox's messages are records laid end to end as they are stored (the id, whether the
    // block was whole, where From, Subject and Date end in the text, and the text in UTF-8),
    // found by their ids, which are views into those records: a hundred thousand messages cost
    // a few allocations rather than three each, and a file read is used as it lies.
    struct Box {
        // Where the records lie: the file read, shared and used where it lies, or the pieces a
        // check gathered them in; never changed once indexed.
        QList<QByteArray> records;
        QSet<QByteArrayView> ids;
    };
    // The first `count` records of `records` (or all, `toTheEnd`), checked, found by their ids;
    // at the first that is cut or damaged it stops, the ones before it indexed. `end`: where the
    // last one ended.
    enum class Indexed { Whole, CutShort, Damaged };
    static Indexed index(Box& box, QByteArrayView records, quint32 count, qsizetype* end,
                         bool toTheEnd = false);
    // Adds a record to what the check found.
    void keepFound(QByteArrayView record);
    static QByteArray recordOf(QByteArrayView uniqueId, const Headers& headers);
    // The whole record whose id is `id` (a view into it).
    static QByteArrayView recordAt(QByteArrayView id);

    QHash<AccountId, Box> m_mailboxes;
    // The check under way: its mailbox, and the records of what it found.
    std::optional<AccountId> m_checking;
    // In pieces of a fixed size, which the allocator reuses, rather than one buffer that would
    // move (and fault in fresh pages) each time it outgrew itself.
    QList<QByteArray> m_found;
    quint32 m_foundCount = 0;
    bool m_foundNew = false;
    bool m_changed = false;
};

struct HeaderMemory::Read {
    HeaderMemory memory;
    QString damage;
};

} // namespace mervantic
