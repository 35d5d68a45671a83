/*
 * End-to-end tests that run the mail checker through CheckerHarness against a real Dovecot POP3
 * server, then compare the logged lines, the row columns and the server's mailboxes with what each
 * scenario expects. The DovecotCheck fixture takes the server from DovecotServer::shared() and
 * gives each test a fresh user-name prefix, so that mailboxes left by earlier tests never mix with
 * a test's own. mailbox() creates a user and delivers numbered messages built by message(). Each
 * test adds accounts, sets harness options, calls runCheck and then reads harness.view, rowTexts
 * and harness.mail. The last test starts its own server with per-session locking, so that a raw
 * second session can hold the mailbox.
 */
#include "CheckerFixture.h"
#include "DovecotServer.h"
#include "platform/ClientSocket.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::DovecotServer;

// Builds a CRLF-terminated message with three body lines, so that a TOP of two body lines and a
// RETR of the whole message give different raw blocks; the header values are what later tests read
// back from the row columns.
QByteArray message(const QByteArray& from, const QByteArray& subject, const QByteArray& date,
                   const QByteArray& id) {
    return "Return-Path: <" + from + ">\r\nFrom: " + from +
           "\r\nTo: someone@example.org\r\n"
           "Subject: " +
           subject + "\r\nDate: " + date + "\r\nMessage-ID: " + id +
           "\r\n\r\nHello,\r\nthis is the body.\r\nThird line.\r\n";
}

// Greetings carry a timestamp that changes with every connection.
QStringList withoutTimestamps(QStringList lines) {
    // Matches a whole line that starts with "+OK Dovecot", has "ready." and ends with a bracketed
    // token; any such line becomes "<greeting>", so the expected lists can be fixed text. The
    // pattern is static, so it is compiled once.
    static const QRegularExpression greeting(QStringLiteral("^\\+OK Dovecot .*ready\\. <[^>]+>$"));
    // The list was taken by value, so the caller's lines stay unchanged and only this copy is
    // edited.
    for (QString& line : lines) {
        if (greeting.match(line).hasMatch())
            line = QStringLiteral("<greeting>");
    }
    return lines;
}

class DovecotCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Asserting in SetUp ends the test at once if the server could not start, and why()
        // reports the reason.
        ASSERT_TRUE(server.isRunning()) << server.why().toStdString();
        // s_test only ever grows, so the first test gets prefix "t1" and the second "t2";
        // user("alice") then gives "t1alice", then "t2alice".
        prefix = QStringLiteral("t%1").arg(++s_test);
    }

    QString user(const char* name) const { return prefix + QLatin1String(name); }

    // A user with `count` messages.
    QString mailbox(const char* name, int count, const QString& password = QStringLiteral("pw")) {
        const QString login = user(name);
        server.addUser(login, password);
        for (int n = 1; n <= count; ++n)
            server.deliver(
                login,
                message(login.toLatin1() + "-sender" + QByteArray::number(n) + "@example.org",
                        "Subject " + QByteArray::number(n) + " for " + login.toLatin1(),
                        "Mon, 4 Jan 2003 09:15:0" + QByteArray::number(n % 10) + " -0500",
                        "<" + QByteArray::number(n) + "." + login.toLatin1() + "@example.org>"));
        return login;
    }

    DovecotServer& server = DovecotServer::shared();
    ClientSocket socket;
    // socket is declared before harness, so it is constructed first and the harness receives a
    // live object.
    CheckerHarness harness{socket};
    QString prefix;
    // One counter for every DovecotCheck test in the program; it is never reset.
    static inline int s_test = 0;
};

// Used both as each account's host and as the text expected in the Server column.
const QString kHost = QStringLiteral("127.0.0.1");

