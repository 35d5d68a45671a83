// The countdown box, the interval's step buttons and the alarm label as a user meets them, and
// a timed check against a real Dovecot.
#include "app/TimerControls.h"

#include "DovecotServer.h"
#include "EventLoop.h"
#include "ProgramFixture.h"
#include "app/AlarmColours.h"
#include "app/BottomRow.h"
#include "app/ClickableLabel.h"
#include "app/HeldButtonRepeater.h"
#include "app/ProgramIcon.h"
#include "mail/MailList.h"
#include "platform/ClientSocket.h"
#include "platform/SystemClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

// Gives the shared program fixture two shortcuts: the countdown box, looked up by its object name,
// and the recheck timer reached through the running program's checker. Both go through program, so
// they can be used only after start() has built it.
class TimerControlsTest : public test::ProgramFixture {
protected:
    QLineEdit* countdown() { return find<QLineEdit>("Text10"); }
    RecheckTimer& recheck() { return program->checker().recheck(); }
};

TEST_F(TimerControlsTest, ADoubleClickSwitchesTheCountdownOnAndOffAndLeavesTheFocusOnMenu) {
    // The interval is put in the record before start(), because the record is what the program
    // loads; 45 then shows both as the countdown's first value and in the "On" tool tip.
    record.recheckMinutes = 45;
    start();
    EXPECT_EQ(countdown()->toolTip(),
              QStringLiteral("Off - Timed Re-Check For Mail (dbl-click on/off)"));
    // The first double-click switches the timer on: the box shows the whole interval, 45, as the
    // minutes left, and its tool tip changes from the Off text to one that quotes the interval.
    QTest::mouseDClick(countdown(), Qt::LeftButton);
    EXPECT_TRUE(recheck().isOn());
    EXPECT_EQ(countdown()->text(), QStringLiteral("45"));
    EXPECT_EQ(countdown()->toolTip(),
              QStringLiteral("On - Minutes Until Next Timed Re-Check For Mail - Interval Set = 45 "
                             "(dbl-click on/off)"));
    // The focus ends on the widget named Command8, not on the box that was clicked.
    EXPECT_EQ(window().focusWidget(), find<QWidget>("Command8"));
    // The Base colour while the timer is on is kept so that the off state can be shown to paint
    // the box differently; the exact colours are not pinned.
    const QColor onColour = countdown()->palette().color(QPalette::Base);
    QTest::mouseDClick(countdown(), Qt::LeftButton);
    EXPECT_FALSE(recheck().isOn());
    // When switched off, the box is emptied rather than left at the last count.
    EXPECT_EQ(countdown()->text(), QString());
    EXPECT_NE(countdown()->palette().color(QPalette::Base), onColour);

    // A right press disables the box for a moment, so that its own menu does not open.
    window().timerControls().setRightPressGuardMs(20);
    QTest::mousePress(countdown(), Qt::RightButton);
    EXPECT_FALSE(countdown()->isEnabled());
    ASSERT_TRUE(test::waitUntil([this] { return countdown()->isEnabled(); }));
}

