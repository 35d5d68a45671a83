#include "session/MailReading.h"

#include "ProgramFixture.h"
#include "app/AccountPage.h"
#include "app/AccountWindow.h"
#include "app/MailListView.h"
#include "app/MainMenus.h"
#include "app/QuietHoursWindow.h"
#include "session/QuietSchedule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTreeView>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

// What each choice of the account window opens, and what is never opened: the program's own
// table gives the web mail of a provider it knows; a page must be http or https; a command is
// the user's words, split and never handed to a shell.
TEST(MailReading, EachChoiceOpensWhatItSays) {
    using Kind = MailReading::Kind;
    const struct {
        const char* name;
        ReadMailIn where;
        const char* server;
        Kind kind;
        QString opened;
    } cases[] = {
        {"Gmail by default",
         {},
         "pop.gmail.com",
         Kind::OpenPage,
         QStringLiteral("https://mail.google.com/")},
        {"Outlook.com by default",
         {},
         "outlook.office365.com",
         Kind::OpenPage,
         QStringLiteral("https://outlook.live.com/mail/")},
        {"an unknown server by default", {}, "pop.example.org", Kind::OpenMailClient, {}},
        {"the mail client",
         {ReadMailIn::Kind::MailClient, {}},
         "pop.gmail.com",
         Kind::OpenMailClient,
         {}},
        {"a page",
         {ReadMailIn::Kind::WebPage, QStringLiteral(" https://webmail.example.org/ ")},
         "pop.example.org",
         Kind::OpenPage,
         QStringLiteral("https://webmail.example.org/")},
        {"a page that runs script",
         {ReadMailIn::Kind::WebPage, QStringLiteral("javascript:x()")},
         "pop.example.org",
         Kind::Refused,
         {}},
        {"a local file",
         {ReadMailIn::Kind::WebPage, QStringLiteral("file:///etc/passwd")},
         "pop.example.org",
         Kind::Refused,
         {}},
        {"a command",
         {ReadMailIn::Kind::Command, QStringLiteral("mutt -f \"pop://my box\"; rm -rf ~")},
         "pop.example.org",
         Kind::RunCommand,
         QStringLiteral("mutt|-f|pop://my box;|rm|-rf|~")},
        // Quoted as the desktop's own entries are, or as a shell user would with single quotes.
        {"a command with a file name in single quotes",
         {ReadMailIn::Kind::Command, QStringLiteral("mutt -F '/home/me/my muttrc'")},
         "pop.example.org",
         Kind::RunCommand,
         QStringLiteral("mutt|-F|/home/me/my muttrc")},
        {"a command with quotes and backslashes inside double quotes",
         {ReadMailIn::Kind::Command,
          QStringLiteral("client --title \"my \\\"home\\\" box\" \"C:\\\\x\" \"\\$HOME\" a\\ b")},
         "pop.example.org",
         Kind::RunCommand,
         QStringLiteral("client|--title|my \"home\" box|C:\\x|$HOME|a b")},
        {"a quote left open",
         {ReadMailIn::Kind::Command, QStringLiteral("mutt -F '/home/me/my muttrc")},
         "pop.example.org",
         Kind::Refused,
         {}},
        {"an empty command",
         {ReadMailIn::Kind::Command, QStringLiteral("  ")},
         "pop.example.org",
         Kind::Refused,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MailReading reading = MailReading::of(c.where, QString::fromLatin1(c.server));
        EXPECT_EQ(reading.kind, c.kind);
        const QString opened =
            c.kind == Kind::OpenPage ? reading.page.toString()
            : c.kind == Kind::RunCommand
                ? (QStringList{reading.program} + reading.arguments).join(QLatin1Char('|'))
                : QString();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(reading.why.isEmpty(), c.kind != Kind::Refused);
    }
}

class MailReadingInTheWindow : public test::ProgramFixture {
protected:
    void addMailbox(const QString& server, int port) {
        accounts.append({server, QStringLiteral("alice"), server, QString::number(port),
                         AccountKey::make(accounts.count() + 1, QStringLiteral("secret")), false});
        serveMailbox(server, port);
    }
    // The mailbox's one message, for one more check.
    void serveMailbox(const QString& server, int port) {
        test::Script script = test::Script::loggedOn();
        script.expect("STAT").serve("+OK 1 10\r\n").expect("TOP 1 2");
        script.serve("+OK\r\nSubject: at " + server.toUtf8() + "\r\n\r\nbody\r\n.\r\n");
        script.expect("QUIT").serve("+OK\r\n");
        socket.addScript(port, script);
    }
    bool check() {
        program->checker().checkMailButton();
        return test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; });
    }
    // Enter on the mail row (from 1).
    void enterOn(int row) {
        MailListView* view = window().mailListView();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row - 1, 1));
        QTest::keyClick(view, Qt::Key_Return);
    }
};

