/*
 * Keeps, per mailbox, a hash from message digest to seen/new icon, together with a running
 * estimate of its memory cost, and writes and reads it as a binary file. remember goes through
 * box, which caches the last mailbox used; clear, forgetMailbox, moveMailbox and moves drop that
 * cache because the pointer it holds may no longer be valid. The stored form is the magic, a
 * version, the mailbox count, then for each mailbox its three names, its entry count and its
 * 17-byte entries of digest and icon byte. read keeps whatever it parsed before any damage and
 * reports the damage, while fromBytes accepts only undamaged input.
 */
#include "mail/SeenMemory.h"

#include "mail/BinaryForm.h"

namespace mervantic {

namespace {

// "MERVSEEN", a version, the mailboxes; each its three names and its messages (digest, icon).
constexpr QByteArrayView kMagic("MERVSEEN");
// read refuses any other version.
constexpr quint32 kVersion = 1;
// 16 digest bytes and one icon byte, as toBytes writes them.
constexpr qsizetype kEntryBytes = 17;
// What an entry costs: its digest and icon, and its share of the table that finds it.
constexpr qsizetype kEntryCost = 48;

} // namespace

std::optional<MailIcon> SeenMemory::find(const AccountId& mailbox,
                                         const MessageDigest& digest) const {
    const auto box = m_mailboxes.constFind(mailbox);
    if (box == m_mailboxes.cend())
        return std::nullopt;
    // An unknown mailbox and an unknown digest both give nullopt.
    const auto found = box->constFind(digest);
    if (found == box->cend())
        return std::nullopt;
    return *found;
}

SeenMemory::SeenMemory(SeenMemory&& other) noexcept
    : m_mailboxes(std::move(other.m_mailboxes))
    , m_cost(std::exchange(other.m_cost, 0)) {
    // The moved-from object's cached pointer would point into the hash this object now owns.
    other.m_lastBox = nullptr;
}

SeenMemory& SeenMemory::operator=(SeenMemory&& other) noexcept {
    m_mailboxes = std::move(other.m_mailboxes);
    m_cost = std::exchange(other.m_cost, 0);
    m_lastBox = nullptr;
    // Left empty so that it agrees with its cost of 0.
    other.m_mailboxes.clear();
    other.m_lastBox = nullptr;
    return *this;
}

SeenMemory::Box& SeenMemory::box(const AccountId& mailbox) {
    // Repeated calls for one mailbox skip the lookup; operator[] below adds an empty box for a
    // mailbox not yet known.
    if (m_lastBox != nullptr && m_lastMailbox == mailbox)
        return *m_lastBox;
    // A new mailbox may move the others: nothing is kept at hand across it.
    m_lastBox = &m_mailboxes[mailbox];
    m_lastMailbox = mailbox;
    return *m_lastBox;
}

void SeenMemory::remember(const AccountId& mailbox, const MessageDigest& digest, MailIcon icon) {
    Box& messages = box(mailbox);
    const qsizetype before = messages.size();
    messages.insert(digest, icon);
    // Cost grows only by entries added: a digest already held just has its icon replaced. E.g.
    // with 3 entries, a new digest makes 4 and adds 48 to the cost.
    m_cost += (messages.size() - before) * kEntryCost;
}

void SeenMemory::forgetMailbox(const AccountId& mailbox) {
    const auto found = m_mailboxes.find(mailbox);
    if (found == m_mailboxes.end())
        return;
    m_cost -= found->size() * kEntryCost;
    m_mailboxes.erase(found);
    // The cached pointer may have been the erased box.
    m_lastBox = nullptr;
}

void SeenMemory::moveMailbox(const AccountId& from, const AccountId& to) {
    const auto found = m_mailboxes.find(from);
    // Moving a mailbox onto itself, or moving an unknown one, changes nothing, and the target's
    // entries survive.
    if (from == to || found == m_mailboxes.end())
        return;
    Box messages = std::move(*found);
    m_mailboxes.erase(found);
    // Entries already under the target are dropped with their cost; the moved entries' cost was
    // counted already and stays.
    forgetMailbox(to);
    m_mailboxes.insert(to, std::move(messages));
    m_lastBox = nullptr;
}

void SeenMemory::clear() {
    m_mailboxes.clear();
    m_cost = 0;
    m_lastBox = nullptr;
}

qsizetype SeenMemory::messageCount() const {
    qsizetype count = 0;
    for (const auto& box : m_mailboxes)
        count += box.size();
    return count;
}

QByteArray SeenMemory::toBytes() const {
    BinaryWriter out;
    // The names are short; each entry is its digest and its icon.
    out.reserve(kMagic.size() + 8 + m_mailboxes.size() * (64 * 4 + 4) + messageCount() * 17);
    out.raw(kMagic);
    out.u32(kVersion);
    out.u32(static_cast<quint32>(m_mailboxes.size()));
    // QHash order is unspecified, so two saves of equal memories may list entries differently;
    // read does not depend on order.
    for (auto box = m_mailboxes.cbegin(); box != m_mailboxes.cend(); ++box) {
        out.text(box.key().username);
        out.text(box.key().server);
        out.text(box.key().port);
        out.u32(static_cast<quint32>(box->size()));
        for (auto entry = box->cbegin(); entry != box->cend(); ++entry) {
            out.raw(QByteArrayView(reinterpret_cast<const char*>(entry.key().bytes.data()),
                                   qsizetype{16}));
            // The icon is stored as its enum value in one byte; read accepts only Seen and New
            // back.
            const char icon = static_cast<char>(entry.value());
            out.raw(QByteArrayView(&icon, 1));
        }
    }
    return out.take();
}

std::optional<SeenMemory> SeenMemory::fromBytes(QByteArrayView bytes) {
    Read read = SeenMemory::read(bytes);
    // Unlike read, any damage discards the whole memory.
    if (!read.damage.isEmpty())
        return std::nullopt;
    return std::move(read.memory);
}

SeenMemory::Read SeenMemory::read(QByteArrayView bytes) {
    Read result;
    SeenMemory& memory = result.memory;
    // Checked before any parsing, so an oversized input yields an empty memory.
    if (bytes.size() > kLargestFile) {
        result.damage = QStringLiteral("it is larger than %1 MB").arg(kLargestFile / 1024 / 1024);
        return result;
    }
    if (!bytes.startsWith(kMagic)) {
        result.damage = QStringLiteral("it is not a seen-mail file");
        return result;
    }
    BinaryReader in(bytes.sliced(kMagic.size()));
    quint32 version = 0;
    quint32 mailboxes = 0;
    if (!in.u32(version) || version != kVersion || !in.u32(mailboxes)) {
        result.damage = QStringLiteral("it is not a seen-mail file of this version");
        return result;
    }
    const QString cutShort = QStringLiteral("it is cut short");
    for (quint32 i = 0; i < mailboxes && result.damage.isEmpty(); ++i) {
        AccountId mailbox;
        quint32 count = 0;
        if (!in.text(mailbox.username) || !in.text(mailbox.server) || !in.text(mailbox.port) ||
            !in.u32(count)) {
            result.damage = cutShort;
            break;
        }
        // The entries that are there are read, up to where the file was cut.
        qint64 whole = count;
        // Multiplied in 64 bits so that a count near 2^32 cannot wrap. E.g. count 10 with 100
        // bytes left: 170 > 100, so 5 entries (85 bytes) are read and the file is reported cut
        // short.
        if (qint64{count} * kEntryBytes > in.remaining()) {
            whole = in.remaining() / kEntryBytes;
            result.damage = cutShort;
        }
        // A mailbox named twice in the file merges into one box, and a repeated digest keeps the
        // later icon.
        QHash<MessageDigest, MailIcon>& box = memory.m_mailboxes[mailbox];
        // whole never exceeds what the remaining bytes can hold, so a huge claimed count cannot
        // reserve a huge table.
        box.reserve(static_cast<qsizetype>(whole));
        for (qint64 n = 0; n < whole; ++n) {
            QByteArrayView entry;
            // Each read has its 17 bytes, because whole was bounded by the remaining bytes.
            in.raw(kEntryBytes, entry);
            const auto icon = static_cast<MailIcon>(entry[16]);
            if (icon != MailIcon::Seen && icon != MailIcon::New) {
                result.damage = QStringLiteral("an entry of it is damaged");
                // Entries before the bad one stay, and the outer loop stops at the damage.
                break;
            }
            MessageDigest digest;
            std::memcpy(digest.bytes.data(), entry.data(), digest.bytes.size());
            box.insert(digest, icon);
        }
    }
    // Trailing bytes are reported only when nothing else was; in the example above, the 15
    // leftover bytes go unmentioned.
    if (result.damage.isEmpty() && in.remaining() != 0)
        result.damage = QStringLiteral("it holds bytes past its end (%1)").arg(in.remaining());
    // Counted from the entries kept, so digests read twice are counted once.
    memory.m_cost = memory.messageCount() * kEntryCost;
    return result;
}

} // namespace mervantic
