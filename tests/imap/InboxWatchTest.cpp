// IMAP inboxes watched with IDLE against a real Dovecot: a message delivered while the program
// runs is checked and listed without waiting for the timed check; a dropped connection is made
// again after a pause that grows; a server without IDLE is left to the timed check.
#include "CheckerFixture.h"
#include "CuttingProxy.h"
#include "DelayingProxy.h"
#include "DovecotServer.h"
#include "platform/ClientSocket.h"
#include "session/InboxWatches.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::CuttingProxy;
using test::DovecotServer;

// The address both the accounts and their AccountIds use.
const QString kHost = QStringLiteral("127.0.0.1");

// A minimal message with no Date or To; the subject doubles as the Message-ID's local part.
QByteArray message(const QString& subject) {
    return "From: sender@example.org\r\nSubject: " + subject.toLatin1() + "\r\nMessage-ID: <" +
           subject.toLatin1() + "@example.org>\r\n\r\nBody.\r\n";
}

// Both statics are constructed on the first call, since control passes both declarations, but only
// the server chosen by idle is started.
DovecotServer& idleServer(bool idle) {
    // Dovecot looks at the maildir each second while idling, beside what inotify tells it.
    static DovecotServer withIdle(DovecotServer::Setup{
        .ssl = QStringLiteral("no"),
        .extraConfiguration = QStringLiteral("mailbox_idle_check_interval = 1 secs\n"),
        .imap = true});
    // The capability line leaves out IDLE, so a watch on this server cannot idle.
    static DovecotServer withoutIdle(DovecotServer::Setup{
        .ssl = QStringLiteral("no"),
        .imap = true,
        .imapCapability = QStringLiteral("IMAP4rev1 SASL-IR LITERAL+ UIDPLUS")});
    DovecotServer& server = idle ? withIdle : withoutIdle;
    if (!server.isRunning())
        server.start();
    return server;
}

class InboxWatching : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->why().toStdString(); }

    QString user(const QString& name) {
        // The login is the shared counter followed by the name: "ann" on the fixture's first call
        // gives "w1ann".
        const QString login = QStringLiteral("w%1%2").arg(++s_users).arg(name);
        server->addUser(login, QStringLiteral("pw"));
        return login;
    }
    // Returns the AccountId so tests can look the watch up with watchOf.
    AccountId addImapAccount(const QString& login, int port) {
        harness.addAccount(login, login, QStringLiteral("pw"), kHost, port);
        const AccountId id{login, kHost, QString::number(port)};
        harness.connections.setProtocol(id, Protocol::Imap);
        harness.connections.setSecurity(id, Security::None);
        return id;
    }
    // By default retries start at 10 ms and grow to at most 40 ms. Every said line is collected,
    // and the checker is attached before follow, so a woken watch can start a check.
    void watch(imap::InboxWatch::Timings timings = {.firstRetryMs = 10, .longestRetryMs = 40}) {
        watches = std::make_unique<InboxWatches>(InboxWatches::Context{
            harness.clock, harness.options, harness.accounts, harness.connections,
            [] { return std::unique_ptr<Socket>(new ClientSocket); }, timings});
        QObject::connect(watches.get(), &InboxWatches::said,
                         [this](const QString& line) { said << line; });
        watches->setChecker(&harness.checker);
        watches->follow();
    }
    // watchOf returns null until the account is followed, so both conditions are polled together.
    bool idling(const AccountId& id) {
        return test::waitUntil([&] {
            const imap::InboxWatch* watched = watches->watchOf(id);
            return watched != nullptr && watched->idling();
        });
    }

    DovecotServer* server = &idleServer(true);
    ClientSocket socket;
    CheckerHarness harness{socket};
    std::unique_ptr<InboxWatches> watches;
    QStringList said;
    static inline int s_users = 0;
};

