/*
 * Accepts TCP connections and hands each one to the behaviour callback given at construction, with
 * static helpers that answer command lines from a table or cut a connection with a reset.
 */
#include "ScriptedServer.h"

#include <sys/socket.h>

namespace mervantic::test {

ScriptedServer::ScriptedServer(Behaviour behaviour, QObject* parent)
    : ScriptedServer(std::move(behaviour), QHostAddress::LocalHost, 0, parent) {}

ScriptedServer::ScriptedServer(Behaviour behaviour, const QHostAddress& address, quint16 port,
                               QObject* parent)
    : QObject(parent)
    , m_behaviour(std::move(behaviour)) {
    // Port 0 lets the system choose a free port, which port() reads back; isListening() reports
    // whether listening worked.
    m_server.listen(address, port);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one signal can stand for several; each socket is
        // parented to the server, so it lives no longer than the server.
        while (QTcpSocket* peer = m_server.nextPendingConnection()) {
            ++m_connections;
            peer->setParent(this);
            m_behaviour(peer);
        }
    });
}

void ScriptedServer::answerLines(QTcpSocket* peer, std::map<QByteArray, QByteArray> replies,
                                 Special special) {
    connect(peer, &QTcpSocket::readyRead, peer, [peer, replies = std::move(replies), special] {
        while (peer->canReadLine()) {
            const QByteArray line = peer->readLine();
            // `special` sees each line first; when it returns true the handler stops, and lines
            // still buffered wait for the next readyRead.
            if (special && special(peer, line))
                return;
            bool answered = false;
            // The map is walked in key order and the first prefix match wins, so with keys "US"
            // and "USER" the line "USER alice" gets the reply for "US".
            for (const auto& [start, reply] : replies) {
                if (!line.startsWith(start))
                    continue;
                if (reply == "<reset>") {
                    reset(peer);
                    return;
                }
                peer->write(reply);
                answered = true;
                break;
            }
            // An unmatched CAPA or UIDL gets -ERR; any other unmatched line gets no answer at all.
            if (!answered && (line.startsWith("CAPA") || line.startsWith("UIDL")))
                peer->write("-ERR Unknown command\r\n");
        }
    });
}

// SO_LINGER switched on with a zero time makes the abort below end the connection with a reset
// instead of an orderly close.
void ScriptedServer::reset(QTcpSocket* peer) {
    // A linger time of zero makes the close send a reset.
    const linger noLinger{1, 0};
    ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                 sizeof noLinger);
    peer->abort();
}

} // namespace mervantic::test
