/*
 * Derives what a sign-in asks for from a provider's endpoints: any extra scopes joined onto its
 * scope string, and the client an account signs in as.
 */
#include "signin/OAuthEndpoints.h"

#include "store/ConnectionSettings.h"

namespace mervantic {

std::optional<OAuthEndpoints> OAuthEndpoints::withExtraScope(const QString& extra,
                                                             QString* why) const {
    OAuthEndpoints asked = *this;
    // Example: scope "openid offline_access" with extra " mail.read  openid" gives "openid
    // offline_access mail.read", because empty parts are skipped and a scope already asked for is
    // not added twice.
    const QStringList scopes = extra.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& added : scopes) {
        for (const QChar c : added) {
            if (c.unicode() < 0x21 || c.unicode() > 0x7E || c == QLatin1Char('"') ||
                c == QLatin1Char('\\')) {
                *why = QStringLiteral("the extra scope \"%1\" holds a character no scope may hold")
                           .arg(added);
                return std::nullopt;
            }
        }
        if (!asked.scope.split(QLatin1Char(' ')).contains(added))
            asked.scope += QLatin1Char(' ') + added;
    }
    return asked;
}

OAuthClient clientOf(const SignIn& signIn, const OAuthEndpoints& endpoints) {
    // An id that is blank or only whitespace falls back to the built-in client, whose id may
    // itself be empty.
    if (!signIn.clientId.trimmed().isEmpty())
        return {signIn.clientId.trimmed(), signIn.clientSecret.trimmed()};
    return endpoints.builtInClient;
}

} // namespace mervantic
