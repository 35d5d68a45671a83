/*
 * Runs the tests' OAuth2 authorization server as a Node.js child process and talks to it over
 * HTTP, and runs a second Node.js script that plays the browser user. start() launches
 * provider.mjs with the token lifetime in its environment, waits for its first line on standard
 * output and takes the issuer from it. Every address built afterwards (introspection, the
 * Microsoft- and Google-shaped endpoints, the revoke and grants routes) is that issuer plus a
 * path, so these have meaning only after start() returned true. BrowserUser starts signin.mjs at
 * an address and later collects what it printed.
 */
#include "OAuthProvider.h"

#include "EventLoop.h"
#include "signin/Providers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

namespace mervantic::test {

QString OAuthProvider::folder() {
    return QStringLiteral(MERVANTIC_SOURCE_DIR "/tests/support/oauth");
}

OAuthProvider::OAuthProvider(int accessTokenSeconds)
    : m_accessTokenSeconds(accessTokenSeconds) {}

// Closes the provider's standard input and waits up to three seconds for it to end; a provider
// still running then is killed and waited on for up to two seconds more.
OAuthProvider::~OAuthProvider() {
    if (m_node.state() != QProcess::NotRunning) {
        m_node.closeWriteChannel();
        if (!m_node.waitForFinished(3000)) {
            m_node.kill();
            m_node.waitForFinished(2000);
        }
    }
}

bool OAuthProvider::start() {
    // A missing node executable or a missing oidc-provider package under folder() each leave a
    // reason in m_why and return false before any process starts.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        m_why = QStringLiteral("Node.js is not installed");
        return false;
    }
    if (!QFileInfo::exists(folder() + QStringLiteral("/node_modules/oidc-provider"))) {
        m_why = QStringLiteral("oidc-provider is not installed: npm ci --prefix ") + folder();
        return false;
    }
    // The provider inherits the test's whole environment plus ACCESS_TOKEN_SECONDS, the
    // constructor's value (3600 by default).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ACCESS_TOKEN_SECONDS"),
                       QString::number(m_accessTokenSeconds));
    m_node.setProcessEnvironment(environment);
    m_node.setWorkingDirectory(folder());
    m_node.setProcessChannelMode(QProcess::SeparateChannels);
    m_node.start(node, {QStringLiteral("provider.mjs")});
    // The provider counts as up once the process started within five seconds and a complete line
    // reached its standard output within twenty; after either time-out the reason carries whatever
    // it wrote to standard error.
    if (!m_node.waitForStarted(5000) ||
        !waitUntil([this] { return m_node.canReadLine(); }, 20000)) {
        m_why = QStringLiteral("the OAuth2 provider did not start: ") +
                QString::fromUtf8(m_node.readAllStandardError());
        return false;
    }
    // The first line is read as a JSON object and its "issuer" string kept; a line that is not
    // such an object, or lacks the key, leaves the issuer empty and start() returns false with
    // m_why still empty.
    m_issuer = QJsonDocument::fromJson(m_node.readLine())
                   .object()
                   .value(QStringLiteral("issuer"))
                   .toString();
    return !m_issuer.isEmpty();
}

QString OAuthProvider::introspectionUrl() const {
    // The client name and password go into the URL's user-info part, so the returned string
    // carries the credentials along with the address.
    QUrl url(m_issuer + QStringLiteral("/token/introspection"));
    url.setUserName(QStringLiteral("dovecot"));
    url.setPassword(QStringLiteral("dovecot-secret"));
    return url.toString();
}

OAuthEndpoints OAuthProvider::microsoftShaped() const {
    // Starts from the real Microsoft endpoints so every other field stays as it is, and replaces
    // only the authorization and token addresses with the issuer's /auth and /token.
    OAuthEndpoints endpoints = Providers::microsoft();
    endpoints.authorization = QUrl(m_issuer + QStringLiteral("/auth"));
    endpoints.token = QUrl(m_issuer + QStringLiteral("/token"));
    return endpoints;
}

OAuthEndpoints OAuthProvider::googleShaped() const {
    OAuthEndpoints endpoints = Providers::google();
    endpoints.authorization = QUrl(m_issuer + QStringLiteral("/auth"));
    endpoints.token = QUrl(m_issuer + QStringLiteral("/token"));
    return endpoints;
}

OAuthClient OAuthProvider::microsoftClient() {
    // The Microsoft-shaped client has an empty secret; the Google-shaped one carries a secret.
    return {QStringLiteral("microsoft-shaped"), {}};
}

OAuthClient OAuthProvider::googleClient() {
    return {QStringLiteral("google-shaped"), QStringLiteral("desktop-client-secret")};
}

// Sends a POST with an empty body, or a GET, to issuer plus `path`, spins the event loop for up to
// ten seconds and returns whatever body has arrived by then. The reply is deleted here, before the
// local QNetworkAccessManager goes out of scope.
QByteArray OAuthProvider::get(const QString& path, bool post) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_issuer + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = post ? network.post(request, QByteArray()) : network.get(request);
    waitUntil([reply] { return reply->isFinished(); }, 10000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// The count comes from the "destroyed" field of the provider's JSON answer; an answer that is not
// a JSON object with an integer there gives -1.
int OAuthProvider::revokeEverything(const QString& subject) {
    return QJsonDocument::fromJson(get(QStringLiteral("/test/revoke?sub=") + subject, true))
        .object()
        .value(QStringLiteral("destroyed"))
        .toInt(-1);
}

QJsonObject OAuthProvider::grants() {
    // An answer that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(get(QStringLiteral("/test/grants"))).object();
}

BrowserUser::~BrowserUser() {
    if (m_browser.state() != QProcess::NotRunning) {
        // The browser is killed outright rather than asked to stop, then waited on for up to five
        // seconds.
        m_browser.kill();
        m_browser.waitForFinished(5000);
    }
}

void BrowserUser::open(const QUrl& url) {
    // Each call counts towards opened() and starts signin.mjs with the fully encoded address and
    // the login; CloseTheBrowser adds --close. Node is looked up again on every call.
    ++m_opened;
    m_browser.setWorkingDirectory(OAuthProvider::folder());
    QStringList arguments{QStringLiteral("signin.mjs"), url.toString(QUrl::FullyEncoded), m_login};
    if (m_does == Does::CloseTheBrowser)
        arguments << QStringLiteral("--close");
    m_browser.start(QStandardPaths::findExecutable(QStringLiteral("node")), arguments);
}

QString BrowserUser::finish(int timeoutMs) {
    // Waits until the browser process has ended or `timeoutMs` has passed, then returns its
    // trimmed standard output followed directly by its trimmed standard error, with no separator.
    waitUntil([this] { return m_browser.state() == QProcess::NotRunning; }, timeoutMs);
    return QString::fromUtf8(m_browser.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(m_browser.readAllStandardError()).trimmed();
}

} // namespace mervantic::test
