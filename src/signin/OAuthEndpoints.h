#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace mervantic {

struct SignIn;

// The application a user registered with a provider.
struct OAuthClient {
    QString id;
    // A desktop application's secret, which some providers give and none keeps secret.
    QString secret;
};

// Where a provider signs its users in and hands out tokens, and what a mail program asks for.
struct OAuthEndpoints {
    // The provider as the user knows it ("Microsoft"), for the words shown.
    QString name;
    QUrl authorization;
    QUrl token;
    QString scope;
    // Further parameters of the sign-in request (Google gives a refresh token only when asked).
    std::vector<std::pair<QString, QString>> extraParameters;
    // Whether its mail servers take the standard OAUTHBEARER (RFC 7628) when they offer it;
    // Microsoft's take only XOAUTH2, whatever they list.
    bool oauthBearer = true;
    // The application this build of the program is registered as with the provider, when its
    // packager registered one (a build option; empty by default): users of such a build need
    // not register their own.
    OAuthClient builtInClient = {};

    // The same, asking for `extra` scopes too (blank-separated). Nothing, with why, when one of
    // them holds a character a scope may not (RFC 6749: printable ASCII but '"' and '\').
    std::optional<OAuthEndpoints> withExtraScope(const QString& extra, QString* why) const;
};

// The application an account signs in as: the one the user registered, else the one this build
// carries for the provider; an empty id when there is neither.
OAuthClient clientOf(const SignIn& signIn, const OAuthEndpoints& endpoints);

} // namespace mervantic
