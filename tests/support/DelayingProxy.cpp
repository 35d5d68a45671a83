#include "DelayingProxy.h"

#include <QHostAddress>

namespace mervantic::test {

struct DelayingProxy::Connection {
    QTcpSocket* client = nullptr;
    QTcpSocket* server = nullptr;
    Pipe toServer;
    Pipe toClient;
    // The server spoke last: the client's next words begin a round trip.
    bool serverSpokeLast = true;
};

DelayingProxy::DelayingProxy(int serverPort, int roundTripMs, int port, QObject* parent)
    : QObject(parent)
    , m_serverPort(serverPort)
    , m_oneWayMs(roundTripMs / 2) {
    m_clock.start();
    m_listener.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    connect(&m_listener, &QTcpServer::newConnection, this, &DelayingProxy::accept);
}

DelayingProxy::~DelayingProxy() {
    // The sockets go first, and quietly: a socket closed as it is destroyed says so, and what
    // listens would reach a connection already gone (seen as a crash at the end of a test on a
    // loaded machine, with the proxy's connections still open).
    m_listener.close();
    for (const std::unique_ptr<Connection>& connection : m_connections) {
        connection->toServer.timer.stop();
        connection->toClient.timer.stop();
        for (QTcpSocket* socket : {connection->client, connection->server})
            socket->disconnect();
    }
    for (const std::unique_ptr<Connection>& connection : m_connections) {
        delete connection->client;
        delete connection->server;
    }
}

void DelayingProxy::hold(Pipe& pipe, QByteArray bytes) {
    pipe.waiting.emplace_back(m_clock.elapsed() + m_oneWayMs, std::move(bytes));
    if (!pipe.timer.isActive())
        pipe.timer.start(
            static_cast<int>(std::max<qint64>(0, pipe.waiting.front().first - m_clock.elapsed())));
}

void DelayingProxy::deliverDue(Pipe& pipe) {
    const qint64 now = m_clock.elapsed();
    while (!pipe.waiting.empty() && pipe.waiting.front().first <= now) {
        if (pipe.to->state() == QAbstractSocket::ConnectedState)
            pipe.to->write(pipe.waiting.front().second);
        pipe.waiting.pop_front();
    }
    if (!pipe.waiting.empty())
        pipe.timer.start(static_cast<int>(pipe.waiting.front().first - now));
}

void DelayingProxy::accept() {
    while (QTcpSocket* client = m_listener.nextPendingConnection()) {
        auto owned = std::make_unique<Connection>();
        Connection& connection = *owned;
        m_connections.push_back(std::move(owned));
        connection.client = client;
        client->setParent(this);
        connection.server = new QTcpSocket(this);
        connection.toServer.to = connection.server;
        connection.toClient.to = client;
        // A network path delays data; it does not hold back small segments as Nagle's algorithm
        // would, which with the peers' delayed acknowledgements would add 40 ms of its own.
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        for (Pipe* pipe : {&connection.toServer, &connection.toClient}) {
            pipe->timer.setSingleShot(true);
            pipe->timer.setTimerType(Qt::PreciseTimer);
            connect(&pipe->timer, &QTimer::timeout, this, [this, pipe] { deliverDue(*pipe); });
        }
        ++m_roundTrips;
        // TCP's handshake takes a round trip before the server has its connection, and its
        // greeting half of one more to arrive.
        QTimer::singleShot(2 * m_oneWayMs, Qt::PreciseTimer, this, [this, &connection] {
            connection.server->connectToHost(QHostAddress::LocalHost,
                                             static_cast<quint16>(m_serverPort));
        });
        connect(connection.server, &QTcpSocket::connected, this, [&connection] {
            connection.server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        });
        connect(connection.server, &QTcpSocket::readyRead, this, [this, &connection] {
            connection.serverSpokeLast = true;
            hold(connection.toClient, connection.server->readAll());
        });
        connect(client, &QTcpSocket::readyRead, this, [this, &connection] {
            if (connection.serverSpokeLast)
                ++m_roundTrips;
            connection.serverSpokeLast = false;
            const QByteArray bytes = connection.client->readAll();
            // What the client says before the server is reached waits for it.
            if (connection.server->state() != QAbstractSocket::ConnectedState) {
                connect(connection.server, &QTcpSocket::connected, this,
                        [this, &connection, bytes] { hold(connection.toServer, bytes); });
                return;
            }
            hold(connection.toServer, bytes);
        });
        connect(connection.server, &QTcpSocket::disconnected, client, [this, &connection] {
            QTimer::singleShot(m_oneWayMs + 1, connection.client,
                               [&connection] { connection.client->disconnectFromHost(); });
        });
        connect(client, &QTcpSocket::disconnected, connection.server, [this, &connection] {
            QTimer::singleShot(m_oneWayMs + 1, connection.server,
                               [&connection] { connection.server->disconnectFromHost(); });
        });
    }
}

} // namespace mervantic::test
