// IMAP accounts against a second real server nobody here wrote, Cyrus: the unseen messages
// listed and left unseen, a re-check that fetches only what is new, the delete run (Cyrus has
// UIDPLUS), and a message delivered while the inbox is watched with IDLE.
#include "CheckerFixture.h"
#include "CuttingProxy.h"
#include "CyrusServer.h"
#include "platform/ClientSocket.h"
#include "session/InboxWatches.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::CuttingProxy;
using test::CyrusServer;

// Each test gives the shared Cyrus server a fresh user through mailbox(), points the checker
// harness at it with addImapAccount(), and then drives a check, a delete run or an IDLE watch and
// compares the listed subjects with what the server still holds. The fixture's SetUp must pass
// first, since every call needs the running server and delete turned on.
const QString kHost = QStringLiteral("127.0.0.1");
const QString kPassword = QStringLiteral("pw");

QByteArray message(const QString& login, const QString& subject) {
    return "From: " + login.toLatin1() + "-sender@example.org\r\nSubject: " + subject.toLatin1() +
           "\r\nDate: Mon, 4 Jan 2003 09:15:00 -0500\r\nMessage-ID: <" + subject.toLatin1() + "." +
           login.toLatin1() + "@example.org>\r\n\r\nThe body.\r\n";
}

class CyrusImap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.why().toStdString();
        harness.options.deleteEnabled = true;
        harness.mail.setDeleteFunctionsEnabled(true);
    }

    // The static counter makes every login unique across all tests of the fixture. The first call
    // with "ann" gives c1ann. Seen messages are delivered before unseen ones, so they take the
    // lower UIDs.
    QString mailbox(const QString& name, const QStringList& unseen, const QStringList& seen = {}) {
        const QString login = QStringLiteral("c%1%2").arg(++s_users).arg(name);
        EXPECT_TRUE(server.addUser(login, kPassword));
        for (const QString& subject : seen)
            EXPECT_TRUE(server.deliver(login, kPassword, message(login, subject), true));
        for (const QString& subject : unseen)
            EXPECT_TRUE(server.deliver(login, kPassword, message(login, subject)));
        return login;
    }
    // The account's id is the login, host and port as text. Security is set to None because the
    // local Cyrus port and the proxy both speak plain IMAP.
    AccountId addImapAccount(const QString& login, int port) {
        harness.addAccount(login, login, kPassword, kHost, port);
        const AccountId id{login, kHost, QString::number(port)};
        harness.connections.setProtocol(id, Protocol::Imap);
        harness.connections.setSecurity(id, Security::None);
        return id;
    }
    QStringList subjects() const { return harness.rowTexts(MailItem::Subject); }

    CyrusServer& server = CyrusServer::shared();
    ClientSocket socket;
    CheckerHarness harness{socket};
    static inline int s_users = 0;
};

TEST_F(CyrusImap, TheUnseenMessagesAreListedAndLeftUnseen) {
    const QString login = mailbox(QStringLiteral("ann"), {"u1", "u2"}, {"s1"});
    addImapAccount(login, server.port());
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"u1", "u2"}))
        << harness.view.lines().join('\n').toStdString();
    EXPECT_EQ(server.unseen(login, kPassword), 2);
    EXPECT_EQ(server.messages(login, kPassword), 3);
}

TEST_F(CyrusImap, ARecheckFetchesOnlyTheNewMessage) {
    const QString login = mailbox(QStringLiteral("bob"), {"u1", "u2"});
    // Disarmed, the proxy only passes the traffic through and records the client's commands, so it
    // never sends its text or resets the connection.
    CuttingProxy recorder(server.port(), "never sent", CuttingProxy::Cut::Reset);
    recorder.setArmed(false);
    addImapAccount(login, recorder.port());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(subjects(), (QStringList{"u1", "u2"}));
    ASSERT_TRUE(server.deliver(login, kPassword, message(login, QStringLiteral("u3"))));
    // Forgetting here keeps only the second check's commands, so the earlier fetch of u1 and u2 is
    // left out.
    recorder.forgetCommands();
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"u1", "u2", "u3"}));
    QList<QByteArray> fetches;
    for (const QByteArray& command : recorder.commands()) {
        // The command's tag, up to the first space, is dropped so the comparison does not depend
        // on tag numbering. u3 is the third message in a fresh mailbox, hence UID 3.
        if (command.contains("FETCH"))
            fetches << command.mid(command.indexOf(' ') + 1);
    }
    EXPECT_EQ(fetches, QList<QByteArray>{"UID FETCH 3 (UID BODY.PEEK[HEADER])"});
}

TEST_F(CyrusImap, TheDeleteRunRemovesExactlyTheTickedMessages) {
    const QString login = mailbox(QStringLiteral("cat"), {"u1", "u2", "u3"});
    addImapAccount(login, server.port());
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(subjects(), (QStringList{"u1", "u2", "u3"}));
    // This ticks the second row, u2, as the remaining subjects u1 and u3 show.
    harness.mail.checkItem(2);
    harness.checker.deleteMailButton();
    ASSERT_TRUE(test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }, 30000));
    EXPECT_EQ(subjects(), (QStringList{"u1", "u3"}))
        << harness.view.lines().join('\n').toStdString();
    EXPECT_EQ(server.messages(login, kPassword), 2);
    // A new check confirms that the deletion reached the server and is not only hidden in the
    // list.
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(subjects(), (QStringList{"u1", "u3"}));
}

TEST_F(CyrusImap, AMessageDeliveredWhileWatchedIsListed) {
    const QString login = mailbox(QStringLiteral("dan"), {"before"});
    const AccountId id = addImapAccount(login, server.port());
    ASSERT_TRUE(harness.runCheck());
    // The short retry delays, 10 to 40 ms, keep reconnects quick. The factory gives each watch its
    // own ClientSocket, apart from the harness's socket.
    InboxWatches watches({harness.clock,
                          harness.options,
                          harness.accounts,
                          harness.connections,
                          [] { return std::unique_ptr<Socket>(new ClientSocket); },
                          {.firstRetryMs = 10, .longestRetryMs = 40}});
    QStringList said;
    QObject::connect(&watches, &InboxWatches::said, [&](const QString& line) { said << line; });
    watches.setChecker(&harness.checker);
    watches.follow();
    // The delivery waits until the watch is idling, so that the IDLE watch reports the new message
    // and not the ordinary check that ran before.
    ASSERT_TRUE(test::waitUntil([&] {
        return watches.watchOf(id) && watches.watchOf(id)->idling();
    })) << said.join('\n').toStdString();
    ASSERT_TRUE(server.deliver(login, kPassword, message(login, QStringLiteral("arrived"))));
    ASSERT_TRUE(test::waitUntil([&] {
        return harness.checker.phase() == RunPhase::Idle && harness.mail.count() == 2;
    })) << said.join('\n').toStdString();
    EXPECT_EQ(subjects(), (QStringList{"before", "arrived"}));
}

} // namespace
} // namespace mervantic
