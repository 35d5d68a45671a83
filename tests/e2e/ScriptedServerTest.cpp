/*
 * End-to-end checks of the mail checker against scripted POP3 servers on loopback. Each
 * ScriptedServer runs its lambda on every connection it accepts, either replying properly or
 * misbehaving: never greeting, resetting mid-message, splitting lines, or streaming without end.
 * ScriptedServerCheck owns a ClientSocket, a CheckerHarness built on it and one well-behaved
 * server. The tests add accounts pointing at server ports, run a check, then compare the log lines
 * and the mail rows. ScriptedServerTimeOut ticks a fake clock, so a test advances time past the
 * server time-out instead of waiting for it.
 */
#include "ScriptedServer.h"

#include "CheckerFixture.h"
#include "platform/ClientSocket.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::ScriptedServer;

const QString kHost = QStringLiteral("127.0.0.1");

// Logs on, reports one message and answers TOP 1 2 with it.
void wellBehaved(QTcpSocket* peer) {
    peer->write("+OK ready\r\n");
    // STAT reports one message of 40 octets, so the checker asks TOP 1 2 for it and its row shows
    // the subject "fine".
    ScriptedServer::answerLines(peer, {{"USER", "+OK\r\n"},
                                       {"PASS", "+OK Logged in.\r\n"},
                                       {"STAT", "+OK 1 40\r\n"},
                                       {"TOP 1 2", "+OK\r\nSubject: fine\r\n\r\nbody\r\n.\r\n"},
                                       {"QUIT", "+OK bye\r\n"}});
}

class ScriptedServerCheck : public ::testing::Test {
protected:
    // The harness is built from the timings, so a subclass that needs other timings must pass them
    // through this constructor.
    explicit ScriptedServerCheck(const RunTimings& timings = test::withoutPauses())
        : harness(socket, timings) {}

    void addAccount(int port) {
        // Names are numbered from the account count, so the first account added is "Box 1", the
        // name the completion line gives when it fails.
        harness.addAccount(QStringLiteral("Box %1").arg(harness.accounts.count() + 1),
                           QStringLiteral("alice"), QStringLiteral("pw"), kHost, port);
    }

    // The socket is declared before the harness because members are initialized in declaration
    // order and the harness is handed this socket.
    ClientSocket socket;
    CheckerHarness harness;
    ScriptedServer good{wellBehaved};
};

// The time-out looked at every 10 ms (the fake clock says when it has passed), and a message
// reply given up past 16 MB.
class ScriptedServerTimeOut : public ScriptedServerCheck {
protected:
    static RunTimings timings() {
        RunTimings timings = test::tickingEvery(10);
        timings.longestMessageReply = 16 * 1024 * 1024;
        return timings;
    }
    ScriptedServerTimeOut()
        : ScriptedServerCheck(timings()) {}
};

TEST_F(ScriptedServerTimeOut, ARealServerThatNeverGreetsIsGivenUpAfterTheTimeOut) {
    // The mute server accepts the connection but writes nothing, so the checker is left waiting
    // for a greeting.
    ScriptedServer mute([](QTcpSocket*) {});
    harness.options.serverTimeoutMs = 5000;
    addAccount(mute.port());
    addAccount(good.port());
    harness.checker.checkMailButton();
    ASSERT_TRUE(test::waitUntil([&] { return mute.connections() == 1; }));
    QTest::qWait(50);
    // The good server has no connection yet while the first account waits: the second account is
    // not reached until the first is done.
    EXPECT_EQ(good.connections(), 0);
    // 5001 ms is one past the 5000 ms time-out, and the 10 ms tick lets the checker notice it on
    // its next look.
    harness.clock.advance(5001);
    ASSERT_TRUE(test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }));
    // The failed account's row comes first, then "fine" from the good server; the text names the
    // mute server's port.
    EXPECT_EQ(harness.rowTexts(3),
              (QStringList{QStringLiteral("No answer from the server within 5 seconds: it sent no "
                                          "greeting at all; port %1 may expect TLS from the "
                                          "start (choose TLS as the account's security)")
                               .arg(mute.port()),
                           QStringLiteral("fine")}));
}

// With the time-out the user set (three minutes here), a server that never greets is not waited
// for in silence: after ten seconds the log and the status bar say what is happening and how to
// try TLS at once, and the time-out runs on.
TEST_F(ScriptedServerTimeOut, ASilentServerIsSpokenOfWhileTheTimeOutRuns) {
    ScriptedServer mute([](QTcpSocket*) {});
    harness.options.serverTimeoutMs = 180000;
    addAccount(mute.port());
    harness.checker.checkMailButton();
    ASSERT_TRUE(test::waitUntil([&] { return mute.connections() == 1; }));
    const QString said =
        QStringLiteral("..No Greeting Yet From 127.0.0.1 After 10 Seconds: Port %1 May Expect TLS "
                       "From The Start; To Try It Now, Cancel And Choose TLS For The Account "
                       "(Enter On It In Configure Usernames). Waiting Up To 180 Seconds")
            .arg(mute.port());
    // At 9000 ms the ten-second mark has not been reached, so the notice must not be in the log
    // yet.
    harness.clock.advance(9000);
    QTest::qWait(50);
    EXPECT_FALSE(harness.view.lines().contains(said));
    // 9000 + 1500 = 10500 ms, past ten seconds, so the notice is expected now.
    harness.clock.advance(1500);
    ASSERT_TRUE(test::waitUntil([&] { return harness.view.lines().contains(said); }));
    EXPECT_EQ(harness.view.lines().count(said), 1);
    EXPECT_NE(harness.checker.phase(), RunPhase::Idle);
    // Jumping a full 180000 ms passes the time-out and ends the run; the notice is still logged
    // only once.
    harness.clock.advance(180000);
    ASSERT_TRUE(test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }));
    EXPECT_EQ(harness.view.lines().count(said), 1);
    ASSERT_EQ(harness.mail.count(), 1);
    EXPECT_EQ(harness.mail.at(1).remedy(), Remedy::UseTls);
}

