#pragma once

#include "mail/MessageIdentity.h"

#include <QByteArray>
#include <QHash>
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
    std::optional<Headers> find(const MailboxId& mailbox, QByteArrayView uniqueId) const;
    bool knows(const MailboxId& mailbox, QByteArrayView uniqueId) const;

    // A check of a mailbox: what it finds is gathered apart, and replaces what is known of the
    // mailbox only once it has read it to the end (a check that fails changes nothing).
    void beginCheck(const MailboxId& mailbox);
    // A message the check read.
    void noteRead(QByteArrayView uniqueId, const Headers& headers);
    // A message the check found known: it stays.
    void noteKnown(QByteArrayView uniqueId);
    void commitCheck();

    // An account's user name, server or port changed: its messages are known under the new
    // mailbox.
    void moveMailbox(const MailboxId& from, const MailboxId& to);
    void forgetMailbox(const MailboxId& mailbox);
    void clear();

    qsizetype mailboxCount() const { return m_mailboxes.size(); }
    qsizetype messageCount() const;
    // Something was learned or forgotten since the last stored form was taken.
    bool changed() const { return m_changed; }
    void markStored() { m_changed = false; }
    // What it holds is not what its file holds (what could be read of a damaged one).
    void markUnstored() { m_changed = true; }

    // The stored form; a damaged one reads as what came before the damage, and why.
    QByteArray toBytes() const;
    struct Read;
    static Read read(QByteArrayView bytes);
    static constexpr qsizetype kLargestFile = qsizetype{512} * 1024 * 1024;

private:
    // The four texts in one string, so that a message costs one allocation beside its id.
    struct Entry {
        QString text;
        quint16 fromEnd = 0;
        quint16 subjectEnd = 0;
        quint16 dateEnd = 0;
        bool wholeBlock = true;
    };
    using Box = QHash<QByteArray, Entry>;
    static Entry entryOf(const Headers& headers);

    QHash<MailboxId, Box> m_mailboxes;
    // The check under way: its mailbox, and what it found.
    std::optional<MailboxId> m_checking;
    Box m_found;
    bool m_foundNew = false;
    bool m_changed = false;
};

struct HeaderMemory::Read {
    HeaderMemory memory;
    QString damage;
};

} // namespace mervantic
