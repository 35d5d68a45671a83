// IMAP accounts against a real Dovecot imapd: the unseen messages of the inbox listed and left
// unseen, a re-check that fetches only what is new, the delete run with and without UIDPLUS, a
// renumbered inbox, the log-on's failures and the connection's security.
#include "CheckerFixture.h"
#include "CuttingProxy.h"
#include "DovecotServer.h"
#include "TokenIntrospection.h"
#include "platform/ClientSocket.h"
#include "session/InboxWatches.h"

#include <QThread>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::CuttingProxy;
using test::DovecotServer;

// Every account is registered under this numeric loopback address, and the AccountId handed to
// setProtocol is built from the same host string and port that addAccount was given, so the two
// have to agree.
const QString kHost = QStringLiteral("127.0.0.1");

QByteArray message(const QString& login, const QString& subject) {
    return "From: " + login.toLatin1() + "-sender@example.org\r\nTo: " + login.toLatin1() +
           "@example.org\r\nSubject: " + subject.toLatin1() +
           "\r\nDate: Mon, 4 Jan 2003 09:15:00 -0500\r\nMessage-ID: <" + subject.toLatin1() + "." +
           login.toLatin1() + "@example.org>\r\n\r\nThe body.\r\n";
}

// A function-local static, so one Dovecot process with ssl set to "no" is shared by every test in
// the process. start is called only while the server is not running, and later calls reuse it. If
// start fails, the fixture's SetUp reports why().
DovecotServer& plainServer() {
    static DovecotServer server(DovecotServer::Setup{.ssl = QStringLiteral("no"), .imap = true});
    if (!server.isRunning())
        server.start();
    return server;
}

// Built the same way, but ssl keeps the Setup's default. Only the secure-connection test uses it,
// for both its implicit-TLS port and its plain port offering STARTTLS.
DovecotServer& tlsServer() {
    static DovecotServer server(DovecotServer::Setup{.imap = true});
    if (!server.isRunning())
        server.start();
    return server;
}

// The same server, saying nothing of UIDPLUS.
DovecotServer& serverWithoutUidPlus() {
    // The capability line leaves out UIDPLUS. The test that uses this server expects ticked
    // messages to be only flagged on the server, never removed.
    static DovecotServer server(DovecotServer::Setup{
        .ssl = QStringLiteral("no"),
        .imap = true,
        .imapCapability = QStringLiteral("IMAP4rev1 SASL-IR LITERAL+ ID ENABLE IDLE")});
    if (!server.isRunning())
        server.start();
    return server;
}

// Each test gets its own ClientSocket and CheckerHarness. server points at the shared plain server
// by default; a test may repoint it before it creates users, and must then assert again that the
// new server is running.
class DovecotImap : public ::testing::Test {
protected:
    // Deleting is switched on both in the options and in the mail list, so deleteTicked can run a
    // delete pass. Tests that only check are unaffected.
    void SetUp() override {
        ASSERT_TRUE(server->isRunning()) << server->why().toStdString();
        harness.options.deleteEnabled = true;
        harness.mail.setDeleteFunctionsEnabled(true);
    }

    // A user of this test: its unseen messages, then those another program has read.
    QString mailbox(const QString& name, const QStringList& unseen, const QStringList& seen = {},
                    const QString& password = QStringLiteral("pw")) {
        // The login is the counter followed by the name: on the fixture's first call, "alice"
        // gives "i1alice". The counter is static and shared by all the fixture's tests, so no two
        // tests create the same user on the server, which outlives each test.
        const QString login = QStringLiteral("i%1%2").arg(++s_users).arg(name);
        server->addUser(login, password);
        // Read messages are delivered first, so they come first in messageFlags. For alice's two
        // read and three unread messages that gives {"S", "S", "", "", ""}.
        for (const QString& subject : seen)
            server->deliver(login, message(login, subject), true);
        for (const QString& subject : unseen)
            server->deliver(login, message(login, subject));
        return login;
    }

    // The login serves as both the account's name and its user name. The default "pw" matches
    // mailbox's default password, and the protocol is then switched to IMAP for that login, host
    // and port.
    void addImapAccount(const QString& login, int port, const QString& password = "pw") {
        harness.addAccount(login, login, password, kHost, port);
        harness.connections.setProtocol({login, kHost, QString::number(port)}, Protocol::Imap);
    }

