// The delete run's button, its refusals and halts, and the conversation's end without a QUIT the
// server accepted, against scripted servers.
#include "CheckerFixture.h"
#include "ScriptedSocket.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::Script;
using test::ScriptedSocket;

// The one host of every account and row; the accounts differ only by port, and the scripted socket
// gives each port its own script.
const QString kServer = QStringLiteral("pop.example.org");

// A TOP answer for message n with the same sender, subject and Message-ID that listMessages gives
// row n, ended by the lone dot; the run tells which server message is which ticked row from these
// headers, as in the test where row 3 is not found.
QByteArray topReply(int n) {
    return "+OK\r\nFrom: s" + QByteArray::number(n) + "@example.org\r\nSubject: Message " +
           QByteArray::number(n) + "\r\nMessage-ID: <" + QByteArray::number(n) +
           "@example.org>\r\n\r\nbody\r\n.\r\n";
}

// Each test starts with deleting allowed both in the options and in the mail list, and with one
// account, Box for alice, on port 1101.
class DeleteRunTest : public ::testing::Test {
public:
    void SetUp() override {
        harness.options.deleteEnabled = true;
        harness.mail.setDeleteFunctionsEnabled(true);
        harness.addAccount(QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("secret"),
                           kServer, 1101);
    }

    // The rows a check of `count` messages on port 1101 (and one on 1102) would have listed.
    void listMessages(int count, int port = 1101) {
        for (int n = 1; n <= count; ++n)
            harness.mail.addMessageRow(
                QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("secret"),
                QStringLiteral("s%1@example.org").arg(n), QStringLiteral("Message %1").arg(n),
                QString(), kServer, QString::number(port),
                QStringLiteral("<%1@example.org>").arg(n));
    }

    // True once the checker is back to Idle; false if it never gets there within waitUntil's time,
    // which the tests assert against.
    bool runDelete() {
        harness.checker.deleteMailButton();
        return test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; });
    }
    QStringList lines() const { return harness.view.lines(); }

    // Declared before the harness, which is built with a reference to it: members are made in
    // declaration order, so the socket exists first.
    ScriptedSocket socket;
    CheckerHarness harness{socket};
};

// Each refusal must leave the run Idle, the controls enabled, the mail page selected once and no
// connection made.
TEST_F(DeleteRunTest, TheButtonRefusesWhatItCannotDoAndRestoresTheControls) {
    struct Case {
        const char* name;
        std::function<void(DeleteRunTest&)> prepare;
        QStringList messages;
        bool asked;
    };
    // Each case prepares the list, then names the message boxes expected and whether the
    // confirmation was asked.
    const std::vector<Case> cases = {
        {"delete functions off",
         [](DeleteRunTest& t) {
             t.listMessages(1);
             t.harness.mail.checkItem(1);
             // Switched off after a row is ticked, so the refusal comes from the option alone; no
             // message box is expected for it.
             t.harness.options.deleteEnabled = false;
         },
         {},
         false},
        {"empty list",
         [](DeleteRunTest&) {},
         {QStringLiteral("There Are No Mail Items On The List")},
         false},
        {"only (no mail) rows ticked",
         [](DeleteRunTest& t) {
             t.listMessages(1);
             t.harness.mail.addNoMailRow(QStringLiteral("Other"), QStringLiteral("bob"));
             // Row 2 is the "(no mail)" row; only it is ticked, and it does not count as a mail
             // item.
             t.harness.mail.checkItem(2);
         },
         {QStringLiteral("No Mail Items On The List Have Their CheckBoxes Checked To Mark For "
                         "Deletion")},
         false},
        {"answered No",
         [](DeleteRunTest& t) {
             t.listMessages(1);
             t.harness.mail.checkItem(1);
             // The confirmation is asked once and answered No, so nothing is sent.
             t.harness.view.answers = {false};
         },
         {},
         true},
    };
    // The same fixture serves every case, so the list, the option and the recorded boxes are set
    // back before each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteRunTest& self = *this;
        harness.mail.removeAll();
        harness.options.deleteEnabled = true;
        harness.view.messages.clear();
        harness.view.questions.clear();
        c.prepare(self);
        harness.checker.deleteMailButton();
        EXPECT_EQ(harness.view.messages, c.messages);
        EXPECT_EQ(harness.view.questions.size(), c.asked ? 1 : 0);
        EXPECT_EQ(harness.checker.phase(), RunPhase::Idle);
        EXPECT_FALSE(harness.view.running);
        EXPECT_EQ(harness.view.mailPageSelections, 1);
        // Set back after each check, since each refusal is expected to select the mail page
        // exactly once.
        harness.view.mailPageSelections = 0;
        EXPECT_TRUE(harness.mail.isEnabled());
        EXPECT_EQ(socket.connections(), 0);
    }
}

