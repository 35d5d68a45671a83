/*
 * Checks ClientSocket against loopback peers the test controls: a plain Listener, a TlsListener
 * that serves the shared DovecotServer's certificate and key, and a running Dovecot for STLS. Each
 * test drives the socket with connectToServer, send, startTls or close, and spies on its signals.
 * It then spins the event loop with waitUntil until the expected count arrives, and uses settle to
 * show that nothing more follows. The static mappings handshakeFailure, failureOf and describe are
 * checked against tables. authoritiesNamedByEnvironment is checked against SSL_CERT_DIR and
 * SSL_CERT_FILE, which EnvironmentFor sets only for a scope.
 */
#include "platform/ClientSocket.h"

#include "DovecotServer.h"
#include "EventLoop.h"
#include "ScriptedServer.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/x509.h>

namespace mervantic {
namespace {

using test::waitUntil;

// A loopback listener that keeps the server side of each accepted connection.
class Listener {
public:
    // Port 0 lets the system pick a free loopback port, which port() then reports. The handler
    // drains every pending connection in a loop, because one newConnection signal can stand for
    // several accepts. Accepted sockets are children of m_server, so they go away with the
    // listener.
    Listener() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection())
                m_peers.push_back(peer);
        });
    }
    int port() const { return m_server.serverPort(); }
    // Waits for the index-th accepted connection; index 0 needs at least one peer. If waitUntil
    // gives up, the result is nullptr, which callers catch with ASSERT_NE.
    QTcpSocket* peer(int index = 0) {
        waitUntil([&] { return static_cast<int>(m_peers.size()) > index; });
        return static_cast<int>(m_peers.size()) > index ? m_peers[static_cast<std::size_t>(index)]
                                                        : nullptr;
    }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_peers;
};

// connectToServer returns at once with the state still Connecting. Connected, and the connected
// signal, only come from a later turn of the event loop, and data only reaches the program through
// dataArrived followed by readAll.
TEST(ClientSocket, EventsArriveInTheirOwnTurnOfTheEventLoop) {
    Listener listener;
    ClientSocket socket;
    QSignalSpy connected(&socket, &Socket::connected);
    QSignalSpy data(&socket, &Socket::dataArrived);

    ASSERT_TRUE(socket.connectToServer(QStringLiteral("127.0.0.1"), listener.port(),
                                       Socket::Encryption::Plain));
    EXPECT_EQ(socket.state(), Socket::State::Connecting);
    ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
    EXPECT_EQ(socket.state(), Socket::State::Connected);
    EXPECT_EQ(socket.peerAddress(), QStringLiteral("127.0.0.1"));

    QTcpSocket* peer = listener.peer();
    ASSERT_NE(peer, nullptr);
    peer->write("+OK hello\r\n");
    ASSERT_TRUE(waitUntil([&] { return data.count() >= 1; }));
    EXPECT_EQ(socket.readAll(), QByteArray("+OK hello\r\n"));

    socket.send("USER a\r\n");
    // 8 is the length of "USER a\r\n", so the whole command has reached the peer before it is
    // read.
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() >= 8; }));
    EXPECT_EQ(peer->readAll(), QByteArray("USER a\r\n"));
}

TEST(ClientSocket, APeerCloseIsReportedAfterTheLastDataIsReadable) {
    Listener listener;
    ClientSocket socket;
    QSignalSpy connected(&socket, &Socket::connected);
    QByteArray received;
    bool closedAfterData = false;
    // The data handler is connected before the close handler, so by the time closedByPeer fires,
    // received shows whether all data came first.
    QObject::connect(&socket, &Socket::dataArrived, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &Socket::closedByPeer,
                     [&] { closedAfterData = received == "+OK bye\r\n"; });
    QSignalSpy closed(&socket, &Socket::closedByPeer);

    socket.connectToServer(QStringLiteral("127.0.0.1"), listener.port(), Socket::Encryption::Plain);
    ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
    QTcpSocket* peer = listener.peer();
    peer->write("+OK bye\r\n");
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(closedAfterData);
    EXPECT_EQ(socket.state(), Socket::State::Closed);
    // Lets any queued events run, so a second closedByPeer for the same end would be counted.
    test::settle();
    EXPECT_EQ(closed.count(), 1);
}

