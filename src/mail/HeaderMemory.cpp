/*
 * Keeps, for each mailbox, the header fields last read of each message as packed binary records,
 * found through QSet views of their ids, and writes or reads them all as one file. A check calls
 * beginCheck, then noteRead or noteKnown for each message, then commitCheck. commitCheck swaps the
 * gathered pieces in as the mailbox's records only when something was read or went missing.
 * Records read from a file stay inside the file's own bytes. recordOf builds a record, index
 * validates and indexes a run of them, and recordAt and find read one back from the view of its
 * id.
 */
#include "mail/HeaderMemory.h"

#include "mail/BinaryForm.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace mervantic {

namespace {

// "MERVHEAD", a version, the mailboxes; each its three names, the number of its messages and
// their records: the id, whether the header block was whole, where From, Subject and Date end in
// the text, and the text in UTF-8.
constexpr QByteArrayView kMagic("MERVHEAD");
// read refuses a file whose version is not exactly this one, and nothing of it is kept.
constexpr quint32 kVersion = 2;
// A field is at most one header line (998 characters), so four of them fit these bounds.
constexpr quint32 kLongestText = 4 * 998 * 4;
// recordOf keeps no longer id, and index reads ids with this as their bound.
constexpr quint32 kLongestId = 70;
// The numbers of a record after its id: the block flag, three ends, the text's length.
constexpr qsizetype kNumbersAfterId = 5 * 4;
// The pieces a check's records are gathered in.
constexpr qsizetype kPiece = 64 * 1024;

// Reads a little-endian quint32 at any address; the numbers are read straight out of the record
// buffers this way.
quint32 numberAt(const char* at) {
    return qFromLittleEndian<quint32>(at);
}

} // namespace

QByteArray HeaderMemory::recordOf(QByteArrayView uniqueId, const Headers& headers) {
    const QByteArray from = headers.from.toUtf8();
    const QByteArray subject = headers.subject.toUtf8();
    const QByteArray date = headers.date.toUtf8();
    const QByteArray messageId = headers.messageId.toUtf8();
    const qsizetype textSize = from.size() + subject.size() + date.size() + messageId.size();
    // What could not be read back is not kept: the message is read again at the next check.
    if (uniqueId.isEmpty() || uniqueId.size() > kLongestId || textSize > kLongestText)
        return {};
    BinaryWriter out;
    // The 4 is the length that out.bytes writes before the id.
    out.reserve(4 + uniqueId.size() + kNumbersAfterId + textSize);
    out.bytes(uniqueId);
    out.u32(headers.wholeBlock ? 1U : 0U);
    out.u32(static_cast<quint32>(from.size()));
    // The ends are cumulative. From 5 bytes, Subject 7 and Date 10 give ends 5, 12 and 22; a
    // Message-ID of 8 bytes gives a textSize of 30.
    out.u32(static_cast<quint32>(from.size() + subject.size()));
    out.u32(static_cast<quint32>(from.size() + subject.size() + date.size()));
    // textSize also serves as the length prefix of the four texts written raw after it, so index
    // reads them back as one length-prefixed text.
    out.u32(static_cast<quint32>(textSize));
    out.raw(from);
    out.raw(subject);
    out.raw(date);
    out.raw(messageId);
    return out.take();
}

QByteArrayView HeaderMemory::recordAt(QByteArrayView id) {
    // The id view begins after its 4-byte length prefix, so the record starts 4 bytes earlier.
    // This holds only for views made by index.
    const char* start = id.data() - 4;
    // The fifth number, the text's length, lies 16 bytes past the id's end.
    const quint32 textSize = numberAt(id.data() + id.size() + kNumbersAfterId - 4);
    return {start, 4 + id.size() + kNumbersAfterId + textSize};
}

HeaderMemory::Indexed HeaderMemory::index(Box& box, QByteArrayView records, quint32 count,
                                          qsizetype* end, bool toTheEnd) {
    BinaryReader in(records);
    // Without toTheEnd, exactly `count` records are read. With it, reading stops when no bytes
    // remain.
    for (quint32 n = 0; n < count && !(toTheEnd && in.remaining() == 0); ++n) {
        QByteArrayView id;
        QByteArrayView text;
        quint32 whole = 0;
        quint32 fromEnd = 0;
        quint32 subjectEnd = 0;
        quint32 dateEnd = 0;
        if (!in.bytes(id, kLongestId) || !in.u32(whole) || !in.u32(fromEnd) ||
            !in.u32(subjectEnd) || !in.u32(dateEnd) || !in.bytes(text, kLongestText))
            return Indexed::CutShort;
        // The flag must be 0 or 1, and the ends must rise and stay within the text. Otherwise find
        // would slice out of range.
        if (id.isEmpty() || whole > 1 || fromEnd > subjectEnd || subjectEnd > dateEnd ||
            dateEnd > static_cast<quint64>(text.size()))
            return Indexed::Damaged;
        // The view points into `records`, which must outlive the box's use of it.
        box.ids.insert(id);
    }
    *end = records.size() - in.remaining();
    return Indexed::Whole;
}

