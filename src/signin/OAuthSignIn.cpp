/*
 * Runs one browser sign-in by the OAuth2 authorization code flow with PKCE. The constructor wires
 * Qt's flow to the endpoints and client, and adds the PKCE and extra parameters at each stage.
 * start opens the loopback port and sends the user to the browser. Every outcome goes through end,
 * which emits finished once: a grant, the provider's error, a failed request, a refused code
 * exchange or the timeout.
 */
#include "signin/OAuthSignIn.h"

#include "signin/OAuthLoopback.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QOAuth2AuthorizationCodeFlow>
#include <QRandomGenerator>

namespace mervantic {

namespace {
QByteArray base64Url(const QByteArray& bytes) {
    // PKCE's verifier and its S256 challenge are both written as base64url without padding.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString errorText(QAbstractOAuth::Error error) {
    switch (error) {
    case QAbstractOAuth::Error::NetworkError:
        return QStringLiteral("the provider's token address could not be reached, or refused "
                              "the sign-in's code");
    case QAbstractOAuth::Error::ServerError:
        return QStringLiteral("the provider answered with an error");
    case QAbstractOAuth::Error::OAuthTokenNotFoundError:
    case QAbstractOAuth::Error::OAuthTokenSecretNotFoundError:
        return QStringLiteral("the provider's answer held no access token");
    case QAbstractOAuth::Error::OAuthCallbackNotVerified:
        return QStringLiteral("the answer that came back was not for this sign-in");
    // NoError, and any value not listed here, falls through to the generic text.
    case QAbstractOAuth::Error::NoError:
        break;
    }
    return QStringLiteral("the sign-in failed");
}
} // namespace

QString makeCodeVerifier() {
    // 32 random bytes make 43 characters of base64url, all of them unreserved.
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(base64Url(bytes));
}

// S256 is the SHA-256 of the verifier's ASCII bytes in base64url without padding, so the challenge
// is always 43 characters.
QString codeChallenge(const QString& verifier) {
    return QString::fromLatin1(
        base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

OAuthSignIn::OAuthSignIn(OAuthEndpoints endpoints, OAuthClient client, QString loginHint,
                         QNetworkAccessManager& network, QObject* parent)
    : QObject(parent)
    , m_endpoints(std::move(endpoints))
    , m_verifier(makeCodeVerifier())
    , m_flow(std::make_unique<QOAuth2AuthorizationCodeFlow>(&network)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Example: an interval of 300000 ms is shown as "5" minutes, and one of 90000 ms as "1.5".
        end({}, QStringLiteral("the sign-in did not end within %1 minutes (was the browser "
                               "closed?)")
                    .arg(m_timeout.interval() / 60000.0, 0, 'g', 2));
    });
    m_flow->setAuthorizationUrl(m_endpoints.authorization);
    m_flow->setAccessTokenUrl(m_endpoints.token);
    m_flow->setScope(m_endpoints.scope);
    m_flow->setClientIdentifier(client.id);
    if (!client.secret.isEmpty())
        m_flow->setClientIdentifierSharedKey(client.secret);
    // Qt's flow has no PKCE of its own: the challenge goes with the sign-in request, the
    // verifier with the exchange of the code.
    m_flow->setModifyParametersFunction(
        [this, loginHint](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("code_challenge"), codeChallenge(m_verifier));
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                if (!loginHint.isEmpty())
                    parameters->insert(QStringLiteral("login_hint"), loginHint);
                for (const auto& [name, value] : m_endpoints.extraParameters)
                    parameters->insert(name, value);
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert(QStringLiteral("code_verifier"), m_verifier);
            }
        });
    connect(m_flow.get(), &QAbstractOAuth::granted, this, [this] {
        // The lifetime is the seconds left from now until the flow's expiry, or an hour when the
        // provider gave no expiry.
        const qint64 seconds = m_flow->expirationAt().isValid()
                                   ? QDateTime::currentDateTime().secsTo(m_flow->expirationAt())
                                   : 3600;
        end({m_flow->token(), m_flow->refreshToken(), seconds}, {});
    });
    connect(m_flow.get(), &QAbstractOAuth2::error, this,
            [this](const QString& error, const QString& description, const QUrl&) {
                // The text carries the provider's error code and, when one came, its description,
                // as in "Google said no (access_denied: ...)".
                end({}, QStringLiteral("%1 said no (%2%3)")
                            .arg(m_endpoints.name, error,
                                 description.isEmpty() ? QString()
                                                       : QStringLiteral(": ") + description));
            });
    connect(m_flow.get(), &QAbstractOAuth::requestFailed, this,
            [this](QAbstractOAuth::Error error) { end({}, errorText(error)); });
}

OAuthSignIn::~OAuthSignIn() {
    // The flow refers to the loopback handler: it goes first.
    if (m_flow)
        m_flow->setReplyHandler(nullptr);
}

bool OAuthSignIn::start(const std::function<void(const QUrl&)>& openBrowser, QString* why) {
    // The state is fetched through the lambda at each redirect, so the loopback checks the state
    // that grant() sets below, not one taken now.
    m_loopback = std::make_unique<OAuthLoopback>([this] { return m_flow->state(); });
    if (!m_loopback->isListening()) {
        // why may be null; the loopback is kept but never handed to the flow, and the timer does
        // not start.
        if (why != nullptr)
            *why = QStringLiteral("no port of this computer's own address could be opened for "
                                  "the provider's answer");
        return false;
    }
    connect(
        m_loopback.get(), &OAuthLoopback::exchangeRefused, this, [this](const QString& refusal) {
            end({},
                QStringLiteral("%1 refused to give a token for the sign-in (%2); check the "
                               "application (client) ID, for Google the client secret, and that "
                               "the redirect address is registered for a desktop application "
                               "(\"Mobile and desktop applications\"), not for the Web")
                    .arg(m_endpoints.name, refusal));
        });
    // The handler, the browser connection and the timer are all set before grant(), which emits
    // authorizeWithBrowser; if they were set later, the URL would reach no one.
    m_flow->setReplyHandler(m_loopback.get());
    connect(m_flow.get(), &QAbstractOAuth::authorizeWithBrowser, this,
            [openBrowser](const QUrl& url) { openBrowser(url); });
    m_timeout.start();
    m_flow->grant();
    return true;
}

void OAuthSignIn::end(const OAuthGrant& grant, const QString& failure) {
    // The timer, the provider's error, a failed request, a refused exchange and the grant may each
    // call here; only the first is reported.
    if (m_ended)
        return;
    m_ended = true;
    m_timeout.stop();
    // Closing the port stops listening, so a late or repeated redirect finds no port.
    if (m_loopback)
        m_loopback->close();
    Q_EMIT finished(grant, failure);
}

} // namespace mervantic