// close() runs after the peer has written and flushed but before the event loop turns. Even after
// the peer disconnects and 100 ms pass, no data, close or failure signal may reach the spies.
TEST(ClientSocket, NothingOfAConnectionTheProgramClosedReachesIt) {
    Listener listener;
    ClientSocket socket;
    QSignalSpy connected(&socket, &Socket::connected);
    QSignalSpy data(&socket, &Socket::dataArrived);
    QSignalSpy closed(&socket, &Socket::closedByPeer);
    QSignalSpy failed(&socket, &Socket::failed);

    socket.connectToServer(QStringLiteral("127.0.0.1"), listener.port(), Socket::Encryption::Plain);
    ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
    QTcpSocket* peer = listener.peer();
    peer->write("+OK late\r\n");
    peer->flush();
    socket.close(); // before the data event could be delivered
    EXPECT_EQ(socket.state(), Socket::State::Closed);
    peer->disconnectFromHost();
    QTest::qWait(100);
    test::settle();
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(failed.count(), 0);
}

TEST(ClientSocket, ARefusedConnectionIsReportedAsRefused) {
    // Listening and closing again yields a port on which nothing listens, so the connection
    // attempt meets a refusal.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();

    ClientSocket socket;
    QSignalSpy failed(&socket, &Socket::failed);
    // The attempt itself starts fine; the refusal comes later through failed, with its kind as
    // argument 0 and its text as argument 1.
    ASSERT_TRUE(
        socket.connectToServer(QStringLiteral("127.0.0.1"), port, Socket::Encryption::Plain));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).value<Socket::Failure>(), Socket::Failure::Refused);
    // In English whatever the user's language, as the log is.
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("Connection refused"));
    EXPECT_EQ(socket.state(), Socket::State::Closed);
}

// Ports 0, -12, 65536 and 70000 all fall outside 1 to 65535. They are refused within the call:
// false is returned, the state stays Closed, and no failed signal follows even after settle.
TEST(ClientSocket, PortsOutsideTheTcpRangeCannotBeginToConnect) {
    ClientSocket socket;
    QSignalSpy failed(&socket, &Socket::failed);
    for (const int port : {0, -12, 65536, 70000})
        EXPECT_FALSE(
            socket.connectToServer(QStringLiteral("127.0.0.1"), port, Socket::Encryption::Plain))
            << port;
    EXPECT_EQ(socket.state(), Socket::State::Closed);
    test::settle();
    EXPECT_EQ(failed.count(), 0);
}