std::optional<HeaderMemory::Headers> HeaderMemory::find(const AccountId& mailbox,
                                                        QByteArrayView uniqueId) const {
    const auto box = m_mailboxes.constFind(mailbox);
    if (box == m_mailboxes.cend())
        return std::nullopt;
    const auto found = box->ids.constFind(uniqueId);
    if (found == box->ids.cend())
        return std::nullopt;
    // After the id come: the whole flag at 0, the three ends at 4, 8 and 12, the text's length at
    // 16, and the text at 20.
    const char* numbers = found->data() + found->size();
    const quint32 fromEnd = numberAt(numbers + 4);
    const quint32 subjectEnd = numberAt(numbers + 8);
    const quint32 dateEnd = numberAt(numbers + 12);
    const QByteArrayView text(numbers + kNumbersAfterId, numberAt(numbers + 16));
    // With ends 5, 12 and 22, From is bytes 0 to 5, Subject 5 to 12, Date 12 to 22, and the
    // Message-ID is the rest.
    return Headers{QString::fromUtf8(text.first(fromEnd)),
                   QString::fromUtf8(text.sliced(fromEnd, subjectEnd - fromEnd)),
                   QString::fromUtf8(text.sliced(subjectEnd, dateEnd - subjectEnd)),
                   QString::fromUtf8(text.sliced(dateEnd)), numberAt(numbers) == 1};
}

bool HeaderMemory::knows(const AccountId& mailbox, QByteArrayView uniqueId) const {
    const auto box = m_mailboxes.constFind(mailbox);
    return box != m_mailboxes.cend() && box->ids.contains(uniqueId);
}

// Anything gathered by an earlier check that never committed is dropped here.
void HeaderMemory::beginCheck(const AccountId& mailbox) {
    m_checking = mailbox;
    m_found.clear();
    m_foundCount = 0;
    m_foundNew = false;
}

void HeaderMemory::noteRead(QByteArrayView uniqueId, const Headers& headers) {
    // Outside a check, or for a message with no id, nothing is gathered.
    if (!m_checking || uniqueId.isEmpty())
        return;
    const QByteArray record = recordOf(uniqueId, headers);
    // The id is too long or the texts are too large: the message will be unknown at the next
    // check.
    if (record.isEmpty())
        return;
    keepFound(record);
    // A read record makes commitCheck rebuild, even when the count matches the old one.
    m_foundNew = true;
}

void HeaderMemory::keepFound(QByteArrayView record) {
    // A piece is never grown past what it was made with: the records' ids will be views into it.
    if (m_found.isEmpty() || m_found.last().size() + record.size() >= m_found.last().capacity()) {
        m_found.append(QByteArray());
        m_found.last().reserve(std::max(kPiece, record.size()));
    }
    m_found.last().append(record);
    ++m_foundCount;
}

// A known record is copied out of the old box, because commitCheck replaces that box with what was
// gathered.
void HeaderMemory::noteKnown(QByteArrayView uniqueId) {
    if (!m_checking)
        return;
    const auto box = m_mailboxes.constFind(*m_checking);
    if (box == m_mailboxes.cend())
        return;
    const auto found = box->ids.constFind(uniqueId);
    if (found == box->ids.cend())
        return;
    keepFound(recordAt(*found));
}

void HeaderMemory::commitCheck() {
    if (!m_checking)
        return;
    // The check ends here, even when nothing changes.
    const AccountId mailbox = *std::exchange(m_checking, std::nullopt);
    const auto box = m_mailboxes.find(mailbox);
    const qsizetype before = box == m_mailboxes.end() ? 0 : box->ids.size();
    // Nothing new read and nothing gone: the memory is as it was.
    if (!m_foundNew && before == m_foundCount) {
        m_found.clear();
        return;
    }
    Box found;
    // The pieces move into the box unchanged, so the views index makes stay valid.
    found.records = std::exchange(m_found, {});
    found.ids.reserve(std::exchange(m_foundCount, 0));
    for (const QByteArray& piece : std::as_const(found.records)) {
        // Each piece holds whole records only.
        qsizetype end = 0;
        // The result is not looked at: each piece holds only records built by recordOf.
        index(found, piece, std::numeric_limits<quint32>::max(), &end, true);
    }
    // A check that found nothing keeps no empty box.
    if (found.ids.isEmpty())
        m_mailboxes.remove(mailbox);
    else
        m_mailboxes.insert(mailbox, std::move(found));
    m_changed = true;
}