TEST_F(TimerControlsTest, TheIntervalButtonsStepWhileHeldToTheirLimits) {
    record.recheckMinutes = 30;
    start();
    window().selectTab(Page::Settings);
    QLineEdit* interval = find<QLineEdit>("Text6");
    struct Hold {
        const char* button;
        Qt::KeyboardModifiers modifiers;
        const char* limit;
    };
    // Zero first and repeat delays make a held button step on every pass of the event loop, so
    // each hold reaches its target quickly.
    window().timerControls().intervalUp().setDelays(0, 0);
    window().timerControls().intervalDown().setDelays(0, 0);
    // Each hold starts where the last one stopped. Ctrl steps up to 9999 and back down to 1, then
    // a plain hold goes up until the box reads 40 and down again to 1.
    for (const Hold h :
         {Hold{"Command11", Qt::ControlModifier, "9999"},
          Hold{"Command10", Qt::ControlModifier, "1"}, Hold{"Command11", Qt::NoModifier, "40"},
          Hold{"Command10", Qt::NoModifier, "1"}}) {
        SCOPED_TRACE(h.button);
        QPushButton* button = find<QPushButton>(h.button);
        QTest::mousePress(button, Qt::LeftButton, h.modifiers);
        // The press stays down while waitUntil polls the box, so the repeater keeps stepping until
        // the target text shows; ASSERT ends the loop if it never does.
        ASSERT_TRUE(test::waitUntil([&] { return interval->text() == QLatin1String(h.limit); }));
        QTest::mouseRelease(button, Qt::LeftButton, h.modifiers);
        // After each release, the option in the program's settings must equal the number in the
        // box, so the steps were written through and not only displayed.
        EXPECT_EQ(program->settings().options.recheckMinutes, interval->text().toInt());
    }
    // A click shorter than the first delay moves exactly one step.
    window().timerControls().intervalUp().setDelays(HeldButtonRepeater::kFirstDelayMs,
                                                    HeldButtonRepeater::kRepeatMs);
    QTest::mouseClick(find<QPushButton>("Command11"), Qt::LeftButton);
    // The last hold left the box at 1, so a single step gives 2.
    EXPECT_EQ(interval->text(), QStringLiteral("2"));
}

TEST_F(TimerControlsTest, ClosingWhileAnIntervalButtonIsHeldSavesTheIntervalShown) {
    start();
    window().selectTab(Page::Settings);
    // Delays of 5 ms keep the button stepping quickly while the window is closed under it.
    window().timerControls().intervalUp().setDelays(5, 5);
    QTest::mousePress(find<QPushButton>("Command11"), Qt::LeftButton);
    // Waiting for 35 or more makes sure steps have landed before the close. The count at the
    // moment of the close is not fixed, so the file is compared with whatever the box shows.
    ASSERT_TRUE(test::waitUntil([this] { return find<QLineEdit>("Text6")->text().toInt() >= 35; }));
    ASSERT_TRUE(window().close());
    // After the close, the repeater must no longer report the button as held.
    EXPECT_FALSE(window().timerControls().intervalUp().held());
    // Read back from the settings file on disk, so this checks what the close wrote, not the
    // options held in memory.
    const auto saved = SettingsFile::read(settingsFile());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->recheckMinutes, find<QLineEdit>("Text6")->text().toInt());
}