// Enter on a message's row opens where its account's mail is read: the provider's web mail, the
// desktop's mail client, or the page the account window was given; a row's menu does the same
// without the delete functions.
TEST_F(MailReadingInTheWindow, EnterOnAMessageOpensWhereItsAccountIsRead) {
    addMailbox(QStringLiteral("pop.gmail.com"), 1101);
    addMailbox(QStringLiteral("pop.example.org"), 1102);
    start();
    ASSERT_TRUE(check());
    ASSERT_EQ(program->mail().count(), 2);

    enterOn(1);
    EXPECT_EQ(desktop.opened, QStringList{QStringLiteral("https://mail.google.com/")});
    enterOn(2);
    EXPECT_EQ(desktop.mailClientOpened, 1);

    // The account window's choice, kept in the connection settings.
    window().selectTab(Page::Accounts);
    QTreeView* list = window().accountPage()->list();
    list->setCurrentIndex(list->model()->index(1, 0));
    window().menus().accountWindow->trigger();
    AccountWindow& settings = program->mending().accountWindow();
    ASSERT_TRUE(settings.isVisible());
    QComboBox* readIn = settings.readMailBox();
    EXPECT_FALSE(settings.readMailTargetBox()->isEnabled());
    readIn->setCurrentIndex(readIn->findData(static_cast<int>(ReadMailIn::Kind::WebPage)));
    Q_EMIT readIn->activated(readIn->currentIndex());
    EXPECT_TRUE(settings.readMailTargetBox()->isEnabled());
    settings.readMailTargetBox()->setText(QStringLiteral("https://webmail.example.org/"));
    Q_EMIT settings.readMailTargetBox()->editingFinished();
    settings.close();
    const AccountId second{QStringLiteral("alice"), QStringLiteral("pop.example.org"),
                           QStringLiteral("1102")};
    EXPECT_EQ(program->core().connections().readMailIn(second).kind, ReadMailIn::Kind::WebPage);

    window().selectTab(Page::Mail);
    MailListView* view = window().mailListView();
    view->setCurrentIndex(view->model()->index(1, 1));
    window().menus().readMail->trigger();
    EXPECT_EQ(desktop.opened.last(), QStringLiteral("https://webmail.example.org/"));
}

// The notification's "Read" opens where the first new message is read; mail already seen is not
// announced, and "Read" then opens nothing.
TEST_F(MailReadingInTheWindow, TheNotificationsReadOpensWhereTheNewMailIs) {
    addMailbox(QStringLiteral("pop.mail.yahoo.com"), 1101);
    start();
    ASSERT_TRUE(check());
    Q_EMIT tray.readChosen();
    EXPECT_EQ(desktop.opened, QStringList{QStringLiteral("https://mail.yahoo.com/")});
    program->mail().markAllSeen();
    Q_EMIT tray.readChosen();
    EXPECT_EQ(desktop.opened.size(), 1);
}

