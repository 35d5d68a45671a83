// The UIDL listing over arbitrary bytes: the first two bytes give the message count STAT
// claimed, the rest is the listing. A listing taken as sound holds one unique, well-formed id
// for every message.
#include "pop3/UniqueIdListing.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::int32_t count = data[0] | (data[1] << 8);
    const QByteArrayView lines(reinterpret_cast<const char*>(data + 2),
                               static_cast<qsizetype>(size - 2));
    const mervantic::UniqueIdListing listing =
        mervantic::UniqueIdListing::parse(lines, count, false);
    if (!listing.usable())
        return 0;
    if (listing.ids.size() != static_cast<std::size_t>(count))
        std::abort();
    QSet<QByteArray> seen;
    for (const QByteArray& id : listing.ids) {
        if (id.isEmpty() || id.size() > mervantic::UniqueIdListing::kLongestId || seen.contains(id))
            std::abort();
        seen.insert(id);
    }
    return 0;
}