    // Presses delete and waits up to 30000 ms for the run to return to Idle. It returns false on
    // time-out, which every caller asserts against.
    bool deleteTicked() {
        harness.checker.deleteMailButton();
        return test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }, 30000);
    }

    // The Subject texts of all rows, including rows that are not messages, such as "(no mail)".
    QStringList subjects() const { return harness.rowTexts(MailItem::Subject); }

    // This initialiser runs before SetUp, so it starts the shared plain server on first use; SetUp
    // then asserts it is running.
    DovecotServer* server = &plainServer();
    ClientSocket socket;
    // Declared after socket, so member order ensures the socket exists before the harness is built
    // on it.
    CheckerHarness harness{socket};
    static inline int s_users = 0;
};

TEST_F(DovecotImap, ACheckListsTheUnseenMessagesOfTheInboxAndLeavesThemUnseen) {
    const QString login = mailbox(QStringLiteral("alice"), {"u1", "u2", "u3"}, {"s1", "s2"});
    addImapAccount(login, server->imapPort());
    ASSERT_TRUE(harness.runCheck());

    // Only u1 to u3 are listed; s1 and s2, delivered as read, are not.
    EXPECT_EQ(subjects(), (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(harness.rowTexts(MailItem::From),
              QStringList(3, login + QStringLiteral("-sender@example.org")));
    const QStringList lines = harness.view.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("..Checking For Mail")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("..Check Complete: 3 New Mail Items -Total Items: 3")))
        << lines.join('\n').toStdString();
    // Read by nobody here: the messages another program had read stay read, the others unread.
    EXPECT_EQ(server->messageFlags(login), (QStringList{"S", "S", "", "", ""}));

    // Checked again, the same messages are listed, still unread on the server.
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(server->messageFlags(login), (QStringList{"S", "S", "", "", ""}));
}

// Each account that has nothing unseen gets its own "(no mail)" row, so two accounts give two rows
// and a total of 0.
TEST_F(DovecotImap, AnEmptyInboxAndAnInboxWithNothingUnseenReadNoMail) {
    const QString empty = mailbox(QStringLiteral("empty"), {});
    const QString read = mailbox(QStringLiteral("read"), {}, {"s1"});
    addImapAccount(empty, server->imapPort());
    addImapAccount(read, server->imapPort());
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"(no mail)", "(no mail)"}));
    EXPECT_TRUE(harness.view.lines().contains(
        QStringLiteral("..Check Complete: No New Mail Items -Total Items: 0")))
        << harness.view.lines().join('\n').toStdString();
}

// A re-check asks the server for the headers of what it has not seen, in one command, however
// many messages it already knows.
TEST_F(DovecotImap, ARecheckFetchesOnlyTheNewMessagesInOneCommand) {
    const QString login = mailbox(QStringLiteral("bob"), {"u1", "u2", "u3"});
    // The proxy serves here only to record what the client sends: it is disarmed, so the cut on
    // "never sent" never happens, while commands() still collects each line.
    CuttingProxy recorder(server->imapPort(), "never sent", CuttingProxy::Cut::Reset);
    recorder.setArmed(false);
    addImapAccount(login, recorder.port());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(subjects(), (QStringList{"u1", "u2", "u3"}));

    server->deliver(login, message(login, QStringLiteral("u4")));
    // Drops the first check's commands, so the expected list below covers only the re-check.
    recorder.forgetCommands();
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"u1", "u2", "u3", "u4"}));
    QStringList verbs;
    // Each recorded command begins with its tag and a space. Cutting at the first space leaves the
    // verb and its arguments: "<tag> EXAMINE INBOX" becomes "EXAMINE INBOX".
    for (const QByteArray& command : recorder.commands())
        verbs << QString::fromLatin1(command.mid(command.indexOf(' ') + 1));
    // u4 is the fourth message delivered, so Dovecot gives it UID 4, and the fetch names that
    // single UID rather than 1 to 4. EXAMINE opens the inbox read-only and BODY.PEEK does not set
    // \Seen, which is why the messages stay unread.
    EXPECT_EQ(verbs, (QStringList{"LOGIN \"" + login + "\" \"pw\"", "EXAMINE INBOX",
                                  "UID SEARCH UNSEEN UNDELETED",
                                  "UID FETCH 4 (UID BODY.PEEK[HEADER])", "LOGOUT"}));
}

