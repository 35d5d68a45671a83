#include "finder/ServerProbe.h"

#include "pop3/Capabilities.h"

namespace mervantic {

namespace {

// Nothing a greeting and a capability list need comes near this; more is not POP3.
constexpr qsizetype kMostBytes = 16 * 1024;

// Why there was no connection, where the system gave no words of its own.
QString failureWords(Socket::Failure kind) {
    switch (kind) {
    case Socket::Failure::Refused:
        return QStringLiteral("the connection was refused");
    case Socket::Failure::HostNotFound:
        return QStringLiteral("no such host");
    case Socket::Failure::Unreachable:
        return QStringLiteral("the network cannot reach it");
    case Socket::Failure::TimedOut:
        return QStringLiteral("no answer");
    case Socket::Failure::Reset:
        return QStringLiteral("the connection was reset");
    case Socket::Failure::Tls:
        return QStringLiteral("the secure connection failed");
    case Socket::Failure::Network:
        break;
    }
    return QStringLiteral("the connection failed");
}

} // namespace

ServerProbe::ServerProbe(std::unique_ptr<Socket> socket, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_socket(std::move(socket)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // The name server, not the host, is what never answered.
        if (m_socket->lookingUp()) {
            finish({Outcome::NameNotLookedUp,
                    false,
                    QStringLiteral("the name server did not answer"),
                    {},
                    {}});
            return;
        }
        // A server that greets and then stalls is no server to propose: how it protects a
        // password is not known.
        finish({Outcome::NoAnswer,
                false,
                m_greeted ? (m_protocol == Protocol::Imap
                                 ? QStringLiteral("it greeted, then did not answer CAPABILITY")
                                 : QStringLiteral("it greeted, then did not answer CAPA"))
                          : QString(),
                {},
                {}});
    });
    connect(m_socket.get(), &Socket::dataArrived, this, &ServerProbe::onData);
    connect(m_socket.get(), &Socket::closedByPeer, this, [this] {
        finish({Outcome::OtherProtocol,
                false,
                m_greeted ? QStringLiteral("the server closed the connection after its greeting")
                          : QStringLiteral("the server closed the connection"),
                {},
                {}});
    });
    connect(m_socket.get(), &Socket::failed, this,
            [this](Socket::Failure kind, const QString& description) {
                Result result{Outcome::NoConnection,
                              false,
                              description.isEmpty() ? failureWords(kind) : description,
                              {},
                              {}};
                if (kind == Socket::Failure::TimedOut)
                    result.outcome = Outcome::NoAnswer;
                // A name the name server did not deny: its lookup failed, with why.
                if (kind == Socket::Failure::HostNotFound && !description.isEmpty())
                    result.outcome = Outcome::NameNotLookedUp;
                const QByteArray presented = m_socket->presentedCertificate();
                if (kind == Socket::Failure::Tls && !presented.isEmpty()) {
                    result.outcome = Outcome::UntrustedCertificate;
                    result.certificate = presented;
                    result.trouble = m_socket->certificateTrouble();
                }
                finish(result);
            });
}

void ServerProbe::start(const QString& host, int port, bool tls, Protocol protocol) {
    m_protocol = protocol;
    m_timeout.start();
    if (!m_socket->connectToServer(host, port,
                                   tls ? Socket::Encryption::Tls : Socket::Encryption::Plain))
        QMetaObject::invokeMethod(
            this,
            [this] {
                finish({Outcome::NoConnection, false, QStringLiteral("not a port"), {}, {}});
            },
            Qt::QueuedConnection);
}

void ServerProbe::onData() {
    m_received += m_socket->readAll();
    if (m_received.size() > kMostBytes) {
        finish(m_greeted ? m_result : Result{Outcome::OtherProtocol, false, {}, {}, {}});
        return;
    }
    qsizetype end = 0;
    while ((end = m_received.indexOf("\r\n")) >= 0) {
        const QByteArray line = m_received.first(end);
        m_received.remove(0, end + 2);
        if (m_protocol == Protocol::Imap) {
            if (!onImapLine(line))
                return;
            continue;
        }
        if (!m_greeted) {
            if (!line.startsWith("+OK")) {
                finish({Outcome::OtherProtocol, false, {}, {}, {}});
                return;
            }
            m_greeted = true;
            m_result = {Outcome::Speaks, false, {}, {}, {}};
            m_socket->send("CAPA\r\n");
            continue;
        }
        // The capability list: "+OK", its lines, then a lone dot; "-ERR" when there is none.
        // Each line is read as a check reads it, as it comes: nothing of the list is kept, so a
        // server that lists without end costs no memory.
        if (line.startsWith("-ERR") || line == ".") {
            m_socket->send("QUIT\r\n");
            finish(m_result);
            return;
        }
        if (!line.startsWith("+OK") && Capabilities::fromList(line).stls)
            m_result.offersStartTls = true;
    }
}

bool ServerProbe::onImapLine(const QByteArray& line) {
    // STARTTLS among the words of a capability list, in a greeting's code or its own response.
    const auto listsStartTls = [](const QByteArray& text) {
        QByteArray upper = text.toUpper();
        return upper.startsWith("* CAPABILITY ") || upper.contains("[CAPABILITY ")
                   ? upper.replace(']', ' ').split(' ').contains("STARTTLS")
                   : false;
    };
    if (!m_greeted) {
        if (!line.startsWith("* OK") && !line.startsWith("* PREAUTH")) {
            finish({Outcome::OtherProtocol, false, {}, {}, {}});
            return false;
        }
        m_greeted = true;
        m_result = {Outcome::Speaks, listsStartTls(line), {}, {}, {}};
        m_socket->send("p1 CAPABILITY\r\n");
        return true;
    }
    if (listsStartTls(line))
        m_result.offersStartTls = true;
    if (line.startsWith("p1 ")) {
        m_socket->send("p2 LOGOUT\r\n");
        finish(m_result);
        return false;
    }
    return true;
}

void ServerProbe::finish(Result result) {
    if (m_done)
        return;
    m_done = true;
    m_timeout.stop();
    // The QUIT may still be on its way out; the connection goes once the loop turns.
    QMetaObject::invokeMethod(
        this, [this] { m_socket->close(); }, Qt::QueuedConnection);
    Q_EMIT finished(result);
}

} // namespace mervantic
