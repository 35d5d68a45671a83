#include "mail/HeaderMemory.h"

#include "mail/BinaryForm.h"

#include <algorithm>
#include <cstring>

namespace mervantic {

namespace {

// "MERVHEAD", a version, the mailboxes; each its three names and its messages: the id, whether
// the header block was whole, where From, Subject and Date end in the text, and the text.
constexpr QByteArrayView kMagic("MERVHEAD");
constexpr quint32 kVersion = 1;
// A field is at most one header line (998 characters), so four of them fit these bounds.
constexpr quint32 kLongestText = 4 * 998 * 4;
constexpr quint32 kLongestId = 70;

} // namespace

HeaderMemory::Entry HeaderMemory::entryOf(const Headers& headers) {
    Entry entry;
    const auto bound = [](qsizetype size) {
        return static_cast<quint16>(std::min<qsizetype>(size, 0xFFFF));
    };
    entry.text.reserve(headers.from.size() + headers.subject.size() + headers.date.size() +
                       headers.messageId.size());
    entry.text.append(headers.from);
    entry.fromEnd = bound(entry.text.size());
    entry.text.append(headers.subject);
    entry.subjectEnd = bound(entry.text.size());
    entry.text.append(headers.date);
    entry.dateEnd = bound(entry.text.size());
    entry.text.append(headers.messageId);
    entry.wholeBlock = headers.wholeBlock;
    return entry;
}

std::optional<HeaderMemory::Headers> HeaderMemory::find(const MailboxId& mailbox,
                                                        QByteArrayView uniqueId) const {
    const auto box = m_mailboxes.constFind(mailbox);
    if (box == m_mailboxes.cend())
        return std::nullopt;
    const auto found = box->constFind(uniqueId.toByteArray());
    if (found == box->cend())
        return std::nullopt;
    const Entry& entry = *found;
    const QStringView text = entry.text;
    return Headers{text.first(entry.fromEnd).toString(),
                   text.sliced(entry.fromEnd, entry.subjectEnd - entry.fromEnd).toString(),
                   text.sliced(entry.subjectEnd, entry.dateEnd - entry.subjectEnd).toString(),
                   text.sliced(entry.dateEnd).toString(), entry.wholeBlock};
}

bool HeaderMemory::knows(const MailboxId& mailbox, QByteArrayView uniqueId) const {
    const auto box = m_mailboxes.constFind(mailbox);
    return box != m_mailboxes.cend() && box->contains(uniqueId.toByteArray());
}

void HeaderMemory::beginCheck(const MailboxId& mailbox) {
    m_checking = mailbox;
    m_found.clear();
    // A mailbox mostly holds about what it held before.
    if (const auto known = m_mailboxes.constFind(mailbox); known != m_mailboxes.cend())
        m_found.reserve(known->size());
    m_foundNew = false;
}

void HeaderMemory::noteRead(QByteArrayView uniqueId, const Headers& headers) {
    if (!m_checking || uniqueId.isEmpty())
        return;
    m_found.insert(uniqueId.toByteArray(), entryOf(headers));
    m_foundNew = true;
}

void HeaderMemory::noteKnown(QByteArrayView uniqueId) {
    if (!m_checking)
        return;
    const auto box = m_mailboxes.constFind(*m_checking);
    if (box == m_mailboxes.cend())
        return;
    const QByteArray id = uniqueId.toByteArray();
    const auto found = box->constFind(id);
    if (found != box->cend())
        m_found.insert(id, *found);
}

void HeaderMemory::commitCheck() {
    if (!m_checking)
        return;
    const MailboxId mailbox = *std::exchange(m_checking, std::nullopt);
    const auto box = m_mailboxes.find(mailbox);
    const qsizetype before = box == m_mailboxes.end() ? 0 : box->size();
    // Nothing new read and nothing gone: the memory is as it was.
    if (!m_foundNew && before == m_found.size()) {
        m_found.clear();
        return;
    }
    if (m_found.isEmpty())
        m_mailboxes.remove(mailbox);
    else
        m_mailboxes.insert(mailbox, std::exchange(m_found, {}));
    m_changed = true;
}

void HeaderMemory::moveMailbox(const MailboxId& from, const MailboxId& to) {
    const auto found = m_mailboxes.find(from);
    if (from == to || found == m_mailboxes.end())
        return;
    Box messages = std::move(*found);
    m_mailboxes.erase(found);
    m_mailboxes.insert(to, std::move(messages));
    m_changed = true;
}

void HeaderMemory::forgetMailbox(const MailboxId& mailbox) {
    if (m_mailboxes.remove(mailbox))
        m_changed = true;
}

void HeaderMemory::clear() {
    m_mailboxes.clear();
    m_checking.reset();
    m_found.clear();
    m_changed = true;
}

qsizetype HeaderMemory::messageCount() const {
    qsizetype count = 0;
    for (const Box& box : m_mailboxes)
        count += box.size();
    return count;
}

QByteArray HeaderMemory::toBytes() const {
    BinaryWriter out;
    qsizetype size = kMagic.size() + 8;
    for (const Box& box : m_mailboxes) {
        // The names are short; each entry is its id, four numbers and its text.
        size += 64 * 4 + 4;
        for (auto entry = box.cbegin(); entry != box.cend(); ++entry)
            size += 4 + entry.key().size() + 4 * 5 + entry->text.size() * qsizetype{sizeof(QChar)};
    }
    out.reserve(size);
    out.raw(kMagic);
    out.u32(kVersion);
    out.u32(static_cast<quint32>(m_mailboxes.size()));
    for (auto box = m_mailboxes.cbegin(); box != m_mailboxes.cend(); ++box) {
        out.text(box.key().username);
        out.text(box.key().server);
        out.text(box.key().port);
        out.u32(static_cast<quint32>(box->size()));
        for (auto entry = box->cbegin(); entry != box->cend(); ++entry) {
            out.bytes(entry.key());
            out.u32(entry->wholeBlock ? 1U : 0U);
            out.u32(entry->fromEnd);
            out.u32(entry->subjectEnd);
            out.u32(entry->dateEnd);
            // The text in UTF-16 as it is held, so that the bounds stay where they are.
            out.bytes(QByteArrayView(reinterpret_cast<const char*>(entry->text.constData()),
                                     entry->text.size() * qsizetype{sizeof(QChar)}));
        }
    }
    return out.take();
}

HeaderMemory::Read HeaderMemory::read(QByteArrayView bytes) {
    Read result;
    HeaderMemory& memory = result.memory;
    if (bytes.size() > kLargestFile) {
        result.damage = QStringLiteral("it is larger than %1 MB").arg(kLargestFile / 1024 / 1024);
        return result;
    }
    if (!bytes.startsWith(kMagic)) {
        result.damage = QStringLiteral("it is not a header memory file");
        return result;
    }
    BinaryReader in(bytes.sliced(kMagic.size()));
    quint32 version = 0;
    quint32 mailboxes = 0;
    if (!in.u32(version) || version != kVersion || !in.u32(mailboxes)) {
        result.damage = QStringLiteral("it is not a header memory file of this version");
        return result;
    }
    const QString cutShort = QStringLiteral("it is cut short");
    const QString damaged = QStringLiteral("an entry of it is damaged");
    for (quint32 i = 0; i < mailboxes && result.damage.isEmpty(); ++i) {
        MailboxId mailbox;
        quint32 count = 0;
        if (!in.text(mailbox.username) || !in.text(mailbox.server) || !in.text(mailbox.port) ||
            !in.u32(count)) {
            result.damage = cutShort;
            break;
        }
        Box& box = memory.m_mailboxes[mailbox];
        // No more entries are made room for than the rest of the file could hold.
        box.reserve(static_cast<qsizetype>(std::min<qint64>(count, in.remaining() / 24)));
        for (quint32 n = 0; n < count; ++n) {
            QByteArrayView id;
            QByteArrayView text;
            quint32 whole = 0;
            quint32 fromEnd = 0;
            quint32 subjectEnd = 0;
            quint32 dateEnd = 0;
            if (!in.bytes(id, kLongestId) || !in.u32(whole) || !in.u32(fromEnd) ||
                !in.u32(subjectEnd) || !in.u32(dateEnd) || !in.bytes(text, kLongestText)) {
                result.damage = cutShort;
                break;
            }
            const qsizetype characters = text.size() / qsizetype{sizeof(QChar)};
            if (id.isEmpty() || whole > 1 || text.size() % 2 != 0 || fromEnd > subjectEnd ||
                subjectEnd > dateEnd || dateEnd > characters) {
                result.damage = damaged;
                break;
            }
            Entry entry;
            // Copied byte by byte: the text lies in the file at any alignment.
            entry.text = QString(characters, Qt::Uninitialized);
            std::memcpy(entry.text.data(), text.data(), static_cast<std::size_t>(text.size()));
            entry.fromEnd = static_cast<quint16>(fromEnd);
            entry.subjectEnd = static_cast<quint16>(subjectEnd);
            entry.dateEnd = static_cast<quint16>(dateEnd);
            entry.wholeBlock = whole == 1;
            box.insert(id.toByteArray(), std::move(entry));
        }
        if (box.isEmpty())
            memory.m_mailboxes.remove(mailbox);
    }
    if (result.damage.isEmpty() && in.remaining() != 0)
        result.damage = QStringLiteral("it holds bytes past its end (%1)").arg(in.remaining());
    return result;
}

} // namespace mervantic
