#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace mervantic::test {

// A private certificate authority made with openssl: the tests trust it, and it signs the
// certificates of their servers.
class TestAuthority {
public:
    TestAuthority();
    bool isValid() const { return m_valid; }
    QList<QSslCertificate> certificates() const { return m_certificates; }
    // A server certificate for `names` and its key; nothing when openssl could not make one.
    std::pair<QSslCertificate, QSslKey> issue(const QStringList& names);

private:
    QTemporaryDir m_dir;
    QList<QSslCertificate> m_certificates;
    bool m_valid = false;
    int m_issued = 0;
};

// A small web server at a loopback address of its own: HTTPS (with a certificate the test
// gives) or plain HTTP, serving fixed documents by path and counting the requests.
class WebServer : public QObject {
    Q_OBJECT

public:
    struct Document {
        int status = 200;
        QByteArray body;
        // Where a move (301, 302...) sends the client.
        QByteArray location = {};
    };

    // Plain HTTP when `certificate` is null.
    WebServer(const QHostAddress& address, quint16 port,
              QSslCertificate certificate = QSslCertificate(), QSslKey key = QSslKey(),
              QObject* parent = nullptr);

    bool isListening() const { return m_server->isListening(); }
    QString why() const { return m_server->errorString(); }
    // Serves `document` to requests for `host` (the Host header) at `path` (without the
    // query).
    void serve(const QByteArray& host, const QByteArray& path, Document document) {
        m_documents[host + path] = document;
    }
    // The request lines received ("GET /path?query HTTP/1.1").
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    void answer(QTcpSocket* peer);

    std::unique_ptr<QTcpServer> m_server;
    QMap<QByteArray, Document> m_documents;
    QList<QByteArray> m_requests;
};

} // namespace mervantic::test