TEST_F(DovecotCheck, ARunOverGoodAndBadAccountsLogsEveryStepAndCountsTheMessages) {
    const QString alice = mailbox("alice", 2);
    const QString bob = mailbox("bob", 1);
    const QString carol = mailbox("carol", 0);
    const QString dave = mailbox("dave", 3);
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("pw"), kHost, server.port());
    harness.addAccount(QStringLiteral("Bob"), bob, QStringLiteral("wrong"), kHost, server.port());
    harness.addAccount(QStringLiteral("Carol"), carol, QStringLiteral("pw"), kHost, server.port());
    // The expected log has the connection to this port refused, so nothing may be listening on it.
    const int nowhere = test::freePort();
    harness.addAccount(QStringLiteral("Nobody"), QStringLiteral("x"), QStringLiteral("pw"), kHost,
                       nowhere);
    harness.addAccount(QStringLiteral("Dave"), dave, QStringLiteral("pw"), kHost, server.port());
    ASSERT_TRUE(harness.runCheck());

    const auto account = [&](const QString& name, const QString& login, int port) {
        return QStringLiteral("..Account: %1 (User %2, Server 127.0.0.1, Port %3)")
            .arg(name, login)
            .arg(port);
    };
    // The full log of an account that logs in. Carol's empty mailbox and Dave's three messages
    // produce the same lines, so single messages are not logged here.
    const QStringList conversation = {QStringLiteral("..Connected-ServerIP: 127.0.0.1"),
                                      QStringLiteral("<greeting>"),
                                      QStringLiteral("+OK Logged in."),
                                      QStringLiteral("..Checking For Mail"),
                                      QStringLiteral("+OK Logging out."),
                                      QStringLiteral("...User Connection Closed - Wait...")};
    const QString refused =
        QStringLiteral("Connection refused: no POP3 server answers at 127.0.0.1, port %1")
            .arg(nowhere);
    QStringList expected{QStringLiteral("..Beginning Process To Check For Mail")};
    expected << account(QStringLiteral("Alice"), alice, server.port()) << conversation;
    // A failed log-on skips "Checking For Mail" and the logout, but still closes the connection.
    expected << account(QStringLiteral("Bob"), bob, server.port())
             << QStringLiteral("..Connected-ServerIP: 127.0.0.1") << QStringLiteral("<greeting>")
             << QStringLiteral("Password Logon Error: -ERR [AUTH] Authentication failed.")
             << QStringLiteral("...User Connection Closed - Wait...");
    expected << account(QStringLiteral("Carol"), carol, server.port()) << conversation;
    // No greeting is expected here, since the connection never opens.
    expected << account(QStringLiteral("Nobody"), QStringLiteral("x"), nowhere)
             << QStringLiteral("..Winsock1 Error") << QStringLiteral("..") + refused
             << QStringLiteral("..Not Connected")
             << QStringLiteral("...User Connection Closed - Wait...");
    expected << account(QStringLiteral("Dave"), dave, server.port()) << conversation;
    // 5 new items = Alice's 2 + Dave's 3. The failed accounts are named in their order.
    expected << QStringLiteral(
        "..Check Complete: 5 New Mail Items -Total Items: 5 - 2 Accounts Failed: Bob, Nobody");
    EXPECT_EQ(withoutTimestamps(harness.view.lines()), expected);

    // Each failed account has its row, in its place, saying why.
    EXPECT_EQ(harness.rowTexts(0),
              (QStringList{"Alice", "Alice", "Bob", "Carol", "Nobody", "Dave", "Dave", "Dave"}));
    // Column 2 holds the sender of each message row, or a placeholder for failed and empty
    // accounts. That gives 8 rows: 2 + 1 + 1 + 1 + 3.
    EXPECT_EQ(
        harness.rowTexts(2),
        (QStringList{alice + "-sender1@example.org", alice + "-sender2@example.org",
                     "(check failed)", "(no mail)", "(check failed)", dave + "-sender1@example.org",
                     dave + "-sender2@example.org", dave + "-sender3@example.org"}));
    // Column 3 of a failure row gives the reason: index 2 is Bob's row, 4 is Nobody's, and 6 is
    // Dave's second message.
    EXPECT_EQ(harness.rowTexts(3).at(2),
              QStringLiteral("Wrong user name or password: [AUTH] Authentication failed."));
    EXPECT_EQ(harness.rowTexts(3).at(4), refused);
    EXPECT_EQ(harness.rowTexts(3).at(6), "Subject 2 for " + dave);
    // Column 4 holds the date; in this run it is shown as written in the message.
    EXPECT_EQ(harness.rowTexts(4).at(0), QStringLiteral("Mon, 4 Jan 2003 09:15:01 -0500"));
    EXPECT_EQ(harness.rowTexts(7).at(7), "<3." + dave + "@example.org>");
    // Columns 5 and 6 hold the host and port the account used.
    EXPECT_EQ(harness.rowTexts(5).at(0), kHost);
    EXPECT_EQ(harness.rowTexts(6).at(0), QString::number(server.port()));
    QStringList keys;
    for (const MailItem& item : harness.mail.rows())
        keys << item.key();
    // The expected keys join each message row's 1-based position with the account password as
    // K<n>P<password>. Failure and no-mail rows have an empty key.
    EXPECT_EQ(keys, (QStringList{"K1Ppw", "K2Ppw", "", "", "", "K6Ppw", "K7Ppw", "K8Ppw"}));
    // A run with failed accounts still opens no message boxes; failures go only to the log and the
    // rows.
    EXPECT_TRUE(harness.view.messages.isEmpty());
}

