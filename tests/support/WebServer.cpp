/*
 * Provides HTTPS test fixtures. TestAuthority makes a P-256 root in a temporary directory and
 * issues server certificates under it. WebServer listens on a given address and answers each
 * request with the document registered for its Host header plus path, plain or over TLS. A server
 * certificate from issue() can be handed to the WebServer constructor, and tests trust
 * certificates().
 */
#include "WebServer.h"

#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>

namespace mervantic::test {

namespace {

// Output is neither merged nor read; only the exit decides, within 60 seconds.
bool openssl(const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Valid only when the directory exists, the root was made and ca.pem parses to at least one
// certificate.
TestAuthority::TestAuthority() {
    m_valid =
        m_dir.isValid() &&
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                 QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=Mervantic Web Test Authority"),
                 QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                 QStringLiteral("-addext"),
                 QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                m_dir.path());
    if (m_valid)
        m_certificates = QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("ca.pem")));
    m_valid = m_valid && !m_certificates.isEmpty();
}

// Files are named server1, server2 and so on. names.first() becomes the common name, so at least
// one name is needed. {"a.test","b.test"} gives "subjectAltName=DNS:a.test,DNS:b.test".
std::pair<QSslCertificate, QSslKey> TestAuthority::issue(const QStringList& names) {
    const QString stem = QStringLiteral("server%1").arg(++m_issued);
    QFile extensions(m_dir.filePath(stem + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return {QSslCertificate(), QSslKey()};
    extensions.write("subjectAltName=DNS:" + names.join(QStringLiteral(",DNS:")).toUtf8() +
                     "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const bool made =
        openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), stem + QStringLiteral(".key"),
                 QStringLiteral("-out"), stem + QStringLiteral(".csr"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=") + names.first()},
                m_dir.path()) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 stem + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                 QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                 stem + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("30"),
                 QStringLiteral("-extfile"), stem + QStringLiteral(".ext")},
                m_dir.path());
    if (!made)
        return {QSslCertificate(), QSslKey()};
    return {QSslCertificate(readAll(m_dir.filePath(stem + QStringLiteral(".pem")))),
            QSslKey(readAll(m_dir.filePath(stem + QStringLiteral(".key"))), QSsl::Ec)};
}

WebServer::WebServer(const QHostAddress& address, quint16 port, QSslCertificate certificate,
                     QSslKey key, QObject* parent)
    : QObject(parent) {
    if (certificate.isNull()) {
        m_server = std::make_unique<QTcpServer>();
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* peer = m_server->nextPendingConnection())
                answer(peer);
        });
    } else {
        auto secure = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        // The server does not ask clients for certificates.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        secure->setSslConfiguration(configuration);
        // Captures this rather than secure: once secure is moved into m_server below, m_server is
        // the live server.
        connect(secure.get(), &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* peer = m_server->nextPendingConnection())
                answer(peer);
        });
        m_server = std::move(secure);
    }
    // The outcome is read later through isListening() and why().
    m_server->listen(address, port);
}

void WebServer::answer(QTcpSocket* peer) {
    // Parenting ties the socket's lifetime to the server; the shared buffer keeps one request's
    // bytes across readyRead calls.
    peer->setParent(this);
    auto request = std::make_shared<QByteArray>();
    connect(peer, &QIODevice::readyRead, peer, [this, peer, request] {
        *request += peer->readAll();
        if (!request->contains("\r\n\r\n")) {
            // More than 64 KiB without an end of header aborts the connection.
            if (request->size() > 64 * 1024)
                peer->abort();
            return;
        }
        const QByteArray line = request->left(request->indexOf("\r\n"));
        m_requests.append(line);
        // "GET /a/b?x=1 HTTP/1.1" gives "/a/b?x=1", cut to "/a/b".
        QByteArray path = line.split(' ').value(1);
        path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
        QByteArray host;
        // Splitting on LF leaves a trailing CR, which trimmed() removes; "Host: example.org:8443"
        // ends as "example.org".
        for (const QByteArray& header : request->split('\n')) {
            if (header.toLower().startsWith("host:"))
                host = header.mid(5).trimmed();
        }
        if (host.contains(':'))
            host = host.left(host.indexOf(':'));
        // Looks up "example.org/a/b"; an unregistered key answers 404 with "not here".
        const Document document = m_documents.value(host + path, Document{404, "not here"});
        // The reason phrase is fixed, and Location appears only when the document sets one.
        peer->write("HTTP/1.1 " + QByteArray::number(document.status) +
                    " Whatever\r\nContent-Type: text/xml\r\n" +
                    (document.location.isEmpty() ? QByteArray()
                                                 : "Location: " + document.location + "\r\n") +
                    "Content-Length: " + QByteArray::number(document.body.size()) +
                    "\r\nConnection: close\r\n\r\n" + document.body);
        // Closes after the written reply is sent, matching Connection: close.
        peer->disconnectFromHost();
    });
}

} // namespace mervantic::test