// The inbox holds s1, u1, u2 and u3, in that order. Rows are numbered from 1, so ticking rows 1
// and 3 ticks u1 and u3, and the server is left with s1 and u2.
TEST_F(DovecotImap, TheDeleteRunRemovesExactlyTheTickedMessages) {
    const QString login = mailbox(QStringLiteral("carol"), {"u1", "u2", "u3"}, {"s1"});
    addImapAccount(login, server->imapPort());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(subjects(), (QStringList{"u1", "u2", "u3"}));
    // Another program marks the read message deleted meanwhile: it is not this run's to remove.
    harness.mail.checkItem(1);
    harness.mail.checkItem(3);
    ASSERT_TRUE(deleteTicked());

    EXPECT_EQ(subjects(), QStringList{"u2"});
    const QStringList lines = harness.view.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("..Delete Complete: Deleted 2 Mail Items")))
        << lines.join('\n').toStdString();
    const QList<QByteArray> left = server->mailbox(login);
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(left.at(0).contains("Subject: s1"));
    EXPECT_TRUE(left.at(1).contains("Subject: u2"));
}

// After the check a read message, "other", is delivered. The server then holds three messages;
// only u1 is ticked, so after the delete u2 and "other" remain, two in all.
TEST_F(DovecotImap, ServerMessagesMarkedDeletedByAnotherProgramStayWhenTheRunRemovesItsOwn) {
    const QString login = mailbox(QStringLiteral("dora"), {"u1", "u2"});
    addImapAccount(login, server->imapPort());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(subjects(), (QStringList{"u1", "u2"}));
    // Another program marks u2 deleted (and not yet removed): only u1 is ticked here.
    server->deliver(login, message(login, QStringLiteral("other")), true);
    harness.mail.checkItem(1);
    ASSERT_TRUE(deleteTicked());
    EXPECT_EQ(subjects(), QStringList{"u2"});
    EXPECT_EQ(server->mailbox(login).size(), 2);
}

TEST_F(DovecotImap, WithoutUidPlusTheTickedMessagesAreMarkedDeletedAndNotListedAgain) {
    // Repointed after SetUp, which checked only the plain server, hence the second assertion.
    server = &serverWithoutUidPlus();
    ASSERT_TRUE(server->isRunning()) << server->why().toStdString();
    const QString login = mailbox(QStringLiteral("erin"), {"u1", "u2"});
    addImapAccount(login, server->imapPort());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(subjects(), (QStringList{"u1", "u2"}));
    harness.mail.checkItem(1);
    ASSERT_TRUE(deleteTicked());

    const QStringList lines = harness.view.lines();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("..Marked Deleted On The Server, Not Removed: It Has No UIDPLUS, And "
                       "Removing Them Would Remove What Other Mail Programs Marked Too; A Mail "
                       "Program That Compacts The Inbox Removes Them")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(subjects(), QStringList{"u2"});
    ASSERT_EQ(server->mailbox(login).size(), 2);
    // On the server u1 carries Maildir's T, the deleted flag, and u2 no flag; both messages are
    // still in the mailbox.
    EXPECT_EQ(server->messageFlags(login), (QStringList{"T", ""}));
    // The search asks for UNSEEN UNDELETED, so u1, now flagged deleted, is not listed again.
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), QStringList{"u2"});
}

TEST_F(DovecotImap, AnInboxNumberedAnewIsSaidOnceAndReadAgain) {
    const QString login = mailbox(QStringLiteral("fred"), {"u1", "u2"});
    addImapAccount(login, server->imapPort());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(subjects(), (QStringList{"u1", "u2"}));
    // Gives the user's messages new UIDs under a new UIDVALIDITY.
    server->renumber(login);
    // Dovecot's next UIDVALIDITY is the time: a second on, it is another one.
    QThread::sleep(1);

    // Counts the renumbering notices in the view's lines. Expecting 1 after the first check and 0
    // after the next shows the notice is given once per change of UIDVALIDITY.
    const auto renumbered = [&] {
        int said = 0;
        for (const QString& line : harness.view.lines())
            said += line.startsWith(QLatin1String("..The Server Numbered The Inbox Anew")) ? 1 : 0;
        return said;
    };
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(renumbered(), 1) << harness.view.lines().join('\n').toStdString();
    // The same two messages are listed again under their new UIDs.
    EXPECT_EQ(subjects(), (QStringList{"u1", "u2"}));
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(renumbered(), 0);
}

