// What the real TLS stream decides about a server's certificate, against servers presenting
// certificates made for each case: names, addresses in their short forms, wildcards, pins beside
// the authorities, weak keys and digests, old protocols. Every refusal must also keep the
// client's first words (the greeting's answer) from reaching the server.
#include "DnsServer.h"
#include "EventLoop.h"
#include "Printers.h"
#include "TlsPeer.h"
#include "platform/ClientSocket.h"
#include "platform/DnsResolver.h"
#include "platform/TlsStream.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace mervantic {
namespace {

using test::CertificateWorkshop;
using test::TlsPeer;
using test::waitUntil;

// How a connection to a peer ended: the greeting arrived and the client spoke, or the socket
// failed with these words.
struct Outcome {
    bool connected = false;
    QString failure;
    Socket::CertificateTrouble trouble = Socket::CertificateTrouble::None;
    QByteArray serverReceived;
};

Outcome connectTo(TlsPeer& peer, const QString& host, const TlsPolicy& policy,
                  const QByteArray& pinned = {}) {
    ClientSocket socket(policy);
    socket.setPinnedCertificate(pinned);
    QSignalSpy failed(&socket, &Socket::failed);
    QByteArray received;
    QObject::connect(&socket, &Socket::dataArrived, [&] {
        received += socket.readAll();
        // What a conversation sends once greeted: it must never reach a server not trusted.
        if (received.contains("\r\n"))
            socket.send("USER secret-holder\r\n");
    });
    Outcome outcome;
    if (!socket.connectToServer(host, peer.port(), Socket::Encryption::Tls))
        return outcome;
    waitUntil([&] { return failed.count() > 0 || received.startsWith("+OK ready\r\n"); });
    outcome.connected = failed.isEmpty() && received.startsWith("+OK ready\r\n");
    if (!failed.isEmpty())
        outcome.failure = failed.first().at(1).toString();
    outcome.trouble = socket.certificateTrouble();
    if (outcome.connected)
        waitUntil([&] { return peer.received().contains("USER"); });
    test::settle();
    outcome.serverReceived = peer.received();
    return outcome;
}

struct Case {
    const char* name;
    const char* host;
    CertificateWorkshop::Order order;
    // The certificate refusal's words; empty: the connection goes on.
    const char* refusal;
    QStringList serverOptions = {};
};

void runCases(CertificateWorkshop& workshop, const std::vector<Case>& cases,
              const TlsPolicy& policy) {
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto certificate = workshop.make(QStringLiteral("c%1").arg(++made), c.order);
        ASSERT_TRUE(certificate.has_value());
        TlsPeer peer(*certificate, "+OK ready\n", c.serverOptions);
        ASSERT_TRUE(peer.ready()) << peer.why().toStdString();
        const Outcome outcome = connectTo(peer, QString::fromLatin1(c.host), policy);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(outcome.connected) << outcome.failure.toStdString();
            EXPECT_TRUE(outcome.serverReceived.contains("USER secret-holder"));
            continue;
        }
        EXPECT_FALSE(outcome.connected);
        EXPECT_EQ(outcome.failure.toStdString(), c.refusal);
        EXPECT_FALSE(outcome.serverReceived.contains("USER")) << outcome.serverReceived.data();
    }
}

CertificateWorkshop::Order named(QStringList names,
                                 const QString& commonName = QStringLiteral("localhost")) {
    CertificateWorkshop::Order order;
    order.alternativeNames = std::move(names);
    order.commonName = commonName;
    return order;
}

const char* const kOtherName = "the certificate is for another server name";

// A server typed as an address in any of the forms the connection takes is held to that address:
// a certificate vouched for by a trusted authority but naming something else is refused.
TEST(TlsDecisions, EveryFormOfAnAddressIsHeldToTheCertificate) {
    CertificateWorkshop workshop;
    ASSERT_TRUE(workshop.ready()) << workshop.why().toStdString();
    TlsPolicy policy;
    policy.extraAuthorities = workshop.authority();
    const auto forLocalhost = named({QStringLiteral("DNS:localhost")});
    const auto forTheAddress = named({QStringLiteral("IP:127.0.0.1")}, QStringLiteral("127.0.0.1"));
    runCases(
        workshop,
        {
            {"by name", "localhost", forLocalhost, ""},
            {"dotted address", "127.0.0.1", forLocalhost, kOtherName},
            {"short address", "127.1", forLocalhost, kOtherName},
            {"address as one number", "2130706433", forLocalhost, kOtherName},
            {"address in hexadecimal", "0x7f.0.0.1", forLocalhost, kOtherName},
            {"a certificate of the address", "127.0.0.1", forTheAddress, ""},
            {"its short form", "127.1", forTheAddress, ""},
            {"its number", "2130706433", forTheAddress, ""},
            // The name on a certificate for an address does not stand for it.
            {"a certificate naming the address", "127.0.0.1",
             named({QStringLiteral("DNS:127.0.0.1")}, QStringLiteral("127.0.0.1")), kOtherName},
        },
        policy);
}