void HeaderMemory::moveMailbox(const AccountId& from, const AccountId& to) {
    const auto found = m_mailboxes.find(from);
    if (from == to || found == m_mailboxes.end())
        return;
    // Moving the box keeps its buffers where they are, so its id views still point into them.
    Box messages = std::move(*found);
    m_mailboxes.erase(found);
    m_mailboxes.insert(to, std::move(messages));
    m_changed = true;
}

void HeaderMemory::forgetMailbox(const AccountId& mailbox) {
    if (m_mailboxes.remove(mailbox))
        m_changed = true;
}

void HeaderMemory::clear() {
    m_mailboxes.clear();
    m_checking.reset();
    m_found.clear();
    m_foundCount = 0;
    m_changed = true;
}

qsizetype HeaderMemory::messageCount() const {
    qsizetype count = 0;
    for (const Box& box : m_mailboxes)
        count += box.ids.size();
    return count;
}

QByteArray HeaderMemory::toBytes() const {
    BinaryWriter out;
    // The magic, the version and the mailbox count.
    qsizetype size = kMagic.size() + 8;
    for (const Box& box : m_mailboxes) {
        // The names are short.
        size += 64 * 4 + 4;
        for (const QByteArrayView id : box.ids)
            size += recordAt(id).size();
    }
    out.reserve(size);
    out.raw(kMagic);
    out.u32(kVersion);
    out.u32(static_cast<quint32>(m_mailboxes.size()));
    for (auto box = m_mailboxes.cbegin(); box != m_mailboxes.cend(); ++box) {
        out.text(box.key().username);
        out.text(box.key().server);
        out.text(box.key().port);
        out.u32(static_cast<quint32>(box->ids.size()));
        for (const QByteArrayView id : box->ids)
            out.raw(recordAt(id));
    }
    return out.take();
}

HeaderMemory::Read HeaderMemory::read(const QByteArray& bytes) {
    Read result;
    HeaderMemory& memory = result.memory;
    // An oversized file is refused whole, leaving the memory empty.
    if (bytes.size() > kLargestFile) {
        result.damage = QStringLiteral("it is larger than %1 MB").arg(kLargestFile / 1024 / 1024);
        return result;
    }
    if (!bytes.startsWith(kMagic)) {
        result.damage = QStringLiteral("it is not a header memory file");
        return result;
    }
    const QByteArrayView all(bytes);
    // The reader starts after the magic.
    BinaryReader in(all.sliced(kMagic.size()));
    quint32 version = 0;
    quint32 mailboxes = 0;
    if (!in.u32(version) || version != kVersion || !in.u32(mailboxes)) {
        result.damage = QStringLiteral("it is not a header memory file of this version");
        return result;
    }
    const QString cutShort = QStringLiteral("it is cut short");
    const QString damaged = QStringLiteral("an entry of it is damaged");
    // Reading stops at the first damage. Mailboxes read before it are kept.
    for (quint32 i = 0; i < mailboxes && result.damage.isEmpty(); ++i) {
        AccountId mailbox;
        quint32 count = 0;
        if (!in.text(mailbox.username) || !in.text(mailbox.server) || !in.text(mailbox.port) ||
            !in.u32(count)) {
            result.damage = cutShort;
            break;
        }
        // The records are used where they lie in what was read.
        Box box;
        // The box shares the file's bytes, so the views index makes into them stay valid.
        box.records = {bytes};
        // No more ids are made room for than the rest of the file could hold.
        box.ids.reserve(static_cast<qsizetype>(std::min<qint64>(count, in.remaining() / 25)));
        // The records start at the reader's position within the whole file.
        const qsizetype at = all.size() - in.remaining();
        qsizetype end = 0;
        switch (index(box, all.sliced(at), count, &end)) {
        case Indexed::Whole: {
            QByteArrayView records;
            // The reader moves past the records that index checked.
            in.raw(end, records);
            break;
        }
        case Indexed::CutShort:
            result.damage = cutShort;
            break;
        case Indexed::Damaged:
            result.damage = damaged;
            break;
        }
        // A damaged mailbox still keeps the records indexed before the damage.
        if (!box.ids.isEmpty())
            memory.m_mailboxes.insert(mailbox, std::move(box));
    }
    // This is checked only when nothing else was damaged.
    if (result.damage.isEmpty() && in.remaining() != 0)
        result.damage = QStringLiteral("it holds bytes past its end (%1)").arg(in.remaining());
    return result;
}

} // namespace mervantic
