/*
 * Checks a UIDL reply against the message count from STAT and keeps it only when every message has
 * exactly one well-formed id and no two messages share one. Any flaw yields an empty listing
 * carrying the reason instead. longestReply sizes how much of the reply may be kept, and idOf
 * reads an id by message number.
 */
#include "pop3/UniqueIdListing.h"

#include <QSet>

namespace mervantic {

namespace {

bool isIdCharacter(char c) {
    return c >= 0x21 && c <= 0x7E;
}

UniqueIdListing refused(const QString& why) {
    return {{}, why};
}

} // namespace

QByteArrayView UniqueIdListing::idOf(std::int32_t number) const {
    // Message 0, a number past the last, and any number in an unusable listing (which has no ids)
    // all give an empty view.
    if (number < 1 || static_cast<std::size_t>(number) > ids.size())
        return {};
    return ids[static_cast<std::size_t>(number - 1)];
}

qsizetype UniqueIdListing::longestReply(std::int32_t messageCount) {
    constexpr qsizetype kPerMessage = 11 + 1 + kLongestId + 2;
    // However many messages a server claims, the listing never holds more than this in memory.
    constexpr qsizetype kMost = qsizetype{256} * 1024 * 1024;
    // For 1000 messages this is 4096 + 1000 × 84 = 88096 bytes; a negative count counts as 0,
    // giving 4096, and no count goes past 256 MiB.
    return std::min(kMost, 4096 + kPerMessage * std::max<qsizetype>(messageCount, 0));
}

UniqueIdListing UniqueIdListing::parse(QByteArrayView lines, std::int32_t messageCount, bool cut) {
    // A cut reply is refused before any line is looked at, since its later lines are missing.
    if (cut)
        return refused(QStringLiteral("The Listing Was Longer Than Its Messages Allow"));
    if (messageCount < 0)
        return refused(QStringLiteral("No Message Count"));
    UniqueIdListing listing;
    // One empty slot per message; a filled slot is how a second line for the same number is
    // caught.
    listing.ids.resize(static_cast<std::size_t>(messageCount));
    QSet<QByteArrayView> seen;
    seen.reserve(messageCount);
    std::int32_t listed = 0;
    qsizetype start = 0;
    while (start < lines.size()) {
        qsizetype end = lines.indexOf('\n', start);
        if (end < 0)
            end = lines.size();
        QByteArrayView line = lines.sliced(start, end - start);
        start = end + 1;
        // Lines may end with CR LF or a lone LF; blank lines are skipped.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype blank = line.indexOf(' ');
        // A line without a blank, or one that starts with a blank, has no number in front.
        if (blank <= 0)
            return refused(QStringLiteral("A Line Without A Message Number And An Id"));
        bool ok = false;
        const int number = line.first(blank).toInt(&ok);
        if (!ok || number < 1 || number > messageCount)
            return refused(QStringLiteral("A Message Number Outside 1 To %1").arg(messageCount));
        QByteArrayView id = line.sliced(blank + 1);
        // Blanks after the id are tolerated; none inside it.
        while (id.endsWith(' '))
            id.chop(1);
        if (id.isEmpty() || id.size() > kLongestId ||
            !std::all_of(id.begin(), id.end(), isIdCharacter))
            return refused(QStringLiteral("A Malformed Id For Message %1").arg(number));
        QByteArray& slot = listing.ids[static_cast<std::size_t>(number - 1)];
        if (!slot.isEmpty())
            return refused(QStringLiteral("Message %1 Listed Twice").arg(number));
        slot = id.toByteArray();
        ++listed;
    }
    // Duplicates were refused above, so equal counts mean every number from 1 to messageCount was
    // listed once. With 3 messages and only lines for 1 and 2, this gives "2 Of 3 Messages
    // Listed".
    if (listed != messageCount)
        return refused(QStringLiteral("%1 Of %2 Messages Listed").arg(listed).arg(messageCount));
    // Ids are compared once all are in: the views point into the listing's own copies.
    for (const QByteArray& id : listing.ids) {
        if (seen.contains(id))
            return refused(QStringLiteral("Two Messages With One Id"));
        seen.insert(id);
    }
    return listing;
}

} // namespace mervantic