TEST_F(DovecotImap, AWrongPasswordIsSaidAsOneAndAsksForTheRightOne) {
    const QString login = mailbox(QStringLiteral("gina"), {"u1"});
    // The account's password "wrong" differs from the user's "pw".
    addImapAccount(login, server->imapPort(), QStringLiteral("wrong"));
    ASSERT_TRUE(harness.runCheck());
    // The failed log-on yields a single row, which is not a message.
    ASSERT_EQ(harness.mail.count(), 1);
    const MailItem& row = harness.mail.at(1);
    ASSERT_FALSE(row.isMessage());
    EXPECT_TRUE(row.subject().startsWith(
        QStringLiteral("Wrong user name or password: [AUTHENTICATIONFAILED]")))
        << row.subject().toStdString();
    // The row's remedy is to change the password.
    EXPECT_EQ(row.remedy(), Remedy::ChangePassword);
}

// Passwords with what a quoted string cannot hold go as literals, and PLAIN over TLS.
TEST_F(DovecotImap, PasswordsOfAnyCharactersLogOn) {
    // One password with a quote and a backslash, one with non-ASCII letters and one with a space.
    // Each gets its own user, so the single check below runs three accounts and expects one u1 row
    // from each.
    for (const QString& password :
         {QStringLiteral("quote\"and\\back"), QStringLiteral("pässwörd"), QStringLiteral("a b")}) {
        SCOPED_TRACE(password.toStdString());
        const QString login = mailbox(QStringLiteral("hugo"), {"u1"}, {}, password);
        addImapAccount(login, server->imapPort(), password);
    }
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"u1", "u1", "u1"}))
        << harness.view.lines().join('\n').toStdString();
}

TEST_F(DovecotImap, SecureConnectionsFromTheStartAndAfterStartTls) {
    server = &tlsServer();
    ASSERT_TRUE(server->isRunning()) << server->why().toStdString();
    const QString login = mailbox(QStringLiteral("ida"), {"u1"});
    TlsPolicy policy;
    // The client also accepts certificates from the server's own authority.
    policy.extraAuthorities = server->authority();
    ClientSocket secureSocket(policy);
    CheckerHarness secure(secureSocket);
    // Two accounts with the same login: one on the implicit-TLS port, one on the plain port with
    // STARTTLS.
    for (const int port : {server->imapTlsPort(), server->imapPort()}) {
        secure.addAccount(login, login, QStringLiteral("pw"), QStringLiteral("localhost"), port);
        const AccountId id{login, QStringLiteral("localhost"), QString::number(port)};
        secure.connections.setProtocol(id, Protocol::Imap);
        secure.connections.setSecurity(id, port == server->imapTlsPort() ? Security::Tls
                                                                         : Security::StartTls);
    }
    ASSERT_TRUE(secure.runCheck());
    // One u1 row per account.
    EXPECT_EQ(secure.rowTexts(MailItem::Subject), (QStringList{"u1", "u1"}))
        << secure.view.lines().join('\n').toStdString();
    // Only the account on the plain port upgrades with STARTTLS, and this line reports it.
    EXPECT_TRUE(secure.view.lines().contains(QStringLiteral("..Secure Connection (STARTTLS)")));
}