// A timed check against a real server: new mail beeps once; with the continuous alarm the label
// flashes and beeps until it is clicked; a check that finds nothing new stays silent.
TEST_F(TimerControlsTest, ATimedCheckFindsNewMailAndSoundsTheAlarm) {
    test::DovecotServer& server = test::DovecotServer::shared();
    // If the shared server is not running, why() gives the reason and the test stops here.
    ASSERT_TRUE(server.isRunning()) << server.why().toStdString();
    const QString user = QStringLiteral("timed");
    server.addUser(user, QStringLiteral("pw"));
    // Each message gets a subject and a Message-ID built from n, so the checks below can tell new
    // mail from mail already listed.
    const auto deliver = [&](int n) {
        server.deliver(user, "From: a@example.org\r\nSubject: Message " + QByteArray::number(n) +
                                 "\r\nMessage-ID: <" + QByteArray::number(n) +
                                 "@timed.example.org>\r\n\r\nbody\r\n");
    };
    deliver(1);
    accounts.append({QStringLiteral("Real"), user, QStringLiteral("127.0.0.1"),
                     QString::number(server.port()), AccountKey::make(1, QStringLiteral("pw")),
                     false});
    // With a one-minute interval, a single tick() counts the box from 1 to 0, which starts a
    // check; once the check ends, the box shows 1 again.
    record.recheckMinutes = 1;
    record.soundOnNewMail = 1;
    // The continuous alarm, once on, beeps every 30 ms.
    timings.alarmPeriodMs = 30;
    timings.alarmFlashMs = 5;
    // A real socket and clock take the place of the fixture's fakes so that the run talks to
    // Dovecot; they are assigned before start().
    ClientSocket realSocket;
    SystemClock realClock;
    network = &realSocket;
    networkClock = &realClock;
    start();
    MailList& mail = program->mail();
    // timedCheck ticks by hand instead of waiting a minute, expects the box at 0, and returns
    // whether the run got back to Idle.
    const auto timedCheck = [&] {
        recheck().tick();
        EXPECT_EQ(countdown()->text(), QStringLiteral("0"));
        return test::waitUntil([&] { return program->checker().phase() == RunPhase::Idle; });
    };
    QTest::mouseDClick(countdown(), Qt::LeftButton); // the timer on
    ASSERT_TRUE(timedCheck());
    EXPECT_EQ(mail.count(), 1);
    // The first check finds the single delivered message and beeps once.
    EXPECT_EQ(beeper.beeps(), 1);
    EXPECT_EQ(countdown()->text(), QStringLiteral("1"));

    // Mail delivered since: the next timed check finds it and beeps once.
    QTest::mouseClick(find<QPushButton>("Command2"), Qt::LeftButton); // "Seen"
    deliver(2);
    ASSERT_TRUE(timedCheck());
    EXPECT_EQ(mail.count(), 2);
    EXPECT_EQ(beeper.beeps(), 2);
    // Nothing new: no beep.
    QTest::mouseClick(find<QPushButton>("Command2"), Qt::LeftButton);
    ASSERT_TRUE(timedCheck());
    EXPECT_EQ(beeper.beeps(), 2);

    // The continuous alarm: a beep at the end of the check, then one a tick, the label lit.
    window().selectTab(Page::Settings);
    // Check10 ticked switches the continuous alarm on; the Mail tab is selected again so the alarm
    // box on that page can be seen.
    find<QCheckBox>("Check10")->click();
    window().selectTab(Page::Mail);
    NewMailAlarm& alarm = program->checker().alarm();
    deliver(3);
    ASSERT_TRUE(timedCheck());
    EXPECT_EQ(beeper.beeps(), 3);
    QWidget* alarmBox = find<QWidget>("Picture7");
    EXPECT_TRUE(alarmBox->isVisible());
    ClickableLabel* label = window().bottomRow()->alarmLabel();
    // The label's Window colour before any flash is the quiet reference; the slot below records
    // whether a lit signal came with a different colour.
    const QColor quiet = label->palette().color(QPalette::Window);
    bool litSeen = false;
    QObject::connect(&alarm, &NewMailAlarm::lit, label, [&](bool on) {
        if (on)
            litSeen = label->palette().color(QPalette::Window) != quiet;
    });
    // Three beeps so far; reaching six needs at least three more from the alarm repeating every 30
    // ms.
    ASSERT_TRUE(test::waitUntil([&] { return beeper.beeps() >= 6; }));
    EXPECT_TRUE(litSeen);
    // Clicking the label stops the alarm: its box hides, 100 ms (more than three 30 ms periods)
    // pass without a beep, and the colour returns to quiet.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(alarmBox->isVisible());
    const int beeps = beeper.beeps();
    QTest::qWait(100);
    EXPECT_EQ(beeper.beeps(), beeps);
    EXPECT_EQ(label->palette().color(QPalette::Window), quiet);
}