TEST_F(DovecotCheck, TopAndRetrListTheSameHeaders) {
    const QString alice = mailbox("alice", 3);
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("pw"), kHost, server.port());
    ASSERT_TRUE(harness.runCheck());
    const QStringList topSubjects = harness.rowTexts(3);
    const QStringList topBlocks = harness.view.rawBlocks;

    // Switching to RETR must leave the subjects column as TOP produced it.
    harness.options.useRetr = true;
    // Cleared so that only the second run's blocks are counted.
    harness.view.rawBlocks.clear();
    // Watching what the server sends reads every message, known or not.
    harness.view.showRaw = true;
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(harness.rowTexts(3), topSubjects);
    // Each run keeps one raw block per message.
    ASSERT_EQ(topBlocks.size(), 3);
    ASSERT_EQ(harness.view.rawBlocks.size(), 3);
    // TOP n 2 brings the headers and two body lines; RETR the whole message.
    EXPECT_TRUE(
        topBlocks.at(0).endsWith(QStringLiteral("\r\n\r\nHello,\r\nthis is the body.\r\n")));
    // Only the RETR block reaches the third body line.
    EXPECT_TRUE(harness.view.rawBlocks.at(0).endsWith(QStringLiteral("Third line.\r\n")));
}

TEST_F(DovecotCheck, ApopLogsOnWithThePasswordOrTheSharedSecret) {
    // The server stores this password. APOP works only if the client's secret equals it.
    const QString alice = mailbox("alice", 1, QStringLiteral("tanstaaf"));
    harness.options.useApop = true;
    // With this option the account password serves as the APOP secret.
    harness.options.passwordsAsSecrets = true;
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("tanstaaf"), kHost,
                       server.port());
    ASSERT_TRUE(harness.runCheck());
    EXPECT_TRUE(harness.view.lines().contains(QStringLiteral("+OK Logged in.")));
    EXPECT_EQ(harness.mail.count(), 1);

    // This second pass takes the secret from apopSecret instead of the account password.
    harness.options.passwordsAsSecrets = false;
    harness.options.apopSecret = QStringLiteral("tanstaaf");
    ASSERT_TRUE(harness.runCheck());
    // Checking again still lists the one message once.
    EXPECT_EQ(harness.mail.count(), 1);

    // A wrong secret: the server's raw -ERR is logged, and the only row becomes a failure row
    // whose subject explains the refusal.
    harness.options.apopSecret = QStringLiteral("not it");
    ASSERT_TRUE(harness.runCheck());
    EXPECT_TRUE(
        harness.view.lines().contains(QStringLiteral("-ERR [AUTH] Authentication failed.")));
    ASSERT_EQ(harness.mail.count(), 1);
    // mail.at is 1-based: with one row, the row is at(1).
    EXPECT_EQ(harness.mail.at(1).subject(),
              QStringLiteral("The server refused the APOP log-on (wrong user name or secret): "
                             "[AUTH] Authentication failed."));
}

TEST_F(DovecotCheck, CancelEmptiesTheListAndLeavesTheRemainingAccounts) {
    const QString alice = mailbox("alice", 3);
    const QString bob = mailbox("bob", 2);
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("pw"), kHost, server.port());
    harness.addAccount(QStringLiteral("Bob"), bob, QStringLiteral("pw"), kHost, server.port());
    // cancel is called as soon as the first row is appended, which happens while Alice's account
    // is being checked.
    QObject::connect(&harness.mail, &MailList::appended, [this] { harness.checker.cancel(); });
    ASSERT_TRUE(harness.runCheck());
    const QStringList lines = harness.view.lines();
    // Only one connection was made, so Bob's account was never reached.
    EXPECT_EQ(lines.count(QStringLiteral("..Connected-ServerIP: 127.0.0.1")), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("..Process Halted: Operation Canceled"));
    EXPECT_EQ(harness.view.messages,
              QStringList{QStringLiteral("Process Halted: Operation Canceled")});
    // Canceling removes even the rows already found.
    EXPECT_EQ(harness.mail.count(), 0);
    // The conversation was ended with QUIT, so the server kept every message.
    EXPECT_EQ(server.mailbox(alice).size(), 3);
}