// An account with a sound of its own is heard by it when it has new mail; the others by the
// program's sound. The sound is set in the account's window and kept with its settings.
TEST_F(MailReadingInTheWindow, AnAccountWithItsOwnSoundIsHeardByIt) {
    record.soundOnNewMail = 1;
    addMailbox(QStringLiteral("pop.example.org"), 1101);
    addMailbox(QStringLiteral("pop.example.net"), 1102);
    start();
    window().selectTab(Page::Accounts);
    QTreeView* list = window().accountPage()->list();
    list->setCurrentIndex(list->model()->index(1, 0));
    window().menus().accountWindow->trigger();
    AccountWindow& settings = program->mending().accountWindow();
    settings.soundBox()->setText(QStringLiteral(" /usr/share/sounds/bell.oga "));
    Q_EMIT settings.soundBox()->editingFinished();
    settings.close();
    EXPECT_EQ(
        program->core().connections().newMailSound(
            {QStringLiteral("alice"), QStringLiteral("pop.example.net"), QStringLiteral("1102")}),
        QStringLiteral("/usr/share/sounds/bell.oga"));
    window().selectTab(Page::Mail);
    ASSERT_TRUE(check());
    EXPECT_EQ(beeper.played, QStringList{QStringLiteral("/usr/share/sounds/bell.oga")});
    EXPECT_EQ(beeper.beeps(), 1);
}

// While the desktop is quiet (Do Not Disturb) new mail makes no sound and pops nothing up; the
// list has it. When the quiet ends, the sound comes only if the user asked for it.
TEST_F(MailReadingInTheWindow, NewMailIsQuietWhileTheDesktopIs) {
    record.soundOnNewMail = 1;
    tray.hasNotificationService = true;
    for (const bool soundAfter : {false, true}) {
        SCOPED_TRACE(soundAfter ? "sound after quiet" : "no sound after quiet");
        // Another mailbox each time: mail listed before is not new again after a restart.
        accounts.clear();
        addMailbox(soundAfter ? QStringLiteral("pop.example.net")
                              : QStringLiteral("pop.example.org"),
                   soundAfter ? 1102 : 1101);
        // Two checks while quiet, as timed checks would make: still one sound after.
        serveMailbox(soundAfter ? QStringLiteral("pop.example.net")
                                : QStringLiteral("pop.example.org"),
                     soundAfter ? 1102 : 1101);
        tray.isQuiet = true;
        start(false); // the window is not in view: a pop-up would be shown
        window().menus().soundAfterQuiet->setChecked(soundAfter);
        const int beeps = beeper.beeps();
        const qsizetype notified = tray.notifications.size();
        ASSERT_TRUE(check());
        ASSERT_TRUE(check());
        EXPECT_EQ(program->mail().newMessageCount(), 1);
        EXPECT_EQ(beeper.beeps(), beeps);
        EXPECT_EQ(tray.notifications.size(), notified);
        tray.setQuiet(false);
        EXPECT_EQ(beeper.beeps(), beeps + (soundAfter ? 1 : 0));
        // Once only.
        tray.setQuiet(true);
        tray.setQuiet(false);
        EXPECT_EQ(beeper.beeps(), beeps + (soundAfter ? 1 : 0));
        EXPECT_EQ(program->core().connections().soundAfterQuiet(), soundAfter);
        program.reset();
    }
}