// A port that is no number halts the delete run with the words a check halts with.
TEST_F(DeleteRunTest, ARowWhosePortIsNoNumberHaltsTheRunAsACheckWould) {
    // The port is "11o" with the letter o, so the row halts the run before any connection.
    harness.mail.addMessageRow(QStringLiteral("Box"), QStringLiteral("alice"),
                               QStringLiteral("secret"), QStringLiteral("s@example.org"),
                               QStringLiteral("Subject"), QString(), kServer, QStringLiteral("11o"),
                               QStringLiteral("<1@example.org>"));
    harness.mail.checkItem(1);
    ASSERT_TRUE(runDelete());
    const QString reason =
        QStringLiteral("Port No. \"11o\" Is Not A Port Number (1 To 65535) For User: alice");
    // The log line carries the ".." prefix and the message box does not; the row stays in the
    // list.
    EXPECT_EQ(lines().last(), QStringLiteral("..Process Halted: ") + reason);
    EXPECT_EQ(harness.view.messages, QStringList{QStringLiteral("Process Halted: ") + reason});
    EXPECT_EQ(socket.connections(), 0);
    EXPECT_EQ(harness.mail.count(), 1);
    EXPECT_TRUE(harness.mail.isEnabled());
}

TEST_F(DeleteRunTest, ADeleteThatTheServerDoesNotCommitWithQuitDeletesNothing) {
    listMessages(2);
    harness.mail.checkItem(2);
    Script script = Script::loggedOn();
    // STAT reports two messages and TOP n 2 asks for the headers of each; only row 2 is ticked, so
    // only DELE 2 is sent.
    script.expect("STAT").serve("+OK 2 100\r\n").expect("TOP 1 2").serve(topReply(1));
    script.expect("TOP 2 2").serve(topReply(2)).expect("DELE 2").serve("+OK\r\n");
    // POP3 deletes only after a QUIT the server accepts; this refusal leaves the DELE uncommitted,
    // so the run reports the item kept and the account failed.
    script.expect("QUIT").serve("-ERR cannot update the maildrop\r\n");
    socket.addScript(1101, script);
    ASSERT_TRUE(runDelete());
    EXPECT_TRUE(socket.unexpected().isEmpty());
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("..Beginning Process To Delete Mail"),
                           // Named as the check names it.
                           QStringLiteral("..Account: Box (User alice, Server pop.example.org, "
                                          "Port 1101)"),
                           QStringLiteral("..Connected-ServerIP: 127.0.0.1"),
                           QStringLiteral("+OK POP3 ready <1896.697170952@dbc.mtview.ca.us>"),
                           QStringLiteral("+OK Logged in."),
                           QStringLiteral("..Checking For Delete Mail Items On Server"),
                           QStringLiteral("-ERR cannot update the maildrop"),
                           QStringLiteral("...User Connection Closed - Wait..."),
                           QStringLiteral("..The Server Did Not Confirm The Deletion Of 1 Mail "
                                          "Item: Kept"),
                           QStringLiteral("..Delete Complete: Deleted 0 Mail Items - 1 Account "
                                          "Failed: Box")}));
    // Both rows stay and row 2 stays ticked, so a later run can try again.
    EXPECT_EQ(harness.mail.count(), 2);
    EXPECT_TRUE(harness.mail.isItemChecked(2));
    EXPECT_EQ(harness.mail.at(2).key(), QStringLiteral("K2Psecret"));
}

// What cannot be undone is said in numbers, and Enter (the default) answers No.
TEST_F(DeleteRunTest, TheConfirmationCountsWhatWillGoAndDefaultsToNo) {
    harness.addAccount(QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("secret"),
                       kServer, 1102);
    listMessages(3, 1101);
    listMessages(2, 1102);
    harness.mail.addNoMailRow(QStringLiteral("Other"), QStringLiteral("bob"));
    // Ticked after this: rows 1 and 3 of port 1101, rows 4 and 5 of port 1102, and the "(no mail)"
    // row 6; the count is 2 + 2 = 4 items on 2 accounts.
    harness.mail.checkAll(); // the "(no mail)" row is ticked too, and is not counted
    harness.mail.uncheckItem(2);
    harness.view.answers = {false};
    harness.checker.deleteMailButton();
    ASSERT_EQ(harness.view.questions.size(), 1);
    EXPECT_EQ(harness.view.questions.first(),
              QStringLiteral("Confirm: Permanently Delete All Mail Items w/CheckBox Ckecked From "
                             "The Server?"));
    EXPECT_EQ(harness.view.details.first(),
              QStringLiteral("4 Mail Items On 2 Accounts Will Be Deleted."));
    // Enter answers No, so a hurried key press deletes nothing.
    EXPECT_TRUE(harness.view.noByDefault.first());
    EXPECT_EQ(socket.connections(), 0);

    // One ticked row must give the singular: "1 Mail Item On 1 Account".
    harness.mail.uncheckAll();
    harness.mail.checkItem(1);
    harness.view.answers = {false};
    harness.checker.deleteMailButton();
    EXPECT_EQ(harness.view.details.last(),
              QStringLiteral("1 Mail Item On 1 Account Will Be Deleted."));
}

