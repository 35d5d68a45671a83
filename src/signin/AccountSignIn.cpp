/*
 * Runs an account's OAuth2 sign-in in steps. start() looks up the provider's endpoints through the
 * directory, then begin() builds the OAuthSignIn flow and opens the browser, and the flow's
 * finished signal hands the grant to KeptSecrets for the keyring. Every asynchronous answer
 * carries the attempt number it was made for, and it is dropped once m_attempt has moved on, so a
 * cancelled or replaced sign-in cannot end the current one. finish() is the one place that clears
 * m_running and emits ended().
 */
#include "signin/AccountSignIn.h"

#include "platform/Desktop.h"
#include "signin/KeptSecrets.h"

namespace mervantic {

AccountSignIn::AccountSignIn(Context context, QObject* parent)
    : QObject(parent)
    , m_context(context) {}

AccountSignIn::~AccountSignIn() = default;

void AccountSignIn::start(const AccountId& account) {
    // Any sign-in under way first ends with ended() saying it was cancelled.
    cancel();
    // Taken after cancel() has already bumped the counter, so this attempt has a number of its
    // own.
    const quint64 attempt = ++m_attempt;
    m_account = account;
    m_running = true;
    const SignIn signIn = m_context.connections.signIn(account);
    // An account that uses its password ends at once with that text as the failure, and nothing is
    // asked of the provider.
    if (!signIn.oauth2()) {
        finish(account, QStringLiteral("the account signs in with its password"));
        return;
    }
    Q_EMIT progress(QStringLiteral("Asking %1 for its sign-in page...").arg(signIn.provider));
    m_context.directory.find(
        signIn.provider, [this, attempt, account](const std::optional<OAuthEndpoints>& endpoints,
                                                  const QString& why) {
            // The answer belongs to an attempt given up or replaced meanwhile.
            if (attempt != m_attempt)
                return;
            if (!endpoints) {
                finish(account, why);
                return;
            }
            begin(account, *endpoints);
        });
}

void AccountSignIn::begin(const AccountId& account, const OAuthEndpoints& provider) {
    const SignIn signIn = m_context.connections.signIn(account);
    QString badScope;
    // Adds the account's extra scope to the provider's. A scope it refuses ends the sign-in with
    // the reason left in badScope.
    const std::optional<OAuthEndpoints> asked =
        provider.withExtraScope(signIn.extraScope, &badScope);
    if (!asked) {
        finish(account, badScope);
        return;
    }
    const OAuthEndpoints& endpoints = *asked;
    const OAuthClient client = clientOf(signIn, endpoints);
    if (client.id.isEmpty()) {
        finish(account, QStringLiteral("the application (client) ID is empty: register the "
                                       "program with the provider first (see Help)"));
        return;
    }
    m_flow = std::make_unique<OAuthSignIn>(endpoints, client, account.username, m_context.network);
    m_flow->setTimeoutMs(m_timeoutMs);
    // The lambdas below capture this number, not m_attempt, so each one can tell whether its own
    // attempt is still current.
    const quint64 attempt = m_attempt;
    connect(m_flow.get(), &OAuthSignIn::finished, this,
            [this, attempt, account](const OAuthGrant& grant, const QString& failure) {
                if (attempt != m_attempt)
                    return;
                // The flow is done with; it goes once its signal has returned.
                m_flow.release()->deleteLater();
                if (!failure.isEmpty()) {
                    finish(account, failure);
                    return;
                }
                Q_EMIT progress(QStringLiteral("Keeping the sign-in in the desktop keyring..."));
                // The keyring's answer is checked against the attempt as well. Its text, empty
                // when the token was kept, is the failure.
                m_context.tokens.keep(account, grant, [this, attempt, account](const QString& why) {
                    if (attempt == m_attempt)
                        finish(account, why);
                });
            });
    QString why;
    // Reset before start(), because the address callback may set it while start() runs. The
    // progress text after start() depends on it.
    m_noBrowser = false;
    const QString user = account.username;
    const bool started = m_flow->start(
        [this, attempt, user](const QUrl& url) {
            // Nothing more is needed when the attempt is gone or the desktop opened the page.
            if (attempt != m_attempt || m_context.desktop.openUrl(url))
                return;
            // Said at once: waiting five minutes for a page nobody sees leaves the user
            // nowhere.
            m_noBrowser = true;
            Q_EMIT browserNotOpened(url);
            Q_EMIT progress(QStringLiteral("No browser opened: this desktop has none set to open "
                                           "web pages. Open the address below in a browser of "
                                           "your choice (Copy puts it on the clipboard) and sign "
                                           "in there as %1. Waiting up to %2 minutes.")
                                .arg(user)
                                .arg(m_timeoutMs / 60000));
        },
        &why);
    if (!started) {
        // The flow never started, so it is destroyed at once.
        m_flow.reset();
        finish(account, why);
        return;
    }
    if (!m_noBrowser)
        Q_EMIT progress(QStringLiteral("Your browser shows %1's sign-in page: sign in there as "
                                       "%2. Waiting up to %3 minutes.")
                            .arg(endpoints.name, user)
                            .arg(m_timeoutMs / 60000));
}

void AccountSignIn::cancel() {
    if (!m_running)
        return;
    // Bumped first so that late answers of the flow being dropped are ignored; deleteLater()
    // leaves its destruction to the event loop.
    ++m_attempt;
    if (m_flow)
        m_flow.release()->deleteLater();
    // m_account is the account start() recorded for the attempt under way.
    finish(m_account, QStringLiteral("the sign-in was cancelled"));
}

void AccountSignIn::finish(const AccountId& account, const QString& failure) {
    // Cleared before the signal, so a handler that asks running() or calls start() sees this
    // sign-in as ended.
    m_running = false;
    Q_EMIT ended(account, failure);
}

} // namespace mervantic