TEST_F(TimerControlsTest, UntickingTheContinuousAlarmStopsIt) {
    // Both options are set before start(), so the alarm can be started directly without a check.
    record.soundOnNewMail = 1;
    record.continuousAlarm = 1;
    start();
    NewMailAlarm& alarm = program->checker().alarm();
    alarm.start();
    EXPECT_TRUE(find<QWidget>("Picture7")->isVisible());
    window().selectTab(Page::Settings);
    find<QCheckBox>("Check5")->click(); // the sound alone off: the alarm goes on
    EXPECT_TRUE(alarm.isRunning());
    // Unticking Check10 stops the running alarm at once and hides its box.
    find<QCheckBox>("Check10")->click();
    EXPECT_FALSE(alarm.isRunning());
    EXPECT_FALSE(find<QWidget>("Picture7")->isVisible());
    // Ticking the continuous alarm ticks the sound too.
    find<QCheckBox>("Check10")->click();
    EXPECT_TRUE(find<QCheckBox>("Check5")->isChecked());
    EXPECT_TRUE(program->settings().options.soundOnNewMail);
}

// The flash is meant to be seen: on any palette the lit label stands out from the window by
// 3:1 at least, and its text from its ground.
TEST_F(TimerControlsTest, TheLitAlarmStandsOutFromTheWindowOnAnyPalette) {
    // Builds a palette from the application's own, overriding only the four roles that these cases
    // vary.
    const auto palette = [](QColor window, QColor windowText, QColor highlight,
                            QColor highlightedText) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, windowText);
        p.setColor(QPalette::Highlight, highlight);
        p.setColor(QPalette::HighlightedText, highlightedText);
        return p;
    };
    const struct {
        const char* name;
        QPalette colours;
    } cases[] = {
        {"light with a blue highlight",
         palette(QColor(239, 239, 239), Qt::black, QColor(48, 140, 198), Qt::white)},
        {"dark",
         palette(QColor(30, 30, 30), QColor(230, 230, 230), QColor(61, 174, 233), Qt::black)},
        {"a pale highlight on a pale window (the old tool-tip colours)",
         palette(QColor(230, 230, 230), Qt::black, QColor(234, 234, 224), Qt::black)},
        {"a highlight whose own text does not read",
         palette(Qt::white, Qt::black, QColor(0, 0, 160), QColor(0, 0, 120))},
    };
    // The application palette is global, so it is saved here and set back after the loop, leaving
    // later tests the palette they expect.
    const QPalette original = QApplication::palette();
    // Ticks given by hand only.
    timings.alarmPeriodMs = timings.alarmFlashMs = 1000000;
    start();
    ClickableLabel* label = window().bottomRow()->alarmLabel();
    NewMailAlarm& alarm = program->checker().alarm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.colours);
        // Each case starts the alarm and ticks it once by hand so that the label is lit when read,
        // then stops it before the next palette.
        alarm.start();
        alarm.tick(); // lit
        const QColor ground = label->palette().color(QPalette::Window);
        const QColor text = label->palette().color(QPalette::WindowText);
        // Both ratios from AlarmColours::contrast must be at least 3.0: the lit ground against the
        // window, and the text against that ground.
        EXPECT_GE(AlarmColours::contrast(ground, c.colours.color(QPalette::Window)), 3.0);
        EXPECT_GE(AlarmColours::contrast(text, ground), 3.0);
        alarm.stop();
    }
    QApplication::setPalette(original);
}

// While the alarm sounds, the notification-area icon says that new mail waits.
TEST_F(TimerControlsTest, TheIconShowsNewMailWhileTheAlarmSounds) {
    // trayOnClose is set so that the notification-area icon is shown.
    record.trayOnClose = 1;
    timings.alarmPeriodMs = timings.alarmFlashMs = 1000000;
    start();
    ASSERT_TRUE(tray.isShown);
    // Icons are compared as 22-pixel images, because QIcon has no equality; starting the alarm
    // must swap the picture to the new-mail icon, and stopping it must bring back the quiet one.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(22).toImage(); };
    const QImage quiet = picture(tray.icon);
    NewMailAlarm& alarm = program->checker().alarm();
    alarm.start();
    EXPECT_EQ(picture(tray.icon), picture(newMailIcon()));
    EXPECT_NE(picture(tray.icon), quiet);
    alarm.stop();
    EXPECT_EQ(picture(tray.icon), quiet);
}

} // namespace
} // namespace mervantic