// A loopback listener that speaks TLS with the test authority's certificate for "localhost".
class TlsListener final : public QTcpServer {
public:
    // Reads the PEM certificate and RSA key from the shared server's files once; every accepted
    // connection is served with them.
    explicit TlsListener(const test::DovecotServer& certificates) {
        QFile certificate(certificates.certificateFile());
        QFile key(certificates.keyFile());
        certificate.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        m_certificate = QSslCertificate(certificate.readAll());
        m_key = QSslKey(key.readAll(), QSsl::Rsa);
        listen(QHostAddress::LocalHost, 0);
    }
    int port() const { return serverPort(); }
    // Waits until the first peer has finished its server handshake, so that whatever the test
    // writes goes over the encrypted channel. Only the front peer is used, as each listener here
    // takes one connection.
    QSslSocket* peer() {
        waitUntil([&] { return !m_peers.empty() && m_peers.front()->isEncrypted(); });
        return m_peers.empty() ? nullptr : m_peers.front();
    }

protected:
    // Overriding incomingConnection wraps each accepted descriptor in a QSslSocket parented to the
    // listener, which starts the server handshake at once. These sockets go into m_peers, not into
    // the pending queue, so peer() must be used rather than nextPendingConnection.
    void incomingConnection(qintptr descriptor) override {
        auto* peer = new QSslSocket(this);
        peer->setSocketDescriptor(descriptor);
        peer->setLocalCertificate(m_certificate);
        peer->setPrivateKey(m_key);
        peer->startServerEncryption();
        m_peers.push_back(peer);
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    std::vector<QSslSocket*> m_peers;
};

// A reset, whatever the transport, is a failure of the connection; only an orderly end of the
// stream is a close by the peer.
TEST(ClientSocket, AResetIsAFailureAndOnlyAnOrderlyEndIsAClose) {
    // The shared server is needed here only for its certificate, key and authority, and it is
    // started if it is not already running.
    test::DovecotServer& certificates = test::DovecotServer::shared();
    ASSERT_TRUE(certificates.isRunning() || certificates.start())
        << certificates.why().toStdString();
    struct Case {
        const char* name;
        bool encrypted;
        bool reset;
    };
    // The four cases cross transport (plain or TLS) with the way the peer ends (orderly close or
    // reset).
    for (const Case c : {Case{"plain close", false, false}, Case{"plain reset", false, true},
                         Case{"TLS close", true, false}, Case{"TLS reset", true, true}}) {
        SCOPED_TRACE(c.name);
        // Both listeners are built on each pass, and only the one that matches the case is
        // connected to.
        Listener plain;
        TlsListener secure(certificates);
        TlsPolicy policy;
        const int port = c.encrypted ? secure.port() : plain.port();
        // Adding the test authority lets the handshake with the "localhost" certificate succeed in
        // the TLS cases.
        policy.extraAuthorities = certificates.authority();
        ClientSocket socket(policy);
        QSignalSpy connected(&socket, &Socket::connected);
        QSignalSpy closed(&socket, &Socket::closedByPeer);
        QSignalSpy failed(&socket, &Socket::failed);
        QByteArray received;
        QObject::connect(&socket, &Socket::dataArrived, [&] { received += socket.readAll(); });
        socket.connectToServer(QStringLiteral("localhost"), port,
                               c.encrypted ? Socket::Encryption::Tls : Socket::Encryption::Plain);
        ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
        // Upcasting the TLS peer lets both transports share the same write, flush and end steps
        // below.
        QTcpSocket* peer = c.encrypted ? static_cast<QTcpSocket*>(secure.peer()) : plain.peer();
        ASSERT_NE(peer, nullptr);
        peer->write("+OK half a reply\r\n");
        peer->flush();
        // Waiting for the whole line before ending shows that the data was delivered before the
        // close or reset, so what follows concerns only how the end is reported.
        ASSERT_TRUE(waitUntil([&] { return received == "+OK half a reply\r\n"; }));
        if (c.reset)
            test::ScriptedServer::reset(peer);
        else
            peer->disconnectFromHost();
        // Waits for either signal, since the kind of end decides which one fires. The checks after
        // it make sure only that one fired.
        ASSERT_TRUE(waitUntil([&] { return closed.count() + failed.count() == 1; }));
        EXPECT_EQ(failed.count(), c.reset ? 1 : 0);
        EXPECT_EQ(closed.count(), c.reset ? 0 : 1);
        if (c.reset) {
            EXPECT_EQ(failed.first().at(0).value<Socket::Failure>(), Socket::Failure::Reset);
        }
    }
}

// A reply far longer than what one wake-up reads (a message of megabytes), sent in one go and
// followed by silence, arrives whole: nothing of it waits in a buffer for data that never
// comes.
TEST(ClientSocket, AReplyLongerThanOneReadArrivesWholeThoughNothingFollowsIt) {
    test::DovecotServer& certificates = test::DovecotServer::shared();
    ASSERT_TRUE(certificates.isRunning() || certificates.start())
        << certificates.why().toStdString();
    for (const bool encrypted : {false, true}) {
        // Each line is 65 to 69 bytes. For example, 4100 lines come to 277,690 bytes and 33,000
        // lines to 2,265,890 bytes, both far beyond one read.
        for (const int lines : {1, 4100, 4500, 33000}) {
            SCOPED_TRACE(std::string(encrypted ? "TLS, " : "plain, ") + std::to_string(lines));
            Listener plain;
            TlsListener secure(certificates);
            TlsPolicy policy;
            policy.extraAuthorities = certificates.authority();
            ClientSocket socket(policy);
            QSignalSpy connected(&socket, &Socket::connected);
            QByteArray received;
            QObject::connect(&socket, &Socket::dataArrived, [&] { received += socket.readAll(); });
            socket.connectToServer(QStringLiteral("localhost"),
                                   encrypted ? secure.port() : plain.port(),
                                   encrypted ? Socket::Encryption::Tls : Socket::Encryption::Plain);
            ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
            QTcpSocket* peer = encrypted ? static_cast<QTcpSocket*>(secure.peer()) : plain.peer();
            ASSERT_NE(peer, nullptr);
            QByteArray reply;
            for (int line = 0; line < lines; ++line)
                reply += "Received: from relay" + QByteArray::number(line) +
                         ".example.org by mx.example.org with ESMTPS\r\n";
            peer->write(reply);
            peer->flush();
            // Waits only for the byte count and then compares the content exactly. If the wait
            // fails, the message shows how far the transfer got.
            EXPECT_TRUE(waitUntil([&] { return received.size() >= reply.size(); }))
                << received.size() << " of " << reply.size() << " bytes";
            EXPECT_EQ(received, reply);
        }
    }
}

// A plain connection goes on under TLS once the server has agreed to STLS (RFC 2595), with
// the server's certificate checked as on port 995: trusted, the conversation goes on encrypted
// (the real Dovecot no longer offers STLS then); untrusted, the socket fails with the reason and
// nothing more is sent.
TEST(ClientSocket, APlainConnectionGoesOnUnderTlsAfterStls) {
    // This server offers STLS on its plain port. Only the trusted pass adds its authority, so the
    // untrusted pass must fail the certificate check.
    test::DovecotServer& server = test::DovecotServer::sharedTls();
    ASSERT_TRUE(server.isRunning() || server.start()) << server.why().toStdString();
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        TlsPolicy policy;
        if (trusted)
            policy.extraAuthorities = server.authority();
        ClientSocket socket(policy);
        QSignalSpy connected(&socket, &Socket::connected);
        QSignalSpy secured(&socket, &Socket::tlsStarted);
        QSignalSpy failed(&socket, &Socket::failed);
        QByteArray received;
        QObject::connect(&socket, &Socket::dataArrived, [&] { received += socket.readAll(); });
        // Waits until the buffer ends with the terminator, returns the text and clears the buffer
        // for the next command. On a timeout it returns an empty array, so the startsWith or
        // contains check that follows fails.
        const auto reply = [&](const QByteArray& end) {
            const bool arrived = waitUntil([&] { return received.endsWith(end); });
            const QByteArray text = received;
            received.clear();
            return arrived ? text : QByteArray();
        };
        socket.connectToServer(QStringLiteral("localhost"), server.port(),
                               Socket::Encryption::Plain);
        ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
        ASSERT_TRUE(reply("\r\n").startsWith("+OK"));
        socket.send("CAPA\r\n");
        // A multi-line CAPA answer ends with ".\r\n", and STLS has to appear as a line of its own.
        EXPECT_TRUE(reply(".\r\n").contains("\r\nSTLS\r\n"));
        socket.send("STLS\r\n");
        ASSERT_TRUE(reply("\r\n").startsWith("+OK"));
        // The name given is the one the server's certificate is checked against once the handshake
        // runs.
        socket.startTls(QStringLiteral("localhost"));
        // Exactly one of tlsStarted or failed is expected, depending on trust.
        ASSERT_TRUE(waitUntil([&] { return secured.count() + failed.count() == 1; }));
        if (!trusted) {
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed.first().at(0).value<Socket::Failure>(), Socket::Failure::Tls);
            // The reason text has to name the unknown authority in words; it is printed if the
            // check fails.
            EXPECT_TRUE(failed.first().at(1).toString().contains(QStringLiteral("authority")))
                << failed.first().at(1).toString().toStdString();
            EXPECT_EQ(socket.state(), Socket::State::Closed);
            continue;
        }
        EXPECT_EQ(connected.count(), 1); // going on under TLS is no new connection
        EXPECT_EQ(socket.state(), Socket::State::Connected);
        socket.send("CAPA\r\n");
        const QByteArray capabilities = reply(".\r\n");
        EXPECT_TRUE(capabilities.contains("\r\nUSER\r\n")) << capabilities.constData();
        EXPECT_FALSE(capabilities.contains("STLS")) << capabilities.constData();
        socket.send("QUIT\r\n");
        EXPECT_TRUE(reply("\r\n").startsWith("+OK"));
    }
}

