// A re-check against Dovecot (which lists UIDL) asks only for what changed, through a proxy
// that counts the commands the program sends.
#include "CheckerFixture.h"
#include "CuttingProxy.h"
#include "DelayingProxy.h"
#include "DovecotServer.h"
#include "platform/ClientSocket.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::CuttingProxy;
using test::DovecotServer;

QByteArray letter(int n) {
    return "From: Sender " + QByteArray::number(n) +
           " <s@example.org>\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_" + QByteArray::number(n) +
           "?=\r\nDate: Tue, 15 Jul 2003 12:00:0" + QByteArray::number(n % 10) +
           " +0000\r\nMessage-ID: <" + QByteArray::number(n) +
           "@example.org>\r\n\r\nBody line one.\r\nTwo.\r\nThree.\r\n";
}

// Everything a row holds, as one comparable text.
QStringList rowsAsText(const MailList& mail) {
    // Joins every field, the key, the icon, the kind, the UIDL and the 16 digest bytes in hex with
    // '|', so any difference in a row changes its text.
    QStringList rows;
    for (const MailItem& item : mail.rows()) {
        QStringList fields;
        for (int field = 0; field < MailItem::kFieldCount; ++field)
            fields << item.field(static_cast<MailItem::Field>(field)).toString();
        fields
            << item.key() << QString::number(static_cast<int>(item.icon))
            << QString::number(static_cast<int>(item.kind)) << QString::fromLatin1(item.uniqueId)
            << QString::fromLatin1(
                   QByteArray(reinterpret_cast<const char*>(item.digest.bytes.data()), 16).toHex());
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// The greeting's timestamp changes with every connection.
QStringList withoutGreeting(QStringList lines) {
    for (QString& line : lines) {
        if (line.startsWith(QStringLiteral("+OK Dovecot")))
            line = QStringLiteral("<greeting>");
    }
    return lines;
}

// Each test gets a new user holding six letters, with one account that reaches it through the
// counting proxy.
class DovecotRecheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.why().toStdString();
        user = QStringLiteral("recheck%1").arg(++s_test);
        server.addUser(user, QStringLiteral("pw"));
        for (int n = 1; n <= 6; ++n)
            server.deliver(user, letter(n));
        harness.addAccount(QStringLiteral("Box"), user, QStringLiteral("pw"),
                           QStringLiteral("127.0.0.1"), proxy.port());
    }

    // The commands of the last check that name a message (TOP, RETR, DELE).
    QList<QByteArray> messageCommands() const {
        QList<QByteArray> commands;
        for (const QByteArray& line : proxy.commands()) {
            if (line.startsWith("TOP") || line.startsWith("RETR") || line.startsWith("DELE"))
                commands << line;
        }
        return commands;
    }
    bool check() {
        // Clears the proxy's record first, so messageCommands() covers only this check.
        proxy.forgetCommands();
        return harness.runCheck();
    }

    DovecotServer& server = DovecotServer::shared();
    // Never cuts: it only counts.
    CuttingProxy proxy{server.port(), "never-sent", CuttingProxy::Cut::Reset};
    ClientSocket socket;
    CheckerHarness harness{socket};
    QString user;
    static inline int s_test = 0;
};

TEST_F(DovecotRecheck, ARecheckWithNothingNewReadsNothingAndListsWhatAFullReadLists) {
    proxy.setArmed(false);
    ASSERT_TRUE(check());
    EXPECT_TRUE(proxy.commands().contains("UIDL"));
    // The first check reads each of the six messages once.
    EXPECT_EQ(messageCommands().size(), 6);
    // The icon is changed by hand so that the comparisons below also cover a row whose icon
    // differs from the default.
    harness.mail.setIcon(2, MailIcon::Seen);

    ASSERT_TRUE(check());
    // The UIDL list matches the last check, so no message is read again.
    EXPECT_EQ(messageCommands(), QList<QByteArray>{});
    const QStringList recheck = rowsAsText(harness.mail);
    const QStringList log = harness.view.lines();

    // The same check with every message read again (as the raw-data window asks): byte for
    // byte the same rows, and the same words in the log.
    harness.view.showRaw = true;
    ASSERT_TRUE(check());
    EXPECT_EQ(messageCommands().size(), 6);
    EXPECT_EQ(rowsAsText(harness.mail), recheck);
    EXPECT_EQ(withoutGreeting(harness.view.lines()), withoutGreeting(log));
    ASSERT_EQ(recheck.size(), 6);
    EXPECT_TRUE(recheck.at(0).contains(QStringLiteral("Grüße 1")));
}

TEST_F(DovecotRecheck, NewMailAndMailDeletedElsewhereCostOnlyTheNewMessages) {
    proxy.setArmed(false);
    ASSERT_TRUE(check());
    // After 3 is removed and 7 is added the maildir holds six messages again, and the new one is
    // number 6, so "TOP 6 2" is the only read.
    ASSERT_TRUE(server.remove(user, 3));
    server.deliver(user, letter(7));
    ASSERT_TRUE(check());
    EXPECT_EQ(messageCommands(), QList<QByteArray>{"TOP 6 2"});
    QStringList subjects = harness.rowTexts(MailItem::Subject);
    EXPECT_EQ(subjects,
              (QStringList{"Grüße 1", "Grüße 2", "Grüße 4", "Grüße 5", "Grüße 6", "Grüße 7"}));
    EXPECT_EQ(harness.mail.newMessageCount(), 6);
}

TEST_F(DovecotRecheck, TheDeleteRunReadsOnlyTheTickedMessages) {
    proxy.setArmed(false);
    ASSERT_TRUE(check());
    harness.options.deleteEnabled = true;
    harness.mail.setDeleteFunctionsEnabled(true);
    harness.mail.checkItem(2);
    harness.mail.checkItem(5);
    proxy.forgetCommands();
    harness.checker.deleteMailButton();
    ASSERT_TRUE(test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }));
    // Each ticked message is read with TOP right before its DELE, in row order; four of the six
    // remain.
    EXPECT_EQ(messageCommands(), (QList<QByteArray>{"TOP 2 2", "DELE 2", "TOP 5 2", "DELE 5"}));
    EXPECT_EQ(server.mailbox(user).size(), 4);
    EXPECT_EQ(harness.rowTexts(MailItem::Subject),
              (QStringList{"Grüße 1", "Grüße 3", "Grüße 4", "Grüße 6"}));
}

TEST_F(DovecotRecheck, ARecheckWithNothingNewWaitsOnlyForTheRoundTripsItCannotDoWithout) {
    // A short round trip: only the count matters here, not the time.
    test::DelayingProxy far(server.port(), 2);
    // Clears the accounts so only the delaying proxy's account is checked.
    harness.accounts = {};
    harness.addAccount(QStringLiteral("Far"), user, QStringLiteral("pw"),
                       QStringLiteral("127.0.0.1"), far.port());
    ASSERT_TRUE(harness.runCheck());
    // The first check pays the seven round trips below plus at least one TOP for each of the six
    // messages.
    EXPECT_GE(far.roundTrips(), 6 + 7);
    far.resetCount();
    ASSERT_TRUE(harness.runCheck());
    // The connection, CAPA, USER, PASS, STAT, UIDL and QUIT.
    EXPECT_EQ(far.roundTrips(), 7);
    // Still all six rows, even though no message was read again.
    EXPECT_EQ(harness.mail.count(), 6);
}

} // namespace
} // namespace mervantic
