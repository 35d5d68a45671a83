// What an IMAP server sends, over arbitrary bytes given in pieces (the first byte says where the
// input is cut): the reader either reads whole responses within its bounds or says why it
// stopped, and then takes nothing more.
#include "imap/ResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// No value read may be larger than the bounds allow, nor nest deeper.
void check(const mervantic::imap::Value& value,
           const mervantic::imap::ResponseReader::Bounds& bounds, int depth) {
    if (depth > bounds.deepestNesting + 1 || value.text.size() > bounds.largestResponse)
        std::abort();
    for (const mervantic::imap::Value& item : value.items)
        check(item, bounds, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    mervantic::imap::ResponseReader::Bounds bounds;
    bounds.longestLine = 512;
    bounds.largestLiteral = 1024;
    bounds.largestResponse = 4096;
    bounds.deepestNesting = 8;
    mervantic::imap::ResponseReader reader(bounds);
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    const qsizetype cut = length == 0 ? 0 : data[0] % (length + 1);
    reader.add(QByteArrayView(bytes, cut));
    reader.add(QByteArrayView(bytes + cut, length - cut));
    while (std::optional<mervantic::imap::Response> response = reader.next()) {
        for (const mervantic::imap::Value& value : response->values)
            check(value, bounds, 0);
        for (const mervantic::imap::Value& value : response->code)
            check(value, bounds, 0);
    }
    if (reader.failed() && reader.next())
        std::abort();
    return 0;
}
