/*
 * Keeps each account's OAuth2 refresh token and its keyring password through a SecretStore
 * keyring, and caches access tokens in memory in m_access, keyed by keyring name.
 * requestAccessToken() serves a cached token while it has more than kRenewBeforeSeconds left.
 * Otherwise it looks up the provider, and renew() reads the refresh token, trades it at the
 * provider, caches the result and writes back any replaced refresh token. keep() stores a fresh
 * grant after a sign-in, while removeAll() and forget() drop what is kept. Every answer arrives
 * through a callback, with failures as text for the user.
 */
#include "signin/KeptSecrets.h"

namespace mervantic {

namespace {
// Appended to every "Sign-in needed" text to tell the user where to sign in again.
const QString kWhere = QStringLiteral("; press Enter on the account's row in the mail list, or "
                                      "choose the account on the Configure Usernames page and "
                                      "press \"Sign-In...\"");
// Named in failure texts; the label below is what the keyring shows beside the entry.
const QString kRefreshTokenWhat = QStringLiteral("sign-in of this account");
const QString kRefreshTokenLabel = QStringLiteral("OAuth2 sign-in");
// The keyring's names of an account's secrets: a kind, then the account's secret name.
const QString kRefreshTokenKind = QStringLiteral("oauth2-refresh-token/");
// Both kinds share the account's secret name, so one name gives two keyring entries, one per
// prefix.
const QString kPasswordKind = QStringLiteral("password/");
} // namespace

QString KeptSecrets::signInNeeded(const QString& why) {
    // For example, a reason "the token was refused" becomes "Sign-in needed: the token was
    // refused; press Enter on the account's row ...".
    return QStringLiteral("Sign-in needed: ") + why + kWhere;
}

QString KeptSecrets::label(const QString& what, const AccountId& account) {
    // Fills in the kind of secret, then the account's username, server and port.
    return QStringLiteral("Mervantic: %1 of %2 at %3, port %4")
        .arg(what, account.username, account.server, account.port);
}

void KeptSecrets::describe(const AccountId& account, std::function<void(const QString&)> told) {
    const bool oauth2 = m_context.connections.signIn(account).oauth2();
    // A password account whose password is not in the keyring is answered without reading the
    // keyring.
    if (!oauth2 && !m_context.connections.passwordInKeyring(account)) {
        told(QStringLiteral("The password is kept in the account file."));
        return;
    }
    // An OAuth2 account with no existing secret name is told it is not signed in, without reading
    // the keyring.
    const QString kept = m_context.connections.existingSecretName(account);
    if (oauth2 && kept.isEmpty()) {
        told(QStringLiteral("Not signed in on this computer."));
        return;
    }
    const QString name = oauth2 ? kRefreshTokenKind + kept : passwordName(account);
    const QString what = oauth2 ? kRefreshTokenWhat : QStringLiteral("password of this account");
    m_context.keyring.read(name, [oauth2, what, told](const SecretStore::Answer& answer) {
        // A read that is done but empty counts as nothing kept. Only a failure other than NotFound
        // is reported as not known, together with its reason.
        if (answer.done() && !answer.secret.isEmpty())
            told(oauth2 ? QStringLiteral("Signed in: the sign-in is kept in the desktop keyring.")
                        : QStringLiteral("The password is kept in the desktop keyring."));
        else if (answer.outcome == SecretStore::Answer::Outcome::NotFound || answer.done())
            told(oauth2 ? QStringLiteral("Not signed in on this computer.")
                        : QStringLiteral("The desktop keyring holds no password of this account: "
                                         "enter it again."));
        else
            told(QStringLiteral("Not known: ") + secretStoreFailure(answer, what) +
                 QLatin1Char('.'));
    });
}

QString KeptSecrets::secretName(const AccountId& account) {
    // Builds the refresh-token entry name, the same key m_access uses for the account's cached
    // access token.
    return kRefreshTokenKind + m_context.connections.secretName(account);
}

void KeptSecrets::remember(const QString& name, const OAuthGrant& grant) {
    // The expiry is the clock's now plus expiresInSeconds; for example, 3600 gives an expiry one
    // hour on.
    m_access[name] = {grant.accessToken.toUtf8(),
                      m_context.clock.now().addSecs(grant.expiresInSeconds)};
}

void KeptSecrets::requestAccessToken(const AccountId& account, Callback callback) {
    const SignIn signIn = m_context.connections.signIn(account);
    // A password account gets an empty token and a reason instead.
    if (!signIn.oauth2()) {
        callback({{}, QStringLiteral("the account does not sign in with OAuth2")});
        return;
    }
    const QString name = secretName(account);
    const auto cached = m_access.find(name);
    // A token with fewer seconds left than kRenewBeforeSeconds is renewed, and so is one already
    // past expiry, where secsTo() is negative.
    if (cached != m_access.end() &&
        m_context.clock.now().secsTo(cached->second.expiresAt) > kRenewBeforeSeconds) {
        callback({cached->second.token, {}});
        return;
    }
    // The provider's endpoints are looked up again for each renewal.
    m_context.directory.find(
        signIn.provider, [this, account, signIn, callback](
                             const std::optional<OAuthEndpoints>& endpoints, const QString& why) {
            if (!endpoints) {
                callback({{}, QStringLiteral("The sign-in could not be renewed: ") + why});
                return;
            }
            renew(account, *endpoints, signIn, callback);
        });
}

void KeptSecrets::renew(const AccountId& account, const OAuthEndpoints& endpoints,
                        const SignIn& signIn, Callback callback) {
    const QString name = secretName(account);
    // Made now, for writing back a replaced refresh token.
    const QString tokenLabel = label(kRefreshTokenLabel, account);
    m_context.keyring.read(name, [this, name, tokenLabel, endpoints, signIn,
                                  callback](const SecretStore::Answer& kept) {
        // An absent or empty entry means the account must sign in. Other keyring failures are
        // reported as such, not as a needed sign-in.
        if (kept.outcome == SecretStore::Answer::Outcome::NotFound ||
            (kept.done() && kept.secret.isEmpty())) {
            callback({{},
                      signInNeeded(QStringLiteral("the account signs in with %1 (OAuth2) "
                                                  "and has not signed in on this computer")
                                       .arg(endpoints.name))});
            return;
        }
        if (!kept.done()) {
            callback(
                {{}, QStringLiteral("No sign-in: ") + secretStoreFailure(kept, kRefreshTokenWhat)});
            return;
        }
        // The refresh token is kept as UTF-8 bytes and turned back into text for the provider.
        m_context.refresh.renew(
            endpoints, clientOf(signIn, endpoints), QString::fromUtf8(kept.secret),
            [this, name, tokenLabel, kept, callback](const OAuthRefresh::Answer& answer) {
                switch (answer.outcome) {
                case OAuthRefresh::Answer::Outcome::Renewed:
                    remember(name, answer.grant);
                    // A provider that turns its refresh tokens over gives the next one here; the
                    // old one may already be dead, so the new one is kept before the log-on.
                    if (!answer.grant.refreshToken.isEmpty() &&
                        answer.grant.refreshToken.toUtf8() != kept.secret) {
                        // Captured by value in the write callback, which runs after this one has
                        // returned.
                        const QByteArray token = answer.grant.accessToken.toUtf8();
                        m_context.keyring.write(
                            name, answer.grant.refreshToken.toUtf8(), tokenLabel,
                            [callback, token](const SecretStore::Answer& written) {
                                // The token got goes on; a sign-in that could not be kept
                                // will be needed again, and the user hears it now.
                                callback(
                                    {token,
                                     {},
                                     written.done()
                                         ? QString()
                                         : QStringLiteral("The renewed sign-in could not "
                                                          "be kept: ") +
                                               secretStoreFailure(written, kRefreshTokenWhat)});
                            });
                        return;
                    }
                    // When no new refresh token came, or the same one did, the kept one stays and
                    // the access token goes back at once.
                    callback({answer.grant.accessToken.toUtf8(), {}, {}});
                    return;
                case OAuthRefresh::Answer::Outcome::Refused:
                    // The cached token is dropped, so the next request goes to the provider again
                    // rather than reusing it.
                    m_access.erase(name);
                    callback({{}, signInNeeded(answer.why)});
                    return;
                case OAuthRefresh::Answer::Outcome::Unreachable:
                    // An unreachable provider is not taken as a needed sign-in; the kept refresh
                    // token stays for a later try.
                    callback(
                        {{}, QStringLiteral("The sign-in could not be renewed: ") + answer.why});
                    return;
                }
            });
    });
}

QString KeptSecrets::passwordName(const AccountId& account) {
    return kPasswordKind + m_context.connections.secretName(account);
}

void KeptSecrets::requestPassword(const AccountId& account, Callback callback) {
    m_context.keyring.read(passwordName(account), [callback](const SecretStore::Answer& kept) {
        // A completed read passes its secret on even when the secret is empty.
        if (kept.done())
            callback({kept.secret, {}});
        else
            callback({{},
                      QStringLiteral("No password: ") +
                          secretStoreFailure(kept, QStringLiteral("password of this account"))});
    });
}

void KeptSecrets::removeAll(const AccountId& account) {
    const QString name = m_context.connections.existingSecretName(account);
    // With no existing name, nothing is in the cache or the keyring to remove.
    if (name.isEmpty())
        return;
    // The cached access token goes too, so no later request is served from it.
    m_access.erase(kRefreshTokenKind + name);
    for (const QString& kind : {kRefreshTokenKind, kPasswordKind})
        m_context.keyring.remove(kind + name, [](const SecretStore::Answer&) {});
}

void KeptSecrets::forget(const AccountId& account) {
    // Only the in-memory access token is dropped. The refresh token stays in the keyring, so the
    // next request renews.
    m_access.erase(secretName(account));
}

void KeptSecrets::keep(const AccountId& account, const OAuthGrant& grant,
                       std::function<void(const QString&)> done) {
    const QString name = secretName(account);
    // Cached first, so the access token can be used even when no refresh token comes or the
    // keyring write fails.
    remember(name, grant);
    // A non-empty text here is what AccountSignIn reports in ended() as the failure.
    if (grant.refreshToken.isEmpty()) {
        done(QStringLiteral("the provider gave no refresh token, so the sign-in lasts only "
                            "until the access token expires"));
        return;
    }
    m_context.keyring.write(name, grant.refreshToken.toUtf8(), label(kRefreshTokenLabel, account),
                            [done](const SecretStore::Answer& answer) {
                                done(answer.done() ? QString()
                                                   : secretStoreFailure(answer, kRefreshTokenWhat));
                            });
}

} // namespace mervantic