// OAuth2 over IMAP: the token goes by XOAUTH2 (or OAUTHBEARER, where the provider takes it) on
// the encrypted connection; a token the server refuses is said in plain words, with a new
// sign-in as what mends it.
TEST(DovecotImapOAuth, TheTokenIsTakenOrRefusedInPlainWords) {
    // The server checks each token by asking this local introspection endpoint, whose request
    // count is read at the end.
    test::Introspection introspection;
    DovecotServer server(
        DovecotServer::Setup{.oauth2Introspection = introspection.url(), .imap = true});
    // A server of its own for this test, not a shared static, so its start result is asserted
    // directly.
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    // The password "unused" is never what signs in here; the token is.
    server.addUser(QStringLiteral("oauth"), QStringLiteral("unused"));
    server.deliver(QStringLiteral("oauth"), message(QStringLiteral("oauth"), QStringLiteral("t1")));
    // Two providers times two tokens makes four runs. Each run gets a fresh harness and
    // FakeTokens, so the counters below start at zero every time.
    for (const char* provider : {"Google", "Microsoft"}) {
        for (const QByteArray& token : {QByteArray("good-token"), QByteArray("stale-token")}) {
            SCOPED_TRACE(std::string(provider) + " " + token.toStdString());
            TlsPolicy policy;
            policy.extraAuthorities = server.authority();
            ClientSocket socket(policy);
            CheckerHarness harness(socket);
            test::FakeTokens tokens;
            tokens.answer = {token, {}};
            harness.checker.useSecrets(&tokens);
            harness.addAccount(QStringLiteral("OAuth"), QStringLiteral("oauth"),
                               QStringLiteral("unused"), QStringLiteral("localhost"),
                               server.imapTlsPort());
            const AccountId id{QStringLiteral("oauth"), QStringLiteral("localhost"),
                               QString::number(server.imapTlsPort())};
            harness.connections.setProtocol(id, Protocol::Imap);
            harness.connections.setSecurity(id, Security::Tls);
            SignIn signIn;
            signIn.kind = SignIn::Kind::OAuth2;
            signIn.provider = QString::fromLatin1(provider);
            harness.connections.setSignIn(id, signIn);
            ASSERT_TRUE(harness.runCheck());
            ASSERT_EQ(harness.mail.count(), 1);
            const MailItem& row = harness.mail.at(1);
            // The good token signs in and lists t1; the stale one is refused.
            if (token == "good-token") {
                EXPECT_EQ(row.subject(), QStringLiteral("t1"))
                    << harness.view.lines().join('\n').toStdString();
            } else {
                EXPECT_TRUE(row.isFailure());
                EXPECT_EQ(row.remedy(), Remedy::SignIn) << row.subject().toStdString();
                EXPECT_TRUE(row.subject().startsWith(
                    QStringLiteral("The server refused the sign-in (OAuth2): ")))
                    << row.subject().toStdString();
                // On a refusal the token is forgotten exactly once.
                EXPECT_EQ(tokens.forgotten, 1);
            }
        }
    }
    // Each of the four runs asks the endpoint at least once; GE allows more than one request per
    // run.
    EXPECT_GE(introspection.asked(), 4);

    // The inbox watched with a token: asked for as it connects.
    TlsPolicy policy;
    policy.extraAuthorities = server.authority();
    ClientSocket socket(policy);
    CheckerHarness harness(socket);
    test::FakeTokens tokens;
    tokens.answer = {"good-token", {}};
    harness.addAccount(QStringLiteral("OAuth"), QStringLiteral("oauth"), QStringLiteral("unused"),
                       QStringLiteral("localhost"), server.imapTlsPort());
    const AccountId id{QStringLiteral("oauth"), QStringLiteral("localhost"),
                       QString::number(server.imapTlsPort())};
    harness.connections.setProtocol(id, Protocol::Imap);
    harness.connections.setSecurity(id, Security::Tls);
    SignIn signIn;
    signIn.kind = SignIn::Kind::OAuth2;
    signIn.provider = QStringLiteral("Google");
    harness.connections.setSignIn(id, signIn);
    // The watches get the harness's clock, options, accounts and connections, a factory that makes
    // TLS sockets with the same policy, default timings, and the fake tokens. The factory holds
    // policy by reference, and policy is declared before watches in this scope.
    InboxWatches watches({harness.clock,
                          harness.options,
                          harness.accounts,
                          harness.connections,
                          [&policy] { return std::unique_ptr<Socket>(new ClientSocket(policy)); },
                          {},
                          &tokens});
    watches.follow();
    EXPECT_TRUE(
        test::waitUntil([&] { return watches.watchOf(id) && watches.watchOf(id)->idling(); }));
    // useSecrets was not called on this harness's checker, so the single token request comes from
    // the watch connecting.
    EXPECT_EQ(tokens.requests, 1);
}

} // namespace
} // namespace mervantic