TEST_F(InboxWatching, AMessageDeliveredWhileIdlingIsCheckedAndListed) {
    const QString login = user(QStringLiteral("ann"));
    server->deliver(login, message(QStringLiteral("before")));
    const AccountId id = addImapAccount(login, server->imapPort());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(harness.rowTexts(MailItem::Subject), QStringList{"before"});
    watch();
    ASSERT_TRUE(idling(id)) << said.join('\n').toStdString();

    server->deliver(login, message(QStringLiteral("arrived")));
    ASSERT_TRUE(test::waitUntil([&] {
        // The phase is already Idle before the watch starts its check, so the row count of 2 is
        // what shows that the new check has finished.
        return harness.checker.phase() == RunPhase::Idle && harness.mail.count() == 2;
    })) << said.join('\n').toStdString();
    EXPECT_EQ(harness.rowTexts(MailItem::Subject), (QStringList{"before", "arrived"}));
    EXPECT_TRUE(harness.view.lines().contains(
        QStringLiteral("..Check Complete: 2 New Mail Items -Total Items: 2")))
        << harness.view.lines().join('\n').toStdString();
    // Still watching, for the next one.
    EXPECT_TRUE(idling(id));
}

// The watch's connection dropped (here as it renews IDLE): it is said, and made again.
TEST_F(InboxWatching, ADroppedConnectionIsMadeAgainAndWatchesOn) {
    const QString login = user(QStringLiteral("ben"));
    // The proxy resets the connection when the client sends DONE, the command that ends IDLE.
    CuttingProxy proxy(server->imapPort(), "DONE", CuttingProxy::Cut::Reset);
    const AccountId id = addImapAccount(login, proxy.port());
    watch();
    ASSERT_TRUE(idling(id)) << said.join('\n').toStdString();
    // Waking the watches makes the watch renew IDLE, which sends DONE and trips the cut.
    watches->wokeUp();
    ASSERT_TRUE(test::waitUntil([&] { return proxy.cuts() == 1; }));
    // Disarmed, so the reconnection is not cut again.
    proxy.setArmed(false);
    ASSERT_TRUE(test::waitUntil([&] { return said.size() >= 2; })) << said.join('\n').toStdString();
    EXPECT_TRUE(
        said.first().startsWith(QStringLiteral("..Watching %1's Inbox Stopped (").arg(login)))
        << said.join('\n').toStdString();
    EXPECT_EQ(said.at(1),
              QStringLiteral("..Watching %1's Inbox For New Mail Again (IDLE)").arg(login));
    ASSERT_TRUE(idling(id));
    server->deliver(login, message(QStringLiteral("after the drop")));
    // No check ran earlier in this test, so the one row is the message delivered after the drop.
    ASSERT_TRUE(test::waitUntil(
        [&] { return harness.checker.phase() == RunPhase::Idle && harness.mail.count() == 1; }));
}

// A server that is down is tried again after pauses that double, up to the longest, never in a
// loop that hammers it.
TEST_F(InboxWatching, AServerThatIsDownIsTriedAgainLessAndLessOften) {
    const QString login = user(QStringLiteral("cat"));
    // Nothing listens on a free port, so each connect is refused.
    const AccountId id = addImapAccount(login, test::freePort());
    watch({.firstRetryMs = 10, .longestRetryMs = 40});
    QList<int> pauses;
    // Records the watch's retry pause each time a line is said.
    QObject::connect(watches.get(), &InboxWatches::said,
                     [&] { pauses << watches->watchOf(id)->retryMs(); });
    ASSERT_TRUE(test::waitUntil([&] { return pauses.size() >= 5; }));
    // Pauses double from firstRetryMs and stop at longestRetryMs: 10, 20, 40, then 40 again.
    EXPECT_EQ(pauses.first(5), (QList<int>{10, 20, 40, 40, 40}));
    // The 10 ms pause is stated as 1 Second.
    EXPECT_EQ(said.first(), QStringLiteral("..Watching %1's Inbox Stopped (Connection refused): "
                                           "Trying Again In 1 Second")
                                .arg(login));
    EXPECT_FALSE(watches->watchOf(id)->idling());
}

// Back on a network, a watch waiting out a long pause connects at once.
TEST_F(InboxWatching, BackOnTheNetworkAWaitingWatchConnectsAtOnce) {
    const QString login = user(QStringLiteral("gil"));
    const int port = test::freePort();
    const AccountId id = addImapAccount(login, port);
    // 600000 ms is the 600 seconds in the notice, far longer than the test waits, so only
    // onlineAgain can bring the connect forward.
    watch({.firstRetryMs = 600000, .longestRetryMs = 600000});
    ASSERT_TRUE(test::waitUntil([&] { return !said.isEmpty(); }));
    ASSERT_TRUE(said.first().endsWith(QStringLiteral("Trying Again In 600 Seconds")))
        << said.first().toStdString();
    // The server is reachable now.
    test::DelayingProxy way(server->imapPort(), 0, port);
    // Ends the watch's pause at once.
    watches->onlineAgain();
    EXPECT_TRUE(idling(id)) << said.join('\n').toStdString();
}