// The user's own quiet hours are as quiet as Do Not Disturb, set from the main menu, kept in the
// connection settings, and in force again after a restart; at their end the sound comes when
// asked for.
TEST_F(MailReadingInTheWindow, NewMailIsQuietDuringTheUsersQuietHours) {
    record.soundOnNewMail = 1;
    tray.hasNotificationService = true;
    addMailbox(QStringLiteral("pop.example.org"), 1101);
    const QDate day(2026, 12, 13);
    clock.setNow(QDateTime(day, QTime(23, 10)));
    start(false);
    window().menus().soundAfterQuiet->setChecked(true);
    window().menus().quietHours->trigger();
    QuietHoursWindow* hours = program->quietHoursWindow();
    ASSERT_NE(hours, nullptr);
    ASSERT_TRUE(hours->isVisible());
    EXPECT_FALSE(hours->onCheck()->isChecked());
    EXPECT_FALSE(hours->fromBox()->isEnabled());
    hours->onCheck()->setChecked(true);
    hours->fromBox()->setTime(QTime(22, 0));
    hours->untilBox()->setTime(QTime(7, 0));
    hours->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(hours->isVisible());
    const QuietHours night{QTime(22, 0), QTime(7, 0)};
    EXPECT_EQ(program->core().connections().quietHours(), night);
    EXPECT_TRUE(program->quietSchedule().inside());

    const qsizetype notified = tray.notifications.size();
    ASSERT_TRUE(check());
    EXPECT_EQ(program->mail().newMessageCount(), 1);
    EXPECT_EQ(beeper.beeps(), 0);
    EXPECT_EQ(tray.notifications.size(), notified);
    // The next edge is the morning's: nothing wakes before it.
    const QTimer& timer = program->quietSchedule().timer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), (7 * 60 + 50) * 60 * 1000 + 1);
    clock.setNow(QDateTime(day.addDays(1), QTime(7, 0)));
    program->quietSchedule().followClock(); // what the timer does when it ends
    EXPECT_FALSE(program->quietSchedule().inside());
    EXPECT_EQ(beeper.beeps(), 1);

    // After a restart in the evening, the hours hold again.
    program.reset();
    clock.setNow(QDateTime(day.addDays(1), QTime(22, 30)));
    start(false);
    EXPECT_EQ(program->core().connections().quietHours(), night);
    EXPECT_TRUE(program->quietSchedule().inside());
    window().menus().quietHours->trigger();
    EXPECT_TRUE(program->quietHoursWindow()->onCheck()->isChecked());
    EXPECT_EQ(program->quietHoursWindow()->untilBox()->time(), QTime(7, 0));
    // Switched off, the quiet ends at once.
    program->quietHoursWindow()->onCheck()->setChecked(false);
    program->quietHoursWindow()
        ->findChild<QDialogButtonBox*>()
        ->button(QDialogButtonBox::Ok)
        ->click();
    EXPECT_FALSE(program->quietSchedule().inside());
    EXPECT_FALSE(program->quietSchedule().timer().isActive());
    EXPECT_FALSE(program->core().connections().quietHours().on());
}

// The wait for the next edge is the time there really is: across a change to summer time the
// night is an hour shorter; a clock moved on (a wake from a suspend) is followed at once.
TEST(QuietSchedule, WaitsForTheNextEdgeInTheLocalTimeZone) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    test::FakeClock clock;
    clock.setNow(QDateTime(QDate(2026, 3, 28), QTime(23, 0), berlin));
    QuietSchedule schedule(clock);
    QList<bool> said;
    QObject::connect(&schedule, &QuietSchedule::insideChanged,
                     [&said](bool inside) { said << inside; });
    schedule.setHours({QTime(22, 0), QTime(7, 0)});
    EXPECT_TRUE(schedule.inside());
    // 23:00 to 07:00 on the night the clocks go forward: seven hours, not eight.
    EXPECT_EQ(schedule.timer().interval(), 7 * 3600 * 1000 + 1);
    clock.setNow(QDateTime(QDate(2026, 3, 29), QTime(12, 0), berlin));
    schedule.followClock();
    EXPECT_FALSE(schedule.inside());
    EXPECT_EQ(schedule.timer().interval(), 10 * 3600 * 1000 + 1);
    schedule.followClock();
    EXPECT_EQ(said, (QList<bool>{true, false}));
}

// What cannot be opened is said, not swallowed.
TEST_F(MailReadingInTheWindow, WhatCannotBeOpenedIsSaid) {
    addMailbox(QStringLiteral("pop.example.org"), 1101);
    desktop.opens = false;
    start();
    ASSERT_TRUE(check());
    enterOn(1);
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral(
                  "The Mail Could Not Be Opened: no mail client is chosen on this desktop. Choose "
                  "where this account's mail is read in its window (Enter on the account on the "
                  "Configure Usernames page, \"Read Its Mail In\").")});
}

} // namespace
} // namespace mervantic