TEST_F(DovecotCheck, LosingTheConnectionBetweenAccountsHaltsTheRun) {
    const QString alice = mailbox("alice", 1);
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("pw"), kHost, server.port());
    harness.addAccount(QStringLiteral("Alice again"), alice, QStringLiteral("pw"), kHost,
                       server.port());
    // The first answer lets the first account run; the second, false, stops the run before the
    // repeated account.
    harness.connectivity.setAnswers({true, false});
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(harness.view.lines().last(),
              QStringLiteral("..Process Halted: Not Connected To The Internet"));
    // The row from the first account survives the halt.
    EXPECT_EQ(harness.mail.count(), 1); // the rows found so far stay
}

TEST_F(DovecotCheck, DatesAreShownAsSentOrInEachLocalFormat) {
    const QString alice = mailbox("alice", 1);
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("pw"), kHost, server.port());
    // This test program runs in UTC with the C locale.
    const std::pair<int, QString> formats[] = {
        {1, QStringLiteral("Mon, 4 Jan 2003 09:15:01 -0500")},
        {2, QStringLiteral("4 Jan 2003 14:15:01")},
        {3, QStringLiteral("Saturday, 4 January 2003 14:15:01")},
        {4, QStringLiteral("Sat Jan 4 2003 2:15 PM")},
        {5, QStringLiteral("Jan 4 2003 2:15 PM")},
    };
    // Each pass checks the same message again with another format. 09:15:01 at -0500 is 14:15:01
    // UTC, which is 2:15 PM in the 12-hour forms.
    for (const auto& [format, shown] : formats) {
        harness.options.dateFormat = format;
        ASSERT_TRUE(harness.runCheck());
        // The format number is printed when this fails.
        EXPECT_EQ(harness.rowTexts(4), QStringList{shown}) << format;
        // kept after the run: the delete run formats dates the way this check did
        EXPECT_EQ(harness.checker.checkRunFields().runDateFormat, format);
    }
}

TEST_F(DovecotCheck, ASecondCheckKeepsSeenRowsSeenAndFindsNewMail) {
    const QString alice = mailbox("alice", 3);
    const QString bob = mailbox("bob", 0);
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("pw"), kHost, server.port());
    harness.addAccount(QStringLiteral("Bob"), bob, QStringLiteral("pw"), kHost, server.port());
    // All three messages are new the first time; Bob adds no count.
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(harness.view.lines().last(),
              QStringLiteral("..Check Complete: 3 New Mail Items -Total Items: 3"));

    // The user has seen the first two; the third stays new.
    harness.mail.setIcon(1, MailIcon::Seen);
    harness.mail.setIcon(2, MailIcon::Seen);
    // The late message arrives after Alice's three, so it becomes row 4, ahead of Bob's row.
    server.deliver(alice, message("late@example.org", "Arrived between the checks",
                                  "Tue, 15 Jul 2003 12:00:00 +0000", "<late@example.org>"));
    ASSERT_TRUE(harness.runCheck());
    // 2 new = the third message, which was never marked, plus the late one; the total is 4
    // messages.
    EXPECT_EQ(harness.view.lines().last(),
              QStringLiteral("..Check Complete: 2 New Mail Items -Total Items: 4"));
    QList<int> icons;
    QStringList keys;
    for (const MailItem& item : harness.mail.rows()) {
        icons << static_cast<int>(item.icon);
        keys << item.key();
    }
    // Rows 1 and 2 keep the Seen icon set above. Rows 3 and 4 share the icon of new mail. Bob's
    // no-mail row 5 shows the same value as the seen rows.
    EXPECT_EQ(icons, (QList<int>{1, 1, 2, 2, 1}));
    EXPECT_EQ(keys, (QStringList{"K1Ppw", "K2Ppw", "K3Ppw", "K4Ppw", ""}));
    EXPECT_EQ(harness.rowTexts(3).at(3), QStringLiteral("Arrived between the checks"));
    // Bob's empty mailbox still gets a row, at position 5.
    EXPECT_TRUE(harness.mail.at(5).isNoMail());
}

