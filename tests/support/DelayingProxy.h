#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

namespace mervantic::test {

// A loopback proxy in front of a real server that holds every piece of data for half the round
// trip in each direction, as a network path far away does, and counts the round trips the
// client waits for. A connection costs what TCP's handshake costs before the server can greet:
// the greeting reaches the client two round trips after it connected, as on a real path.
class DelayingProxy final : public QObject {
    Q_OBJECT

public:
    // Listening on `port` (0: a free one).
    DelayingProxy(int serverPort, int roundTripMs, int port = 0, QObject* parent = nullptr);
    ~DelayingProxy() override;

    int port() const { return m_listener.serverPort(); }
    // Round trips since the last reset: each connection's handshake, and each time the client
    // spoke after hearing from the server (a command and its reply, a TLS flight and its
    // answer).
    int roundTrips() const { return m_roundTrips; }
    void resetCount() { m_roundTrips = 0; }

private:
    // One direction of one connection: what waits to be delivered, and when.
    struct Pipe {
        QTcpSocket* to = nullptr;
        std::deque<std::pair<qint64, QByteArray>> waiting;
        QTimer timer;
    };
    struct Connection;

    void accept();
    void hold(Pipe& pipe, QByteArray bytes);
    void deliverDue(Pipe& pipe);

    QTcpServer m_listener;
    int m_serverPort;
    int m_oneWayMs;
    QElapsedTimer m_clock;
    int m_roundTrips = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace mervantic::test