TEST_F(ScriptedServerCheck, AResetInTheMiddleOfAMessageMovesOnAtOnce) {
    ScriptedServer breaking([](QTcpSocket* peer) {
        peer->write("+OK ready\r\n");
        ScriptedServer::answerLines(
            peer, {{"USER", "+OK\r\n"}, {"PASS", "+OK Logged in.\r\n"}, {"STAT", "+OK 2 40\r\n"}},
            [](QTcpSocket* server, const QByteArray& line) {
                if (!line.startsWith("TOP"))
                    return false;
                // Half a message, then a reset.
                server->write("+OK\r\nSubject: half\r\nFrom: a");
                server->flush();
                // The reset comes 20 ms later, so the half message reaches the checker before the
                // connection breaks.
                QTimer::singleShot(20, server, [server] { ScriptedServer::reset(server); });
                return true;
            });
    });
    addAccount(breaking.port());
    addAccount(good.port());
    // The clock stands still: only the reset itself can move the run on.
    ASSERT_TRUE(harness.runCheck(10000));
    // A reset is a socket error, logged as one, not a close by the server.
    const QStringList lines = harness.view.lines();
    const qsizetype error = lines.indexOf(QStringLiteral("..Winsock1 Error"));
    ASSERT_GE(error, 0);
    // The error line must directly follow the checking line: nothing else is logged between the
    // broken reply and the error.
    EXPECT_EQ(lines.at(error - 1), QStringLiteral("..Checking For Mail"));
    EXPECT_EQ(harness.rowTexts(3), (QStringList{QStringLiteral("The server reset the connection"),
                                                QStringLiteral("fine")}));
    EXPECT_EQ(harness.view.lines().last(),
              QStringLiteral(
                  "..Check Complete: 1 New Mail Item -Total Items: 1 - 1 Account Failed: Box 1"));
}

TEST_F(ScriptedServerCheck, RepliesSplitIntoSeparateSegmentsInsideTheirLineEndsAreRead) {
    ScriptedServer slow([](QTcpSocket* peer) {
        // LowDelayOption turns off Nagle's algorithm, so each write with its 30 ms gap goes out as
        // its own segment, splitting the greeting even between its CR and LF.
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        peer->write("+OK rea");
        peer->flush();
        QTimer::singleShot(30, peer, [peer] {
            peer->write("dy\r");
            peer->flush();
            QTimer::singleShot(30, peer, [peer] {
                peer->write("\n");
                ScriptedServer::answerLines(peer, {{"USER", "+OK\r\n"},
                                                   {"PASS", "+OK Logged in.\r\n"},
                                                   {"STAT", "+OK 0 0\r\n"},
                                                   {"QUIT", "+OK bye\r\n"}});
            });
        });
    });
    addAccount(slow.port());
    ASSERT_TRUE(harness.runCheck());
    EXPECT_TRUE(harness.view.lines().contains(QStringLiteral("+OK ready")));
    EXPECT_TRUE(harness.view.lines().contains(QStringLiteral("+OK Logged in.")));
    // With STAT 0 0 the account yields a single row that marks no mail.
    EXPECT_EQ(harness.mail.count(), 1);
    EXPECT_TRUE(harness.mail.at(1).isNoMail());
}

TEST_F(ScriptedServerTimeOut, AnEndlessMessageIsGivenUpWithoutHoldingItInMemory) {
    ScriptedServer endless([](QTcpSocket* peer) {
        peer->write("+OK ready\r\n");
        ScriptedServer::answerLines(peer, {{"USER", "+OK\r\n"},
                                           {"PASS", "+OK Logged in.\r\n"},
                                           {"STAT", "+OK 1 40\r\n"},
                                           {"TOP", "+OK\r\nSubject: endless\r\n\r\n"}});
        // Every 1 ms the pump adds a 64 KB line, but only while less than 1 MB is queued, so the
        // sender's memory stays bounded while the stream never ends.
        auto* pump = new QTimer(peer);
        QObject::connect(pump, &QTimer::timeout, peer, [peer] {
            if (peer->bytesToWrite() < 1024 * 1024)
                peer->write(QByteArray(64 * 1024, 'z') + "\r\n");
        });
        pump->start(1);
    });
    harness.options.serverTimeoutMs = 5000;
    addAccount(endless.port());
    addAccount(good.port());
    // Time goes on in steps shorter than the time-out while the data streams in.
    QTimer clockHand;
    // Each 20 ms of real time moves the fake clock 1000 ms, always less than the 5000 ms time-out
    // per step.
    QObject::connect(&clockHand, &QTimer::timeout, [&] { harness.clock.advance(1000); });
    clockHand.start(20);
    ASSERT_TRUE(harness.runCheck());
    // At 64 KB a line, the 16 MB limit is crossed after about 256 lines; that limit, not the
    // time-out, is the failure the row reports.
    EXPECT_EQ(harness.rowTexts(3),
              (QStringList{QStringLiteral("The server's reply to a message went on past 16 MB "
                                          "without its end"),
                           QStringLiteral("fine")}));
}

} // namespace
} // namespace mervantic
