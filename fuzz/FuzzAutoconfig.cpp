// A domain's autoconfiguration document, as any web server may send it: whatever comes, what
// is taken from it is a usable server (a host name, a port in range, a known security) and
// nothing else.
#include "finder/AutoconfigDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString why;
    const mervantic::AutoconfigDocument document =
        mervantic::AutoconfigDocument::parse(xml, QStringLiteral("kim@example.org"), &why);
    if (document.pop3Servers.isEmpty() && why.isEmpty())
        std::abort();
    for (const auto& server : document.pop3Servers) {
        if (!mervantic::AutoconfigDocument::isHostName(server.hostname) || server.port < 1 ||
            server.port > 65535)
            std::abort();
    }
    if (document.displayName.size() > 80)
        std::abort();
    return 0;
}