TEST_F(InboxWatching, AServerWithoutIdleIsLeftToTheTimedCheck) {
    server = &idleServer(false);
    ASSERT_TRUE(server->isRunning()) << server->why().toStdString();
    const QString login = user(QStringLiteral("dan"));
    const AccountId id = addImapAccount(login, server->imapPort());
    watch();
    ASSERT_TRUE(test::waitUntil([&] { return !said.isEmpty(); }));
    // The only line said is that the server has no IDLE.
    EXPECT_EQ(said,
              QStringList{QStringLiteral(
                              "..%1's Server Has No IDLE: Its New Mail Is Found By The Timed Check")
                              .arg(login)});
    // The watch is kept but refused; it never idles, and the account is left to the timed check.
    EXPECT_TRUE(watches->watchOf(id)->refused());
    EXPECT_FALSE(watches->watchOf(id)->idling());
}

// A password kept in the desktop keyring is asked for each time the watch connects.
TEST_F(InboxWatching, AKeyringPasswordIsAskedForEachConnection) {
    // requestAccessToken answers with no token and an error text. requestPassword counts each
    // request and answers "pw" on a later pass of the event loop, so the watch receives it
    // asynchronously.
    class KeyringPasswords final : public SignInSecrets {
    public:
        void requestAccessToken(const AccountId&, Callback callback) override {
            callback({{}, QStringLiteral("no token here")});
        }
        void forget(const AccountId&) override {}
        void requestPassword(const AccountId&, Callback callback) override {
            ++asked;
            QTimer::singleShot(0, [callback] { callback({"pw", {}}); });
        }
        int asked = 0;
    } keyring;
    const QString login = user(QStringLiteral("hal"));
    CuttingProxy proxy(server->imapPort(), "DONE", CuttingProxy::Cut::Reset);
    const AccountId id = addImapAccount(login, proxy.port());
    // The password is then requested from the keyring passed to the watches.
    harness.connections.setPasswordInKeyring(id, true);
    watches = std::make_unique<InboxWatches>(
        InboxWatches::Context{harness.clock,
                              harness.options,
                              harness.accounts,
                              harness.connections,
                              [] { return std::unique_ptr<Socket>(new ClientSocket); },
                              {.firstRetryMs = 10, .longestRetryMs = 40},
                              &keyring});
    QObject::connect(watches.get(), &InboxWatches::said,
                     [this](const QString& line) { said << line; });
    watches->setChecker(&harness.checker);
    watches->follow();
    ASSERT_TRUE(idling(id)) << said.join('\n').toStdString();
    // One request for the first connection.
    EXPECT_EQ(keyring.asked, 1);
    // Following the accounts again keeps the watch as it is.
    watches->follow();
    // A retry pause of 0 shows that no reconnection was started by following again.
    EXPECT_EQ(watches->watchOf(id)->retryMs(), 0);
    watches->wokeUp();
    ASSERT_TRUE(test::waitUntil([&] { return proxy.cuts() == 1; }));
    proxy.setArmed(false);
    // The reconnection after the cut asks for the password a second time.
    ASSERT_TRUE(test::waitUntil([&] { return keyring.asked == 2; }));
    EXPECT_TRUE(idling(id)) << said.join('\n').toStdString();
}

// POP3 accounts, and accounts whose secret is kept outside the account file with nowhere to ask
// for it, are not watched.
TEST_F(InboxWatching, OnlyImapAccountsWithTheirPasswordAreWatched) {
    const QString login = user(QStringLiteral("eve"));
    // This account is never switched to IMAP and is on server->port(), not imapPort().
    harness.addAccount(login, login, QStringLiteral("pw"), kHost, server->port());
    const AccountId inKeyring = addImapAccount(user(QStringLiteral("fay")), server->imapPort());
    // watch() passes no secrets to the watches, so a keyring password has nowhere to be asked for.
    harness.connections.setPasswordInKeyring(inKeyring, true);
    watch();
    // Neither account gets a watch.
    EXPECT_EQ(watches->watchOf({login, kHost, QString::number(server->port())}), nullptr);
    EXPECT_EQ(watches->watchOf(inKeyring), nullptr);
}

} // namespace
} // namespace mervantic
