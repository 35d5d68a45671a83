#pragma once

#include "store/ConnectionSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace mervantic {

// The account a connection is made for: who it is, where its server is, how the connection is
// protected and how it signs in. The run sets it for each account in turn; the connection
// completes it with the account's settings and secrets before it connects, and from then on it
// stays as it is until the conversation is over.
struct AccountTarget {
    QString displayName;
    QString username;
    QString password;
    QString server;
    QString port;
    Protocol protocol = Protocol::Pop3;
    Security security = Security::None;
    SignIn signIn;
    // The OAuth2 access token of this log-on; empty for a password sign-in.
    QByteArray accessToken;

    AccountId id() const { return {username, server, port}; }

    // The port text as a number; nothing when it is none.
    std::optional<int> portNumber() const {
        bool ok = false;
        const int number = port.trimmed().toInt(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }

    void clear() { *this = AccountTarget(); }
};

} // namespace mervantic
