// Trusting a certificate once: a self-signed Dovecot is refused, its certificate offered to the
// user; pinned, it is taken (whatever name it holds); replaced, it is refused naming both
// fingerprints; expired, it is refused though pinned.
#include "CheckerFixture.h"
#include "DovecotServer.h"
#include "platform/CertificateFacts.h"
#include "platform/ClientSocket.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::DovecotServer;

const QString kPassword = QStringLiteral("pw");

TEST(DovecotTrust, ASelfSignedCertificateIsTakenOnceTrustedAndNothingElseIs) {
    // A server of this test's own rather than a shared one, since the test replaces its
    // certificate twice and pins what it serves.
    DovecotServer server(DovecotServer::Setup{QStringLiteral("yes"), false, true});
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    server.addUser(QStringLiteral("pinned"), kPassword);
    server.deliver(
        QStringLiteral("pinned"),
        "From: a@example.org\r\nSubject: Behind a pin\r\nMessage-ID: <1@p>\r\n\r\nx\r\n");
    // Offered and pinned certificates are keyed by host and port as strings, so the TLS port is
    // kept in that form.
    const QString port = QString::number(server.tlsPort());
    // The certificate served now; later it must equal what was offered, and its fingerprint must
    // appear as the trusted one once the server's certificate is replaced.
    const QByteArray first = server.servedCertificate();
    ASSERT_FALSE(first.isEmpty());

    // The default policy adds no test authority, so the certificate can only be taken through a
    // pin.
    ClientSocket socket;
    CheckerHarness harness(socket);
    // By name, and by an address the certificate does not hold.
    for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        harness.addAccount(host, QStringLiteral("pinned"), kPassword, host, server.tlsPort());
        harness.setSecurity(QStringLiteral("pinned"), host, server.tlsPort(), Security::Tls);
    }
    // Column 3 holds each row's subject; a failed account's row holds its reason there.
    const auto subjects = [&harness] { return harness.rowTexts(3); };
    const QString trustHint = QStringLiteral(
        " - To trust this server's certificate anyway, press Enter on the account's row in the "
        "mail list (or choose the account on the Configure Usernames page and press \"Trust This "
        "Certificate\")");

    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{QStringLiteral("Secure connection failed: the certificate "
                                                      "is not signed by an authority this "
                                                      "computer trusts") +
                                           trustHint,
                                       QStringLiteral("Secure connection failed: the certificate "
                                                      "is for another server name; the "
                                                      "certificate is not signed by an authority "
                                                      "this computer trusts") +
                                           trustHint}));
    ConnectionSettings& connections = harness.connections;
    OfferedCertificates& offered = harness.offered;
    // A refused certificate is kept per host and port for the user to trust; here it is exactly
    // the served bytes.
    EXPECT_EQ(offered.offered(QStringLiteral("localhost"), port), first);

    // Each host is pinned with what it was offered, after which both accounts are read, the
    // address one included, though the certificate does not name it.
    for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")})
        connections.pinCertificate(host, port, offered.offered(host, port));
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"Behind a pin", "Behind a pin"}));

    // The server's certificate replaced: refused, naming both.
    ASSERT_TRUE(server.replaceCertificate(30));
    const QByteArray second = server.servedCertificate();
    ASSERT_NE(second, first);
    ASSERT_TRUE(harness.runCheck());
    // The pinned certificate is named as trusted and the newly served one as presented, each by
    // its SHA-256 fingerprint.
    const QString changed =
        QStringLiteral("Secure connection failed: the server's certificate is not the one "
                       "trusted for it (trusted: SHA-256 %1; presented: SHA-256 %2)")
            .arg(sha256Fingerprint(first), sha256Fingerprint(second)) +
        QStringLiteral(" - This may be an attack (someone between this computer and the server): "
                       "trust the new certificate only once the server's administrator confirms "
                       "that it was replaced; then press Enter on the account's row in the mail "
                       "list (or choose the account on the Configure Usernames page and press "
                       "\"Trust This Certificate\")");
    EXPECT_EQ(subjects(), (QStringList{changed, changed}));
    // The replacement takes the place of the old offer, so the user can trust it once it is
    // confirmed.
    EXPECT_EQ(offered.offered(QStringLiteral("localhost"), port), second);

    // An expired certificate stays refused though the user pinned it.
    ASSERT_TRUE(server.replaceCertificate(-1));
    const QByteArray expired = server.servedCertificate();
    // Only localhost is pinned to the expired certificate, and only its row, the first, is
    // checked.
    connections.pinCertificate(QStringLiteral("localhost"), port, expired);
    // Only the start is compared, because the rest of the reason gives the certificate's validity
    // dates.
    ASSERT_TRUE(harness.runCheck());
    EXPECT_TRUE(subjects().first().startsWith(
        QStringLiteral("Secure connection failed: the certificate has expired - Trusting it "
                       "cannot help: it is valid from ")))
        << subjects().first().toStdString();
    // Trusting it could not help: it is not offered for trust.
    EXPECT_NE(offered.offered(QStringLiteral("localhost"), port), expired);
}

} // namespace
} // namespace mervantic