TEST(TlsDecisions, ANameThatCannotBeCheckedIsNeverConnectedUnderTls) {
    // The forms the stream cannot hold a certificate to are refused before any handshake.
    EXPECT_EQ(TlsStream::checkableName(QStringLiteral("127.1")), QByteArray("127.0.0.1"));
    EXPECT_EQ(TlsStream::checkableName(QStringLiteral("0x7f.0.0.1")), QByteArray("127.0.0.1"));
    EXPECT_EQ(TlsStream::checkableName(QStringLiteral("fe80::1%eth0")), QByteArray("fe80::1"));
    EXPECT_EQ(TlsStream::checkableName(QStringLiteral("[::1]")), std::nullopt);
    EXPECT_EQ(TlsStream::checkableName(QString()), std::nullopt);
    EXPECT_EQ(TlsStream::checkableName(QStringLiteral("bücher.example")),
              QByteArray("xn--bcher-kva.example"));
}

// A server reached by a name is held to that name: another name, or a wildcard that stands for
// part of a label, is refused. The names live on the tests' own name server.
TEST(TlsDecisions, ANameIsHeldToTheCertificateWildcardsOnlyForWholeLabels) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the tests' name server needs port 53 (root, as CI runs)";
    test::DnsServer dns(test::privateLoopback(23),
                        {{QStringLiteral("pop.example.test,127.0.0.1")}, {}, {}});
    ASSERT_TRUE(dns.start()) << dns.why().toStdString();
    DnsResolver resolver(dns.address());
    CertificateWorkshop workshop;
    ASSERT_TRUE(workshop.ready()) << workshop.why().toStdString();
    TlsPolicy policy;
    policy.extraAuthorities = workshop.authority();
    policy.resolver = &resolver;
    runCases(
        workshop,
        {
            {"its own name", "pop.example.test",
             named({QStringLiteral("DNS:pop.example.test")}, QStringLiteral("pop")), ""},
            {"its name in capitals", "POP.Example.TEST",
             named({QStringLiteral("DNS:pop.example.test")}, QStringLiteral("pop")), ""},
            {"another name", "pop.example.test",
             named({QStringLiteral("DNS:mail.example.test")}, QStringLiteral("mail")), kOtherName},
            // The subject's name does not count beside names of the certificate's own list.
            {"the name only as the subject", "pop.example.test",
             named({QStringLiteral("DNS:mail.example.test")}, QStringLiteral("pop.example.test")),
             kOtherName},
            {"a wildcard for the whole label", "pop.example.test",
             named({QStringLiteral("DNS:*.example.test")}, QStringLiteral("wild")), ""},
            {"a wildcard for part of a label", "pop.example.test",
             named({QStringLiteral("DNS:p*.example.test")}, QStringLiteral("wild")), kOtherName},
            {"a wildcard too deep", "pop.example.test",
             named({QStringLiteral("DNS:*.test")}, QStringLiteral("wild")), kOtherName},
        },
        policy);
}

// What an authority cannot vouch for, and what the server cannot do, in words a user can act on.
TEST(TlsDecisions, WeakCertificatesAndOldServersAreSaidPlainly) {
    CertificateWorkshop workshop;
    ASSERT_TRUE(workshop.ready()) << workshop.why().toStdString();
    TlsPolicy policy;
    policy.extraAuthorities = workshop.authority();
    // A server as old as these must be allowed to offer what it has.
    const QStringList oldServer{QStringLiteral("-cipher"), QStringLiteral("DEFAULT:@SECLEVEL=0")};
    auto weakKey = named({QStringLiteral("DNS:localhost")});
    weakKey.keyBits = 1024;
    auto weakDigest = named({QStringLiteral("DNS:localhost")});
    weakDigest.digest = QStringLiteral("sha1");
    auto nonSigner = named({QStringLiteral("DNS:localhost")});
    nonSigner.signer = CertificateWorkshop::Signer::NonSigner;
    runCases(
        workshop,
        {
            {"a key too small", "localhost", weakKey,
             "the certificate uses a key too weak to be trusted", oldServer},
            {"a digest too weak", "localhost", weakDigest,
             "the certificate is signed with a digest too weak to be trusted (such as SHA-1)",
             oldServer},
            // The TLS library does not take a certificate that may not sign for an issuer at all.
            {"signed by a certificate that may not sign", "localhost", nonSigner,
             "the certificate is not signed by an authority this computer trusts"},
            {"a server of TLS 1.1 only", "localhost", named({QStringLiteral("DNS:localhost")}),
             "the secure connection could not be set up: the server speaks only an old TLS "
             "version, too old for this computer to accept (its administrator must update it)",
             oldServer + QStringList{QStringLiteral("-tls1_1")}},
        },
        policy);
}