// What the kernel says of a failed connection, in the kinds the user is told apart, and in
// English whatever the locale.
// A handshake that failed through no certificate's fault is said in words a user can act on,
// never in the TLS library's codes, and never as nothing.
TEST(ClientSocket, AFailedHandshakeIsSaidInPlainWords) {
    // Every result starts with the same prefix. Known library codes map to advice, and an empty
    // message or the bare "Error during SSL handshake: " both map to "without saying why". Any
    // other text is quoted as it came.
    const QString start = QStringLiteral("the secure connection could not be set up: ");
    const struct {
        const char* library;
        const char* said;
    } cases[] = {
        {"error:0A00010B:SSL routines::wrong version number",
         "the server does not speak TLS on this port, it answered in plain text (the port may "
         "expect STARTTLS or no encryption: choose the security that fits the port)"},
        {"error:0A000102:SSL routines::unsupported protocol",
         "the server speaks only an old TLS version, too old for this computer to accept (its "
         "administrator must update it)"},
        {"error:0A00042E:SSL routines::tlsv1 alert protocol version",
         "the server speaks only an old TLS version, too old for this computer to accept (its "
         "administrator must update it)"},
        {"error:0A000410:SSL routines::sslv3 alert handshake failure",
         "the server refused the TLS handshake (no TLS version or cipher in common)"},
        {"Error during SSL handshake: ", "the server ended the TLS handshake without saying why"},
        {"", "the server ended the TLS handshake without saying why"},
        {"Something new", "the TLS library says \"Something new\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(ClientSocket::handshakeFailure(QString::fromLatin1(c.library)),
                  start + QString::fromLatin1(c.said));
    }
}

