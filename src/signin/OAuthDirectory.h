#pragma once

#include "signin/OAuthEndpoints.h"

#include <QNetworkAccessManager>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace mervantic {

// Finds a provider's endpoints: the built-in ones by name, any other through OpenID Connect
// discovery at its issuer URL (remembered for the session).
class OAuthDirectory {
public:
    using Answer = std::function<void(std::optional<OAuthEndpoints>, const QString& why)>;

    explicit OAuthDirectory(QNetworkAccessManager& network);

    // Puts other endpoints in the place of a built-in provider (the tests' local one).
    void setBuiltIn(const QString& name, OAuthEndpoints endpoints);

    // Answers at once for a built-in provider or one discovered before, later otherwise.
    void find(const QString& provider, Answer answer);

    // Largest discovery document read; a provider's is a few kilobytes.
    static constexpr qint64 kLargestDocument = 256 * 1024;

private:
    QNetworkAccessManager& m_network;
    std::map<QString, OAuthEndpoints> m_known;
};

} // namespace mervantic