// A ticked message that another client took off the server is named after the run, so that a
// count short of what was ticked is explained.
TEST_F(DeleteRunTest, TickedMessagesNoLongerOnTheServerAreNamed) {
    listMessages(3);
    harness.mail.checkItem(1);
    harness.mail.checkItem(3);
    Script script = Script::loggedOn();
    // The server holds only two messages: TOP 1 matches ticked row 1 and is deleted; TOP 2 matches
    // row 2, not ticked, so no DELE; ticked row 3 is never met.
    script.expect("STAT").serve("+OK 2 100\r\n").expect("TOP 1 2").serve(topReply(1));
    script.expect("DELE 1").serve("+OK\r\n").expect("TOP 2 2").serve(topReply(2));
    script.expect("QUIT").serve("+OK bye\r\n");
    socket.addScript(1101, script);
    ASSERT_TRUE(runDelete());
    EXPECT_TRUE(socket.unexpected().isEmpty());
    EXPECT_EQ(lines().mid(lines().size() - 2),
              (QStringList{QStringLiteral("..Not Found On The Server: 1 Mail Item"),
                           QStringLiteral("..Delete Complete: Deleted 1 Mail Item")}));
    // Row 1 goes with its deletion; row 3, not found, stays beside row 2.
    EXPECT_EQ(harness.rowTexts(MailItem::Subject),
              (QStringList{QStringLiteral("Message 2"), QStringLiteral("Message 3")}));
}

TEST_F(DeleteRunTest, CancelOrACloseDuringADeleteRunEmptiesTheListAndHalts) {
    // A harness of its own for each pass, since each pass ends with the list emptied.
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "window closed" : "Cancel");
        ScriptedSocket scripted;
        CheckerHarness run(scripted);
        run.options.deleteEnabled = true;
        run.mail.setDeleteFunctionsEnabled(true);
        for (const int port : {1101, 1102})
            run.addAccount(QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("secret"),
                           kServer, port);
        for (const int port : {1101, 1102}) {
            for (int n = 1; n <= 2; ++n)
                run.mail.addMessageRow(
                    QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("secret"),
                    QStringLiteral("s%1@example.org").arg(n), QStringLiteral("Message %1").arg(n),
                    QString(), kServer, QString::number(port),
                    QStringLiteral("<%1@example.org>").arg(n));
        }
        run.mail.checkAll();
        Script script = Script::loggedOn();
        script.expect("STAT").serve("+OK 2 100\r\n").expect("TOP 1 2").serve(topReply(1));
        // The script stops after TOP 2 2 arrives and before its answer, so the cancel lands in the
        // middle of the first account.
        script.expect("DELE 1").serve("+OK\r\n").expect("TOP 2 2").pause().serve(topReply(2));
        // The cancel is seen once the message is whole: QUIT, and the server commits DELE 1.
        script.expect("QUIT").serve("+OK bye\r\n");
        scripted.addScript(1101, script);
        run.checker.deleteMailButton();
        ASSERT_TRUE(test::waitUntil([&] { return scripted.paused(); }));
        // The list is disabled while the run is in progress.
        EXPECT_FALSE(run.mail.isEnabled());
        if (closing)
            run.checker.stopForClose();
        else
            run.checker.cancel();
        scripted.resume();
        ASSERT_TRUE(test::waitUntil([&] { return run.checker.phase() == RunPhase::Idle; }));
        EXPECT_TRUE(scripted.unexpected().isEmpty());
        // The halt is taken before the account on port 1102, so only one connection is made.
        EXPECT_EQ(scripted.connections(), 1); // the second account is never reached
        EXPECT_EQ(run.view.lines().last(), QStringLiteral("..Process Halted: Operation Canceled"));
        // A close halts without a message box; a Cancel shows one.
        EXPECT_EQ(run.view.messages,
                  closing ? QStringList{}
                          : QStringList{QStringLiteral("Process Halted: Operation Canceled")});
        // A halted delete run empties the list.
        EXPECT_EQ(run.mail.count(), 0);
        EXPECT_TRUE(run.mail.isEnabled());
        EXPECT_FALSE(run.view.running);
        EXPECT_FALSE(run.checker.runs().deleting());
    }
}

