/*
 * Stands in for an OAuth token introspection endpoint on a free localhost port. Each connection's
 * bytes gather until the header ends and the body carries "token=". It answers one JSON document,
 * closes the connection and counts the request.
 */
#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace mervantic::test {

// Answers every introspection request: active, for the user "oauth", when the posted token is
// the good one; inactive otherwise.
class Introspection {
public:
    Introspection() {
        // Port 0 picks a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    m_request += peer->readAll();
                    // The body can arrive in a later readyRead, so both checks just wait for more
                    // bytes.
                    const qsizetype head = m_request.indexOf("\r\n\r\n");
                    if (head < 0)
                        return;
                    const QByteArray body = m_request.mid(head + 4);
                    if (!body.contains("token="))
                        return;
                    // Counts only requests complete enough to be answered.
                    ++m_asked;
                    const QByteArray json = body.contains("token=good-token")
                                                ? R"({"active":true,"username":"oauth"})"
                                                : R"({"active":false})";
                    peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                QByteArray::number(json.size()) + "\r\nConnection: close\r\n\r\n" +
                                json);
                    peer->disconnectFromHost();
                    // Cleared so the next request starts from an empty buffer.
                    m_request.clear();
                });
            }
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/introspect").arg(m_server.serverPort());
    }
    int asked() const { return m_asked; }

private:
    QTcpServer m_server;
    QByteArray m_request;
    int m_asked = 0;
};

} // namespace mervantic::test