TEST_F(DovecotCheck, ChangingTheDateFormatBetweenTwoChecksKeepsSeenMailSeen) {
    const QString alice = mailbox("alice", 2);
    harness.addAccount(QStringLiteral("Alice"), alice, QStringLiteral("pw"), kHost, server.port());
    harness.options.dateFormat = 1;
    ASSERT_TRUE(harness.runCheck());
    // With every row seen, an unchanged mailbox must report no new items.
    harness.mail.markAllSeen();
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(harness.view.lines().last(),
              QStringLiteral("..Check Complete: No New Mail Items -Total Items: 2"));
    // A message is recognised by its date as sent, not as shown: another display is no news.
    harness.options.dateFormat = 5;
    ASSERT_TRUE(harness.runCheck());
    EXPECT_EQ(harness.view.lines().last(),
              QStringLiteral("..Check Complete: No New Mail Items -Total Items: 2"));
    // The display follows the new format even though the messages are not new.
    EXPECT_EQ(harness.rowTexts(4).first(), QStringLiteral("Jan 4 2003 2:15 PM"));
}

// A mailbox another POP3 session holds (another mail program of the user's, on a server that
// locks the mailbox for a session) is said as such, never as a wrong password; once the other
// session has ended, the next check lists the mail.
TEST(DovecotLockedMailbox, AMailboxAnotherSessionHoldsIsNoWrongPassword) {
    // The last setting adds pop3_lock_session = yes to Dovecot's configuration, so a logged-in
    // POP3 session locks its mailbox against other sessions.
    DovecotServer server(DovecotServer::Setup{QStringLiteral("no"),
                                              false,
                                              false,
                                              {},
                                              QStringLiteral("username"),
                                              QStringLiteral("127.0.0.1"),
                                              0,
                                              0,
                                              {QStringLiteral("localhost")},
                                              QStringLiteral("pop3_lock_session = yes\n")});
    // Unlike the shared server, this one is started here and fails the test if it cannot start.
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    server.addUser(QStringLiteral("held"), QStringLiteral("pw"));
    // The one message the locked mailbox holds, listed only after the lock is released.
    server.deliver(QStringLiteral("held"), "From: a@example.org\r\nSubject: Waiting\r\n\r\nx\r\n");
    // The other program, logged on and staying.
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
    ASSERT_TRUE(other.waitForConnected(5000));
    // Sends the line with CRLF unless it is empty; an empty line only reads, which is how the
    // greeting is collected. It reads until the reply ends with CRLF or 5 seconds pass with no
    // data.
    const auto say = [&other](const QByteArray& line) {
        if (!line.isEmpty())
            other.write(line + "\r\n");
        QByteArray reply;
        while (!reply.endsWith("\r\n") && other.waitForReadyRead(5000))
            reply += other.readAll();
        return reply;
    };
    ASSERT_TRUE(say({}).startsWith("+OK"));
    ASSERT_TRUE(say("USER held").startsWith("+OK"));
    // From here on this session holds the mailbox lock.
    ASSERT_TRUE(say("PASS pw").startsWith("+OK"));

    ClientSocket socket;
    CheckerHarness harness{socket};
    harness.addAccount(QStringLiteral("Held"), QStringLiteral("held"), QStringLiteral("pw"),
                       QStringLiteral("127.0.0.1"), server.port());
    // The run itself completes; the locked account shows up as a failure row instead.
    ASSERT_TRUE(harness.runCheck());
    ASSERT_EQ(harness.mail.count(), 1);
    const MailItem& row = harness.mail.at(1);
    EXPECT_TRUE(row.isFailure());
    EXPECT_TRUE(row.subject().startsWith(
        QStringLiteral("Another program is using this mailbox (the server says IN-USE): close "
                       "the other mail program or wait until it is done, then check again: "
                       "[IN-USE]")))
        << row.subject().toStdString();
    // The suggested remedy is to check again, not to change the password.
    EXPECT_EQ(row.remedy(), Remedy::CheckAgain);

    // QUIT ends the other session, which releases the lock.
    say("QUIT");
    other.disconnectFromHost();
    ASSERT_TRUE(harness.runCheck());
    // Now the check gets through and lists the waiting message by its subject.
    EXPECT_EQ(harness.rowTexts(3), QStringList{QStringLiteral("Waiting")});
}

} // namespace
} // namespace mervantic
