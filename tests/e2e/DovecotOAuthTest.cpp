// The OAuth2 SASL mechanisms against a real Dovecot whose oauth2 passdb asks a token
// introspection endpoint (played here by a small HTTP responder) whether a token is active.
#include "DovecotServer.h"
#include "EventLoop.h"
#include "TokenIntrospection.h"
#include "check/SaslMechanism.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::DovecotServer;
using test::Introspection;

// A raw POP3 conversation: one line sent, the reply line read.
class Pop3Line {
public:
    // Connects without waiting; the first reply() waits for the greeting.
    explicit Pop3Line(int port) {
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    QByteArray reply() {
        // Waits up to 10 s for a whole line, then returns it without its CRLF.
        test::waitUntil([this] { return m_socket.canReadLine(); }, 10000);
        return m_socket.readLine().trimmed();
    }
    QByteArray send(const QByteArray& line) {
        m_socket.write(line + "\r\n");
        return reply();
    }

private:
    QTcpSocket m_socket;
};

TEST(DovecotOAuth, XOauth2AndOAuthBearerAreTakenWithAnActiveTokenAndRefusedInPlainWords) {
    Introspection introspection;
    // The server is started with the responder's URL, so its oauth2 passdb asks this responder
    // about each token.
    DovecotServer server(
        DovecotServer::Setup{QStringLiteral("no"), false, false, introspection.url()});
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    server.addUser(QStringLiteral("oauth"), QStringLiteral("unused"));

    // Reads the greeting and sends AUTH with the mechanism's name. The loop then answers every
    // continuation ("+ " with a base64 challenge, or a bare "+", which decodes to an empty
    // challenge). When the mechanism has no response it sends "*", which cancels the exchange, and
    // the final +OK or -ERR line is returned.
    const auto logOn = [&](SaslMechanism& mechanism) {
        Pop3Line pop3(server.port());
        EXPECT_TRUE(pop3.reply().startsWith("+OK"));
        QByteArray reply = pop3.send("AUTH " + mechanism.name());
        while (reply.startsWith("+ ") || reply == "+") {
            const std::optional<QByteArray> response =
                mechanism.respond(QByteArray::fromBase64(reply.mid(2)));
            reply = pop3.send(response ? response->toBase64() : QByteArray("*"));
        }
        return reply;
    };
    {
        // The test expects the responder to report good-token as active and expired-token as not
        // active.
        SaslXoauth2 good("oauth", "good-token");
        EXPECT_TRUE(logOn(good).startsWith("+OK")) << "XOAUTH2";
        SaslOauthBearer bearer("oauth", "good-token", "127.0.0.1", server.port());
        EXPECT_TRUE(logOn(bearer).startsWith("+OK")) << "OAUTHBEARER";
    }
    {
        SaslXoauth2 expired("oauth", "expired-token");
        EXPECT_TRUE(logOn(expired).startsWith("-ERR"));
        // Besides -ERR, each mechanism must turn the server's refusal into this detail text.
        EXPECT_TRUE(expired.refusalDetail().startsWith(
            QStringLiteral("the access token was refused (expired or revoked)")))
            << expired.refusalDetail().toStdString();
        SaslOauthBearer bearer("oauth", "expired-token", "127.0.0.1", server.port());
        EXPECT_TRUE(logOn(bearer).startsWith("-ERR"));
        EXPECT_TRUE(bearer.refusalDetail().startsWith(
            QStringLiteral("the access token was refused (expired or revoked)")))
            << bearer.refusalDetail().toStdString();
    }
    // Four logons each ask the endpoint at least once; GE allows Dovecot to ask more often.
    EXPECT_GE(introspection.asked(), 4);
}

} // namespace
} // namespace mervantic
