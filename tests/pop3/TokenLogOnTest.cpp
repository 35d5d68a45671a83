// Accounts that sign in with OAuth2: the run asks for the access token before it connects, logs
// on with XOAUTH2 or OAUTHBEARER as the provider and the server allow, and fails the account with
// the reason when there is no token, without a connection.
#include "CheckerFixture.h"
#include "ScriptedSocket.h"
#include "check/SaslMechanism.h"
#include "signin/SignInSecrets.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::FakeTokens;
using test::Script;
using test::ScriptedSocket;

// Wraps QByteArray::toBase64 so the SASL client responses expected below can be written as
// readable text and encoded once.
QByteArray base64(const QByteArray& bytes) {
    return bytes.toBase64();
}

// The XOAUTH2 initial response as the socket must receive it. It holds the user name and a bearer
// token, each ended by a 0x01 byte, with one more 0x01 closing the whole. The line matches only if
// the token handed out by the fake secrets is "tok".
const QByteArray kXoauth2Response = base64("user=alice\x01"
                                           "auth=Bearer tok\x01\x01");
// The OAUTHBEARER initial response opens with the GS2 header naming the user. It carries the host
// and port given to addAccount below (pop.example.org, 1101), so it matches only if the checker
// fills them in from the account.
const QByteArray kOauthBearerResponse = base64("n,a=alice,\x01"
                                               "host=pop.example.org\x01"
                                               "port=1101\x01"
                                               "auth=Bearer tok\x01\x01");

// Builds a fresh script for each case: the greeting, then the CAPA request answered with the given
// listing. Each caller appends the log-on steps its case expects.
Script greeted(const QByteArray& capabilities) {
    Script script;
    script.serve("+OK POP3 ready\r\n").expect("CAPA").serve(capabilities);
    return script;
}

// Appends a successful log-on, a STAT reporting 0 messages and QUIT. It returns the same script by
// reference, so the result can go straight into a table entry, where it is copied.
Script& emptyMailbox(Script& script) {
    return script.serve("+OK Logged in.\r\n")
        .expect("STAT")
        .serve("+OK 0 0\r\n")
        .expect("QUIT")
        .serve("+OK\r\n");
}

// An empty failure means the log-on must succeed and leave a no-mail row. Otherwise the failure
// holds the exact subject of the failure row.
struct Case {
    const char* name;
    QString provider;
    Script script;
    QString failure;
};

// The variable both offers USER and all three SASL mechanisms, so in the first two cases only the
// provider decides the mechanism.
std::vector<Case> cases() {
    const QByteArray both = "+OK\r\nUSER\r\nSASL PLAIN XOAUTH2 OAUTHBEARER\r\n.\r\n";
    std::vector<Case> table;
    {
        // Microsoft takes XOAUTH2 only, whatever else a server lists.
        Script s = greeted(both);
        // The server answers AUTH with an empty "+ " continuation, and only then does the client
        // send its initial response line.
        s.expect("AUTH XOAUTH2").serve("+ \r\n").expect(kXoauth2Response);
        table.push_back({"Microsoft", QStringLiteral("Microsoft"), emptyMailbox(s), {}});
    }
    {
        // With OAUTHBEARER offered, a Google account takes it over XOAUTH2.
        Script s = greeted(both);
        s.expect("AUTH OAUTHBEARER").serve("+ \r\n").expect(kOauthBearerResponse);
        table.push_back(
            {"Google, OAUTHBEARER offered", QStringLiteral("Google"), emptyMailbox(s), {}});
    }
    {
        // Microsoft's own servers list no mechanism before the log-on.
        Script s = greeted("+OK\r\nUSER\r\n.\r\n");
        // With no SASL line in CAPA, even a Google account falls back to XOAUTH2.
        s.expect("AUTH XOAUTH2").serve("+ \r\n").expect(kXoauth2Response);
        table.push_back({"nothing listed", QStringLiteral("Google"), emptyMailbox(s), {}});
    }
    {
        // A token the server no longer takes: its JSON error is answered, then the -ERR.
        Script s = greeted("+OK\r\nSASL XOAUTH2\r\n.\r\n");
        s.expect("AUTH XOAUTH2").serve("+ \r\n").expect(kXoauth2Response);
        // The challenge carries base64 JSON. The client must answer it with an empty line before
        // the server sends its final -ERR.
        s.serve("+ " + base64(R"({"status":"401","schemes":"bearer","scope":"x"})") + "\r\n")
            .expect("")
            .serve("-ERR [AUTH] Authentication failed.\r\n");
        // This script has no STAT or QUIT after the -ERR. The failure subject joins the -ERR text,
        // the decoded refusal and advice that names the provider.
        table.push_back({"token refused", QStringLiteral("Microsoft"), s,
                         QStringLiteral("The server refused the sign-in (OAuth2): [AUTH] "
                                        "Authentication failed. - ") +
                             oauthRefusal(R"({"status":"401","schemes":"bearer","scope":"x"})") +
                             QStringLiteral(" - the next check asks Microsoft for a new token; if "
                                            "Microsoft will not give one (the sign-in was "
                                            "revoked), sign in again: press Enter on the "
                                            "account's row in the mail list (or choose the "
                                            "account on the Configure Usernames page and press "
                                            "\"Sign-In...\")")});
    }
    return table;
}

