// Header extraction over arbitrary message bytes, with every date format.
#include "check/HeaderExtraction.h"
#include "mail/DateNormaliser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<mervantic::MessageHeaders> headers = mervantic::extractHeaders(message);
    // Input that extraction turns down ends the run here, so only bytes taken as a message reach
    // the date normaliser.
    if (!headers)
        return 0;
    // Each of formats 1 to 6 runs over the same date text, so any one format's path can fail on
    // it.
    for (int format = 1; format <= 6; ++format)
        (void)mervantic::normaliseDate(headers->date, format);
    return 0;
}