TEST_F(DeleteRunTest, ACancelWhoseQuitTheServerRefusesEndsCleanly) {
    listMessages(2);
    harness.mail.checkAll();
    Script script = Script::loggedOn();
    script.expect("STAT").serve("+OK 2 100\r\n").expect("TOP 1 2").serve(topReply(1));
    script.expect("DELE 1").serve("+OK\r\n").expect("TOP 2 2").pause().serve(topReply(2));
    // Even with QUIT refused after the cancel, the run ends Idle with the same halt line and an
    // empty list.
    script.expect("QUIT").serve("-ERR cannot update\r\n");
    socket.addScript(1101, script);
    harness.checker.deleteMailButton();
    ASSERT_TRUE(test::waitUntil([&] { return socket.paused(); }));
    harness.checker.cancel();
    socket.resume();
    ASSERT_TRUE(test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }));
    EXPECT_EQ(lines().last(), QStringLiteral("..Process Halted: Operation Canceled"));
    EXPECT_EQ(harness.mail.count(), 0);
}

TEST_F(DeleteRunTest, ACheckAskedForDuringADeleteRunIsRefusedAndTheDeleteGoesOn) {
    listMessages(1);
    harness.mail.checkItem(1);
    Script script = Script::loggedOn();
    // The pause before STAT's answer holds the delete run in progress while a check is asked for.
    script.expect("STAT").pause().serve("+OK 1 100\r\n").expect("TOP 1 2").serve(topReply(1));
    script.expect("DELE 1").serve("+OK\r\n").expect("QUIT").serve("+OK bye\r\n");
    socket.addScript(1101, script);
    harness.checker.deleteMailButton();
    ASSERT_TRUE(test::waitUntil([&] { return socket.paused(); }));
    harness.checker.checkOnOpen(); // as the check on opening, which does not look first, would
    EXPECT_EQ(lines().last(),
              QStringLiteral("..Process Halted: Error..A Delete Process Is Still Running"));
    EXPECT_EQ(
        harness.view.messages,
        QStringList{QStringLiteral("Process Halted: Error..A Delete Process Is Still Running")});
    // The refused check leaves the delete running and in its Deleting phase.
    EXPECT_TRUE(harness.view.running);
    EXPECT_EQ(harness.checker.phase(), RunPhase::Deleting);
    socket.resume();
    ASSERT_TRUE(test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }));
    EXPECT_EQ(lines().last(), QStringLiteral("..Delete Complete: Deleted 1 Mail Item"));
    EXPECT_EQ(harness.mail.count(), 1);
    // With its only message deleted, the account is listed as a "(no mail)" row.
    EXPECT_TRUE(harness.mail.at(1).isNoMail());
}

TEST_F(DeleteRunTest, GoingOfflineBetweenAccountsHaltsAndKeepsWhatWasDeleted) {
    harness.addAccount(QStringLiteral("Box"), QStringLiteral("alice"), QStringLiteral("secret"),
                       kServer, 1102);
    listMessages(2, 1101);
    listMessages(1, 1102);
    harness.mail.checkItem(1);
    harness.mail.checkItem(3);
    Script script = Script::loggedOn();
    script.expect("STAT").serve("+OK 2 100\r\n").expect("TOP 1 2").serve(topReply(1));
    script.expect("DELE 1").serve("+OK\r\n").expect("QUIT").serve("+OK bye\r\n");
    socket.addScript(1101, script);
    // Asked before the first account, then when the run moves on.
    harness.connectivity.setAnswers({true, false});
    // Online before the first account, offline before the second: the run halts after the account
    // on port 1101 was done.
    ASSERT_TRUE(runDelete());
    EXPECT_EQ(lines().last(), QStringLiteral("..Process Halted: Not Connected To The Internet"));
    // The message the server deleted does not stay in the list; the other account's row does.
    EXPECT_EQ(harness.rowTexts(MailItem::Subject),
              (QStringList{QStringLiteral("Message 2"), QStringLiteral("Message 1")}));
    // Row 1 of port 1101, deleted, is gone; its row 2 and the unreached ticked row of port 1102
    // remain.
    EXPECT_EQ(harness.rowTexts(MailItem::Port),
              (QStringList{QStringLiteral("1101"), QStringLiteral("1102")}));
}

} // namespace
} // namespace mervantic