// Both unreachable errors share one kind, as do connection reset and broken pipe, and EMFILE falls
// to Network. describe must give the English words the test lists, whatever the locale.
TEST(ClientSocket, EachConnectionErrorHasItsKind) {
    const struct {
        int error;
        Socket::Failure kind;
        const char* words;
    } cases[] = {
        {ECONNREFUSED, Socket::Failure::Refused, "Connection refused"},
        {ENETUNREACH, Socket::Failure::Unreachable, "Network is unreachable"},
        {EHOSTUNREACH, Socket::Failure::Unreachable, "No route to host"},
        {ETIMEDOUT, Socket::Failure::TimedOut, "Connection timed out"},
        {ECONNRESET, Socket::Failure::Reset, "Connection reset by peer"},
        {EPIPE, Socket::Failure::Reset, "Broken pipe"},
        {EMFILE, Socket::Failure::Network, "Too many open files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(ClientSocket::failureOf(c.error), c.kind);
        EXPECT_EQ(ClientSocket::describe(c.error), QString::fromLatin1(c.words));
    }
}

} // namespace
} // namespace mervantic

namespace mervantic {
namespace {

// Sets an environment variable for the scope, and gives it back as it was.
class EnvironmentFor {
public:
    // Records whether the variable was set, and its old value, before overwriting it.
    EnvironmentFor(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_before(qgetenv(name)) {
        qputenv(name, value);
    }
    // Puts the old value back, or removes the variable if it was unset. Nested instances undo in
    // reverse order of construction.
    ~EnvironmentFor() {
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; here every name is a string
    // literal.
    const char* m_name;
    // Keeps apart a variable that was unset from one set to an empty value, which qgetenv alone
    // cannot tell apart.
    bool m_had;
    QByteArray m_before;
};

// A private authority written to a temporary folder must be the only certificate found. That holds
// when the environment also lists the system's own folder and bundle, and when only the private
// bundle is named.
TEST(ClientSocket, TheEnvironmentsPrivateAuthoritiesAreReadButNotTheSystemsOwnStoreAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A private authority in a folder of its own.
    const QList<QSslCertificate> authority = test::DovecotServer::shared().authority();
    ASSERT_FALSE(authority.isEmpty());
    QFile file(folder.filePath(QStringLiteral("private.pem")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(authority.first().toPem());
    file.close();
    // Desktops name the system's store here: the library reads it anyway, as it is needed.
    const QByteArray systemFolder = QFile::encodeName(
        QFileInfo(QString::fromLocal8Bit(X509_get_default_cert_dir())).canonicalFilePath());
    const QByteArray systemBundle = QFile::encodeName(
        QFileInfo(QString::fromLocal8Bit(X509_get_default_cert_file())).canonicalFilePath());
    {
        // SSL_CERT_DIR takes a colon-separated list: the system folder first, then the private
        // one.
        const EnvironmentFor folders("SSL_CERT_DIR",
                                     systemFolder + ':' + QFile::encodeName(folder.path()));
        const EnvironmentFor bundle("SSL_CERT_FILE", systemBundle);
        // The inner scope restores both variables before the second pair sets them again.
        EXPECT_EQ(authoritiesNamedByEnvironment(), authority);
    }
    const EnvironmentFor bundle("SSL_CERT_FILE", QFile::encodeName(file.fileName()));
    // An empty SSL_CERT_DIR leaves the bundle file as the only source named by the environment.
    const EnvironmentFor folders("SSL_CERT_DIR", QByteArray());
    EXPECT_EQ(authoritiesNamedByEnvironment(), authority);
}

} // namespace
} // namespace mervantic