// A pinned certificate is the one accepted, whoever vouches for another: a certificate that a
// trusted authority signed for the same name and subject is still not the one the user trusted.
TEST(TlsDecisions, APinStandsBesideTheAuthorities) {
    CertificateWorkshop workshop;
    ASSERT_TRUE(workshop.ready()) << workshop.why().toStdString();
    TlsPolicy policy;
    policy.extraAuthorities = workshop.authority();
    auto selfSigned = named({QStringLiteral("DNS:localhost")});
    selfSigned.signer = CertificateWorkshop::Signer::Itself;
    const auto pinned = workshop.make(QStringLiteral("pinned"), selfSigned);
    const auto vouched = workshop.make(QStringLiteral("vouched"), named({"DNS:localhost"}));
    const auto otherVouched = workshop.make(QStringLiteral("other"), named({"DNS:localhost"}));
    ASSERT_TRUE(pinned && vouched && otherVouched);

    {
        SCOPED_TRACE("the pinned certificate itself");
        TlsPeer peer(*pinned);
        ASSERT_TRUE(peer.ready()) << peer.why().toStdString();
        const Outcome outcome = connectTo(peer, QStringLiteral("localhost"), policy, pinned->der);
        EXPECT_TRUE(outcome.connected) << outcome.failure.toStdString();
    }
    for (const auto* pin : {&*pinned, &*otherVouched}) {
        SCOPED_TRACE(pin == &*pinned ? "a self-signed pin" : "a pin the authority signed too");
        TlsPeer peer(*vouched);
        ASSERT_TRUE(peer.ready()) << peer.why().toStdString();
        const Outcome outcome = connectTo(peer, QStringLiteral("localhost"), policy, pin->der);
        EXPECT_FALSE(outcome.connected);
        EXPECT_TRUE(outcome.failure.startsWith(
            QStringLiteral("the server's certificate is not the one trusted for it")))
            << outcome.failure.toStdString();
        EXPECT_EQ(outcome.trouble, Socket::CertificateTrouble::Changed);
        EXPECT_FALSE(outcome.serverReceived.contains("USER"));
    }
}

// A server that ends the connection without TLS's close alert (a process that died, a server
// that simply closes) has closed the connection; it is not a broken stream.
TEST(TlsDecisions, AServerClosingWithoutTheCloseAlertHasClosedTheConnection) {
    CertificateWorkshop workshop;
    ASSERT_TRUE(workshop.ready()) << workshop.why().toStdString();
    const auto certificate = workshop.make(QStringLiteral("close"), named({"DNS:localhost"}));
    ASSERT_TRUE(certificate.has_value());
    TlsPolicy policy;
    policy.extraAuthorities = workshop.authority();
    auto peer = std::make_unique<TlsPeer>(*certificate);
    ASSERT_TRUE(peer->ready()) << peer->why().toStdString();
    ClientSocket socket(policy);
    QSignalSpy closed(&socket, &Socket::closedByPeer);
    QSignalSpy failed(&socket, &Socket::failed);
    QByteArray received;
    QObject::connect(&socket, &Socket::dataArrived, [&] { received += socket.readAll(); });
    ASSERT_TRUE(
        socket.connectToServer(QStringLiteral("localhost"), peer->port(), Socket::Encryption::Tls));
    ASSERT_TRUE(waitUntil([&] { return received == "+OK ready\r\n"; }))
        << (failed.isEmpty() ? "" : failed.first().at(1).toString().toStdString());
    peer.reset(); // killed: the kernel ends the stream, TLS says nothing
    ASSERT_TRUE(waitUntil([&] { return closed.count() + failed.count() > 0; }));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(failed.isEmpty()) << failed.first().at(1).toString().toStdString();
}

// An authority file named by SSL_CERT_FILE is what it holds now: replaced while the program
// runs, the next connection trusts the new one and no longer the old.
TEST(TlsDecisions, AnAuthorityFileReplacedWhileRunningIsReadAgain) {
    CertificateWorkshop first;
    CertificateWorkshop second;
    ASSERT_TRUE(first.ready() && second.ready());
    const auto certificate = first.make(QStringLiteral("by-first"), named({"DNS:localhost"}));
    ASSERT_TRUE(certificate.has_value());
    QTemporaryDir folder;
    const QString authorities = folder.filePath(QStringLiteral("authorities.pem"));
    const auto install = [&](const CertificateWorkshop& workshop) {
        QFile::remove(authorities + QStringLiteral(".new"));
        ASSERT_TRUE(QFile::copy(workshop.authorityFile(), authorities + QStringLiteral(".new")));
        ASSERT_EQ(::rename(QFile::encodeName(authorities + QStringLiteral(".new")).constData(),
                           QFile::encodeName(authorities).constData()),
                  0);
    };
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(authorities));
    install(first);
    TlsPeer peer(*certificate);
    ASSERT_TRUE(peer.ready()) << peer.why().toStdString();
    EXPECT_TRUE(connectTo(peer, QStringLiteral("localhost"), {}).connected);
    install(second);
    const Outcome outcome = connectTo(peer, QStringLiteral("localhost"), {});
    EXPECT_FALSE(outcome.connected);
    EXPECT_EQ(outcome.failure, QStringLiteral("the certificate is not signed by an authority "
                                              "this computer trusts"));
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}

} // namespace
} // namespace mervantic