TEST(TokenLogOn, TheAccessTokenGoesOutWithTheMechanismTheProviderAndServerAllow) {
    // cases() returns a temporary vector; the range-for keeps it alive for the whole loop.
    for (Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ScriptedSocket socket;
        CheckerHarness run(socket);
        // With TLS from the start the script needs no STARTTLS step and begins at the greeting.
        run.newAccountSecurity = Security::Tls;
        FakeTokens tokens;
        // The fake is installed before the run, so the access token is asked of it and counted in
        // tokens.requests.
        run.checker.useSecrets(&tokens);
        run.addAccount(QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("unused"),
                       QStringLiteral("pop.example.org"), 1101);
        // The sign-in is keyed by user, server and port as text, matching the account added above.
        // Marking it OAuth2 means the password "unused" must never be sent.
        run.connections.setSignIn(
            {QStringLiteral("alice"), QStringLiteral("pop.example.org"), QStringLiteral("1101")},
            {SignIn::Kind::OAuth2, c.provider, QStringLiteral("client"), {}, {}});
        socket.addScript(1101, c.script);
        ASSERT_TRUE(run.runCheck());
        EXPECT_TRUE(socket.unexpected().isEmpty()) << socket.unexpected().join(u'\n').toStdString();
        EXPECT_EQ(tokens.requests, 1);
        // An OAuth2 account must not fall back to USER/PASS.
        EXPECT_FALSE(socket.sent().contains(QStringLiteral("USER alice")));
        // A single row either way: the no-mail row on success, or the failure row.
        ASSERT_EQ(run.mail.count(), 1);
        if (c.failure.isEmpty()) {
            // Only successful cases must play their script to the end.
            EXPECT_TRUE(socket.scriptDone());
            EXPECT_TRUE(run.mail.at(1).isNoMail()) << run.mail.at(1).subject().toStdString();
            // A token that worked is kept.
            EXPECT_EQ(tokens.forgotten, 0);
        } else {
            EXPECT_EQ(run.mail.at(1).subject(), c.failure);
            // The next log-on asks the provider for another token.
            EXPECT_EQ(tokens.forgotten, 1);
        }
    }
}

TEST(TokenLogOn, WithoutATokenTheAccountFailsWithTheReasonAndNoConnectionIsMade) {
    ScriptedSocket socket;
    CheckerHarness run(socket);
    FakeTokens tokens;
    // An empty token paired with a reason. The reason becomes the failed account's row subject.
    tokens.answer = {{}, QStringLiteral("Sign-in needed: withdrawn")};
    run.checker.useSecrets(&tokens);
    run.addAccount(QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("unused"),
                   QStringLiteral("pop.example.org"), 1101);
    // A second, password account on another port. It shows that the run goes on after the token
    // failure.
    run.addAccount(QStringLiteral("Next"), QStringLiteral("bob"), QStringLiteral("secret"),
                   QStringLiteral("pop.example.org"), 1102);
    run.connections.setSignIn(
        {QStringLiteral("alice"), QStringLiteral("pop.example.org"), QStringLiteral("1101")},
        {SignIn::Kind::OAuth2, QStringLiteral("Microsoft"), QStringLiteral("client"), {}, {}});
    // Answering CAPA with -ERR leaves no capabilities, so this account logs on with USER and PASS.
    Script next = greeted("-ERR\r\n");
    next.expect("USER bob").serve("+OK\r\n").expect("PASS secret");
    // Only port 1102 has a script; port 1101 has none.
    socket.addScript(1102, emptyMailbox(next));
    ASSERT_TRUE(run.runCheck());
    // Only the password account was connected to; the run went on to it.
    EXPECT_EQ(socket.encryptions().size(), 1u);
    EXPECT_TRUE(socket.scriptDone());
    // Row 1 is the token failure, row 2 the password account's no-mail row, in account order.
    ASSERT_EQ(run.mail.count(), 2);
    EXPECT_EQ(run.mail.at(1).subject(), QStringLiteral("Sign-in needed: withdrawn"));
    EXPECT_TRUE(run.mail.at(2).isNoMail());
    // The run's closing line counts the account without a token as failed.
    EXPECT_TRUE(run.view.lines().last().contains(QStringLiteral("1 Account Failed")))
        << run.view.lines().last().toStdString();
}

} // namespace
} // namespace mervantic
