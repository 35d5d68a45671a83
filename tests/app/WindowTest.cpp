/*
 * Drives the main window as a user would, through a shared program fixture. Each test first fills
 * the fixture's record, accounts and scripted socket, then calls start(), and then reaches widgets
 * by object name with find<>, shown() and enabled(). The tests cover the tabs and sub-pages, the
 * least window size, the controls disabled during a run, where the log pane sits, tool tips, the
 * clock-driven title and stamp, and what a close writes: geometry and column widths in twips, 15
 * to a pixel. Tests that need real mail swap in ClientSocket and SystemClock against a shared
 * Dovecot. Placement::fitted and QtDialogs are also checked on their own.
 */
#include "DovecotServer.h"
#include "EventLoop.h"
#include "Fakes.h"
#include "Printers.h"
#include "ProgramFixture.h"
#include "ScriptedSocket.h"
#include "app/AccountPage.h"
#include "app/LogPane.h"
#include "app/MailListView.h"
#include "app/MainMenus.h"
#include "app/Placement.h"
#include "app/Program.h"
#include "app/QtDialogs.h"
#include "app/SettingsPage.h"
#include "app/StatusBar.h"
#include "app/Twips.h"
#include "mail/MailList.h"
#include "mail/MailListModel.h"
#include "platform/ClientSocket.h"
#include "platform/DateTimeText.h"
#include "platform/SystemClock.h"
#include "session/Dialogs.h"
#include "store/AccountKey.h"
#include "store/SettingsRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <deque>
#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::Script;

// Adds nothing to the fixture; the TEST_F bodies below use its record, accounts, socket and
// dialogs, and they change these only before start().
class WindowTest : public test::ProgramFixture {};

TEST_F(WindowTest, TheTabsShowOnePageEachAndSetTheMailButtons) {
    // The delete functions are switched on so that Delete Mail can be enabled on the mail page;
    // otherwise the last row of steps would expect false.
    record.deleteEnabled = 1;
    start();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Mervantic email"));
    EXPECT_EQ(window().currentTab(), Page::Mail);
    EXPECT_TRUE(shown("ListView1"));
    EXPECT_FALSE(shown("Frame1"));
    EXPECT_FALSE(shown("Frame3"));

    struct Expect {
        int tab;
        bool mailList, settings, accounts, seen, deleteMail;
    };
    // Each row gives a tab number counted from 1, which of the three page widgets shows, and
    // whether Command2 and Command5 are enabled. The order goes to Settings and Accounts and then
    // back to Mail, so the mail buttons are seen switched off and then on again.
    const Expect steps[] = {
        {2, false, true, false, false, false},
        {3, false, false, true, false, false},
        {1, true, false, false, true, true},
    };
    for (const Expect& e : steps) {
        QTabBar* tabs = find<QTabWidget>("TabStrip1")->tabBar();
        // Clicks at the centre of the tab's rectangle; tab rectangles count from 0 while the Page
        // values count from 1, hence e.tab - 1.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(e.tab - 1).center());
        EXPECT_EQ(window().currentTab(), static_cast<Page>(e.tab));
        EXPECT_EQ(shown("ListView1"), e.mailList) << e.tab;
        EXPECT_EQ(shown("Frame1"), e.settings) << e.tab;
        EXPECT_EQ(shown("Frame3"), e.accounts) << e.tab;
        EXPECT_EQ(enabled("Command2"), e.seen) << e.tab;
        EXPECT_EQ(enabled("Command5"), e.deleteMail) << e.tab;
    }

    // With the delete functions off, "Delete Mail" stays disabled on the mail page.
    find<QCheckBox>("Check4")->click();
    EXPECT_FALSE(program->settings().options.deleteEnabled);
    window().selectTab(Page::Settings);
    window().selectTab(Page::Mail);
    EXPECT_FALSE(enabled("Command5"));
    EXPECT_TRUE(enabled("Command2"));
}

TEST_F(WindowTest, TheSubPageArrowsShowExactlyOneSubPage) {
    start();
    window().selectTab(Page::Settings);
    SettingsPage* page = window().settingsPage();
    // Lists which of sub-pages 1 to 3 are visible, so a list with a single entry means exactly one
    // is shown.
    const auto visible = [page] {
        QList<int> pages;
        for (int p = 1; p <= 3; ++p)
            if (page->subPage(p)->isVisible())
                pages << p;
        return pages;
    };
    EXPECT_EQ(visible(), QList<int>{1});
    // Starting from sub-page 1, Label8 gives 2, Label11 gives 3, Label13 goes back to 2 and
    // Label10 to 1.
    const std::pair<const char*, int> clicks[] = {
        {"Label8", 2}, {"Label11", 3}, {"Label13", 2}, {"Label10", 1}};
    for (const auto& [arrow, expected] : clicks) {
        QTest::mouseClick(find<QWidget>(arrow), Qt::LeftButton);
        EXPECT_EQ(visible(), QList<int>{expected}) << arrow;
    }
}

TEST_F(WindowTest, TheWindowDoesNotGoBelowItsMinimumSize) {
    start();
    // A resize below the minimum is held at the minimum; settle lets the layout act before the
    // sizes are read.
    window().resize(100, 100);
    test::settle();
    EXPECT_GE(window().width(), MainWindow::kMinimumSize.width());
    EXPECT_GE(window().height(), MainWindow::kMinimumSize.height());
    // At the minimum every control of the pages is inside its page.
    window().resize(MainWindow::kMinimumSize);
    test::settle();
    // On each tab, only the page that is visible is inspected. Children hidden within it, or under
    // a hidden parent, are skipped.
    for (int tab = 1; tab <= 3; ++tab) {
        window().selectTab(static_cast<Page>(tab));
        for (QWidget* page : {static_cast<QWidget*>(window().settingsPage()),
                              static_cast<QWidget*>(window().accountPage())}) {
            if (!page->isVisible())
                continue;
            for (QWidget* child : page->findChildren<QWidget*>()) {
                if (!child->isVisibleTo(page) || child->parentWidget()->isHidden())
                    continue;
                // The child's top-left corner is mapped into the page's coordinates, so nested
                // widgets are measured against the page's own rectangle.
                const QRect inPage(child->mapTo(page, QPoint(0, 0)), child->size());
                EXPECT_TRUE(page->rect().contains(inPage))
                    << child->objectName().toStdString() << " of "
                    << page->objectName().toStdString();
            }
        }
    }
    // The buttons outside the pages must also lie inside the window at its least size.
    for (const char* button : {"Command1", "Command2", "Command5", "Command8", "Command15"}) {
        const QRect geometry = find<QWidget>(button)->geometry();
        EXPECT_TRUE(window().rect().contains(geometry)) << button;
    }
}

TEST_F(WindowTest, CheckMailDisablesTheTabsAndButtonsUntilTheRunEnds) {
    record.deleteEnabled = 1;
    addAccount(1101);
    // The script logs on, expects STAT and pauses before the answer, holding the run open for
    // inspection. After resume() it serves an empty mailbox and answers QUIT.
    Script script = Script::loggedOn().expect("STAT").pause();
    script.serve("+OK 0 0\r\n").expect("QUIT").serve("+OK bye\r\n");
    socket.addScript(1101, script);
    start();
    window().selectTab(Page::Accounts);

    // The click comes from the Accounts tab to show that Check Mail moves to the mail page first.
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return socket.paused(); }));
    EXPECT_EQ(window().currentTab(), Page::Mail); // the button selects the mail page first
    // During the run, Check Mail and Delete Mail are disabled, Command2 is hidden with Command7
    // shown instead, and the tab bar cannot be used.
    EXPECT_FALSE(enabled("Command1"));
    EXPECT_FALSE(shown("Command2"));
    EXPECT_TRUE(shown("Command7"));
    EXPECT_FALSE(enabled("Command5"));
    EXPECT_FALSE(find<QTabWidget>("TabStrip1")->tabBar()->isEnabled());

    socket.resume();
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    EXPECT_TRUE(enabled("Command1"));
    EXPECT_TRUE(shown("Command2"));
    EXPECT_FALSE(shown("Command7"));
    EXPECT_TRUE(enabled("Command5"));
    EXPECT_TRUE(find<QTabWidget>("TabStrip1")->tabBar()->isEnabled());
    // The completion text is exactly 51 characters, so taking the right 51 ignores whatever the
    // status bar puts before it.
    EXPECT_EQ(window().statusBar()->text().right(51),
              QStringLiteral("..Check Complete: No New Mail Items -Total Items: 0"));
    EXPECT_TRUE(
        window().windowTitle().startsWith(QStringLiteral("Mervantic email - last check: ")));
    EXPECT_TRUE(window().logPane()->content().endsWith(
        QStringLiteral("\r\n..Check Complete: No New Mail Items -Total Items: 0")));
    // The list holds one row even though STAT reported 0 messages.
    EXPECT_EQ(program->mail().count(), 1);
}

TEST_F(WindowTest, TheLogPaneCoversThePageAreaWholeOrItsRightHalf) {
    start();
    LogPane* log = window().logPane();
    EXPECT_FALSE(log->isVisible());
    QPushButton* logButton = find<QPushButton>("Command15");
    QTest::mouseClick(logButton, Qt::LeftButton);
    EXPECT_TRUE(log->isVisible());
    const auto expected = [this](int mode) {
        // The expected rectangle comes from LogPane::placement for the current page area, turned
        // from twips into pixels, so the pane must follow the page area rather than fixed numbers.
        return Twips::toPixels(LogPane::placement(window().pageArea(), mode));
    };
    EXPECT_EQ(log->geometry(), expected(0));

    // A right press switches between mode 0 (the whole page area) and mode 1. In mode 1, at each
    // size, the pane's right edge meets the settings page's and its left edge sits at the page's
    // middle, allowing a pixel for rounding.
    QTest::mousePress(logButton, Qt::RightButton);
    EXPECT_EQ(log->placementMode(), 1);
    for (const QSize size : {QSize(800, 500), QSize(500, 420), MainWindow::kMinimumSize}) {
        window().resize(size);
        test::settle();
        EXPECT_EQ(log->geometry(), expected(1)) << size.width();
        const QRect page = window().settingsPage()->geometry();
        EXPECT_NEAR(log->geometry().right(), page.right(), 1);
        EXPECT_NEAR(log->geometry().left(), page.left() + page.width() / 2, 1);
    }
    QTest::mousePress(logButton, Qt::RightButton);
    EXPECT_EQ(log->placementMode(), 0);
    EXPECT_EQ(log->geometry(), expected(0));

    // Hidden, it still changes where it will appear.
    QTest::mouseClick(logButton, Qt::LeftButton);
    EXPECT_FALSE(log->isVisible());
    QTest::mousePress(logButton, Qt::RightButton);
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(log->geometry(), expected(1));
}

TEST_F(WindowTest, AStoredModeOtherThanZeroOrOneSplitsThePane) {
    // A stored mode of 7 opens the pane split as in mode 1, and the next right press gives 0, just
    // as from mode 1.
    record.logPaneMode = 7;
    start();
    EXPECT_EQ(window().logPane()->geometry(),
              Twips::toPixels(LogPane::placement(window().pageArea(), 1)));
    QTest::mousePress(find<QPushButton>("Command15"), Qt::RightButton);
    EXPECT_EQ(window().logPane()->placementMode(), 0);
}

TEST_F(WindowTest, TheFirstRunOpensOnTheAccountPage) {
    // A firstRunMarker of 0 opens on the Accounts page; the close test below expects 1 to be
    // saved.
    record.firstRunMarker = 0;
    start();
    EXPECT_EQ(window().currentTab(), Page::Accounts);
    EXPECT_TRUE(shown("Frame3"));
    EXPECT_FALSE(shown("ListView1"));
}

TEST_F(WindowTest, AutomaticCheckOnOpenStartsARunWhenTheWindowFirstShows) {
    record.autoCheckOnOpen = 1;
    addAccount(1101);
    // Waiting for both scriptDone and Idle makes sure the whole conversation ran; a single
    // connection shows that opening started exactly one run.
    socket.addScript(1101, Script::emptyMailbox());
    start();
    ASSERT_TRUE(test::waitUntil(
        [this] { return socket.scriptDone() && program->checker().phase() == RunPhase::Idle; }));
    EXPECT_EQ(socket.connections(), 1);
    EXPECT_EQ(program->mail().count(), 1);
}

TEST_F(WindowTest, TheFirstShowingSetsTheIntervalDateFormatAndToolTips) {
    // The combo box counts from 0 while dateFormat counts from 1, so a stored 4 selects index 3.
    record.recheckMinutes = 45;
    record.dateFormat = 4;
    start();
    EXPECT_EQ(find<QLineEdit>("Text6")->text(), QStringLiteral("45"));
    EXPECT_EQ(find<QComboBox>("ImageCombo1")->currentIndex(), 3);
    EXPECT_EQ(find<QPushButton>("Command1")->toolTip(),
              QStringLiteral("Check For Mail As Configured"));
    EXPECT_EQ(find<QWidget>("Text10")->toolTip(),
              QStringLiteral("Off - Timed Re-Check For Mail (dbl-click on/off)"));
    // Ticking Check9 clears the tool tip on every listed widget, the countdown box among them.
    find<QCheckBox>("Check9")->click(); // "Disable Tool Tips"
    for (const char* name :
         {"Command1", "Command2", "Command3", "Command4", "Command5", "Command7", "Text1", "Text8",
          "Command12", "Command13", "Command14", "Text7", "Picture7", "Command15", "Text10"})
        EXPECT_EQ(find<QWidget>(name)->toolTip(), QString()) << name;
}

// The window reads the time from the program's clock: the last check is not shown once over ten
// years old, and a run's first log line carries the clock's moment.
TEST_F(WindowTest, TheLastCheckAndTheRunsStampFollowTheProgramsClock) {
    // The fake clock is set more than ten years after the stored last check, so the title and
    // status bar leave the last check out; the run's log must carry that clock's moment, not real
    // time.
    record.lastCheckTime = 46000.75; // 9 December 2025, 18:00
    clock.setNow(QDateTime(QDate(2036, 1, 2), QTime(8, 30, 5)));
    addAccount(1101);
    Script script = Script::loggedOn().expect("STAT");
    script.serve("+OK 0 0\r\n").expect("QUIT").serve("+OK bye\r\n");
    socket.addScript(1101, script);
    start();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Mervantic email"));
    EXPECT_EQ(window().statusBar()->text(), QString());

    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    EXPECT_TRUE(window().logPane()->content().contains(
        DateTimeText::stamp(QDateTime(QDate(2036, 1, 2), QTime(8, 30, 5)))));
}

TEST_F(WindowTest, TheStatusBarClearsOnARightPressAndShowsTheLastCheck) {
    record.lastCheckTime = 46000.75; // 9 December 2025, 18:00
    start();
    EXPECT_TRUE(
        window().statusBar()->text().startsWith(QStringLiteral("Last Mail Check or Delete Was: ")));
    EXPECT_TRUE(
        window().windowTitle().startsWith(QStringLiteral("Mervantic email - last check: ")));
    window().logPane()->append(QStringLiteral("kept"));
    // A right press clears only the status bar's text; the log pane keeps the line appended before
    // it.
    QTest::mousePress(window().statusBar(), Qt::RightButton);
    EXPECT_EQ(window().statusBar()->text(), QString());
    EXPECT_TRUE(window().logPane()->content().endsWith(QStringLiteral("kept")));
}

TEST_F(WindowTest, ClosingWritesTheSettingsWithTheNormalGeometryAndTheAccounts) {
    addAccount(1101);
    start();
    // Moving, resizing and settling before maximizing makes 640 × 400 at that place the normal
    // geometry that the close must keep.
    window().move(40, 30);
    window().resize(640, 400);
    test::settle();
    QTest::mousePress(find<QPushButton>("Command15"), Qt::RightButton); // split log
    find<QCheckBox>("Check3")->click();                                 // RETR
    const QPoint place = window().pos();
    const QSize size = window().size();
    window().showMaximized();
    test::settle();
    ASSERT_TRUE(window().close());
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The settings file must be exactly 626 bytes before it is decoded.
    ASSERT_EQ(bytes.size(), 626);
    const SettingsRecord saved = SettingsRecord::fromBytes(bytes);
    // Maximized: the geometry of the normal state is what is kept, the frame's place and the
    // window's own size.
    EXPECT_EQ(saved.windowLeft, place.x() * 15.0f);
    EXPECT_EQ(saved.windowTop, place.y() * 15.0f);
    EXPECT_EQ(saved.windowWidth, 640 * 15.0f);
    EXPECT_EQ(saved.windowHeight, 400 * 15.0f);
    EXPECT_EQ(size, QSize(640, 400));
    EXPECT_EQ(saved.useRetr, 1);
    EXPECT_EQ(saved.logPaneMode, 1);
    EXPECT_EQ(saved.firstRunMarker, 1);
    // The first mail column was never resized, so 1440 twips (96 pixels) is what is saved.
    EXPECT_EQ(saved.mailColWidth1, 1440.0f);
    // A fresh AccountList loaded from the file shows that the close wrote the single account with
    // its key.
    AccountList reread;
    AccountFile(accountFile()).load(reread);
    ASSERT_EQ(reread.count(), 1);
    EXPECT_EQ(reread.at(1).key, QStringLiteral("K1Psecret"));
}

TEST_F(WindowTest, ColumnWidthsShowAsStoredAndAWidenedColumnIsSavedInTwips) {
    // Stored twips show divided by 15: 3000 becomes 200 pixels and 2250 becomes 150.
    record.mailColWidth3 = 3000.0f;
    record.userColWidth2 = 2250.0f;
    start();
    QHeaderView* mailHeader = find<MailListView>("ListView1")->header();
    QHeaderView* accountHeader = find<QTreeView>("ListView2")->header();
    EXPECT_EQ(mailHeader->sectionSize(2), 200);
    EXPECT_EQ(accountHeader->sectionSize(1), 150);
    // Resized columns are saved as pixels times 15: 111 becomes 1665 twips and 47 becomes 705,
    // while untouched columns keep the values they were loaded with.
    mailHeader->resizeSection(0, 111);
    accountHeader->resizeSection(3, 47);
    ASSERT_TRUE(window().close());
    const SettingsRecord saved = savedSettings();
    EXPECT_EQ(saved.mailColWidth1, 111 * 15.0f);
    EXPECT_EQ(saved.mailColWidth3, 3000.0f);
    EXPECT_EQ(saved.userColWidth2, 2250.0f);
    EXPECT_EQ(saved.userColWidth4, 47 * 15.0f);
}

// The seven visible columns fill the list exactly, "Message_ID" beginning at its right edge.
int visibleColumnsWidth(const QHeaderView* header) {
    // Sums sections 0 through Port, the last visible column, for comparison with the viewport's
    // width.
    int sum = 0;
    for (int column = 0; column <= MailListModel::Port; ++column)
        sum += header->sectionSize(column);
    return sum;
}

TEST_F(WindowTest, SubjectTakesTheSpareWidthAndTheTickBoxGetsItsRoomWithoutEitherBeingStored) {
    record.deleteEnabled = 1;
    // 900 × 15 twips opens the window 900 pixels wide.
    record.windowWidth = 900 * 15;
    start();
    MailListView* view = find<MailListView>("ListView1");
    QHeaderView* header = view->header();
    // The style's indicator width is the room the tick box needs; with the delete functions on,
    // the display name column must have at least its size hint plus this room.
    const int room = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    EXPECT_EQ(header->sectionSize(MailListModel::Port), 96);
    EXPECT_GE(header->sectionSize(MailListModel::DisplayName),
              header->sectionSizeHint(MailListModel::DisplayName) + room);
    EXPECT_GT(header->sectionSize(MailListModel::Subject), 96 + 50);
    EXPECT_EQ(visibleColumnsWidth(header), view->viewport()->width());

    // Widening the window, or narrowing another column, gives Subject the difference.
    const int subject = header->sectionSize(MailListModel::Subject);
    const int listWidth = view->viewport()->width();
    window().resize(window().width() + 100, window().height());
    test::settle();
    // wider is how much the viewport grew out of the 100 added pixels; all of it must go to
    // Subject.
    const int wider = view->viewport()->width() - listWidth;
    EXPECT_GT(wider, 50);
    EXPECT_EQ(header->sectionSize(MailListModel::Subject), subject + wider);
    // From shrinks from 96 to 60 pixels, and the 36 freed pixels go to Subject, so the columns
    // still sum to the viewport's width.
    header->resizeSection(MailListModel::From, 60);
    EXPECT_EQ(header->sectionSize(MailListModel::Subject), subject + wider + 36);
    EXPECT_EQ(visibleColumnsWidth(header), view->viewport()->width());

    // Without the tick boxes the display name gives the room back.
    const int withBoxes = header->sectionSize(MailListModel::DisplayName);
    // Switching the delete functions off removes the tick boxes, and the display name shrinks by
    // at least their room; switching them back on restores exactly the earlier width.
    window().settingsPage()->check(OptionCheck::DeleteEnabled)->click();
    ASSERT_FALSE(program->mail().deleteFunctionsEnabled());
    EXPECT_LE(header->sectionSize(MailListModel::DisplayName), withBoxes - room);
    EXPECT_EQ(visibleColumnsWidth(header), view->viewport()->width());
    window().settingsPage()->check(OptionCheck::DeleteEnabled)->click();
    EXPECT_EQ(header->sectionSize(MailListModel::DisplayName), withBoxes);

    // Only the user's change is stored: From becomes 60 × 15 = 900 twips, while the columns sized
    // by the window keep 1440.
    ASSERT_TRUE(window().close());
    const SettingsRecord saved = savedSettings();
    EXPECT_EQ(saved.mailColWidth1, 1440.0f);
    EXPECT_EQ(saved.mailColWidth3, 60 * 15.0f);
    EXPECT_EQ(saved.mailColWidth4, 1440.0f);
}

// At the size the window opens with, the columns no one sized show their names, addresses and
// dates whole before Subject takes what is left; a column the user sized keeps that width, and
// only the user's widths are stored.
TEST_F(WindowTest, ColumnsNeverSizedShowWhatTheyHoldAtTheOpeningSize) {
    const QString name = QStringLiteral("Alice Lambert-Whitfield");
    const QString from = QStringLiteral("Bartholomew Quincy <bq@example.org>");
    accounts.append({name, QStringLiteral("alice.lambert"), QStringLiteral("pop.example.org"),
                     QStringLiteral("995"), AccountKey::make(1, QStringLiteral("pw")), false});
    // The widths a new user has: every column at its design width.
    record.mailColWidth3 = 2000;
    record.mailColWidth4 = 3300;
    record.mailColWidth5 = 2200;
    start();
    // At the least size there is little room, so the columns that hold names, addresses and dates
    // compete with Subject.
    window().resize(MainWindow::kMinimumSize);
    const QString pw = QStringLiteral("pw");
    program->mail().addMessageRow(name, QStringLiteral("alice.lambert"), pw, from,
                                  QStringLiteral("Hello"), QStringLiteral("Thu 10 Dec 2026 09:15"),
                                  QStringLiteral("pop.example.org"), QStringLiteral("995"),
                                  QStringLiteral("<1@example.org>"));
    MailListView* view = find<MailListView>("ListView1");
    QHeaderView* header = view->header();
    const auto needs = [&](QTreeView* list, const QString& text) {
        return list->fontMetrics().horizontalAdvance(text);
    };
    // Column widths change after layout, so the test waits until From fits the whole address; if
    // it times out, the width reached is printed.
    ASSERT_TRUE(test::waitUntil([&] {
        return header->sectionSize(MailListModel::From) >= needs(view, from);
    })) << header->sectionSize(MailListModel::From);
    EXPECT_GE(header->sectionSize(MailListModel::DisplayName), needs(view, name));
    EXPECT_GE(header->sectionSize(MailListModel::DateSent),
              needs(view, QStringLiteral("Thu 10 Dec 2026 09:15")));
    // Subject is cut first: no wider than it was designed.
    EXPECT_LE(header->sectionSize(MailListModel::Subject), 220);

    window().selectTab(Page::Accounts);
    QTreeView* accountsList = find<QTreeView>("ListView2");
    // The account list is laid out when its tab is shown, so the wait repeats there for the name
    // column.
    ASSERT_TRUE(test::waitUntil(
        [&] { return accountsList->header()->sectionSize(0) >= needs(accountsList, name); }));
    EXPECT_GE(accountsList->header()->sectionSize(1),
              needs(accountsList, QStringLiteral("alice.lambert")));

    // The user's width stays, and is what is stored; the others store their design widths.
    header->resizeSection(MailListModel::Username, 50);
    program->mail().addMessageRow(name, QStringLiteral("alice.lambert"), pw, from,
                                  QStringLiteral("2"), QString(), QStringLiteral("pop.example.org"),
                                  QStringLiteral("995"), QStringLiteral("<2@example.org>"));
    test::settle();
    EXPECT_EQ(header->sectionSize(MailListModel::Username), 50);
    ASSERT_TRUE(window().close());
    const SettingsRecord saved = savedSettings();
    EXPECT_EQ(saved.mailColWidth1, 1440.0f);
    EXPECT_EQ(saved.mailColWidth2, 50 * 15.0f);
    EXPECT_EQ(saved.mailColWidth3, 2000.0f);
    EXPECT_EQ(saved.userColWidth1, 1440.0f);
}

TEST_F(WindowTest, TheTimeOutButtonsStepTheSecondsWhileHeld) {
    start();
    window().selectTab(Page::Settings);
    window().settingsPage()->showSubPage(2);
    QPushButton* up = find<QPushButton>("Command9");
    // The press is released by a single-shot timer 100 ms later. The wait needs the button up and
    // the timeout at 181000 ms, so this hold must give exactly one plain step of one second.
    QTest::mousePress(up, Qt::LeftButton);
    QTimer::singleShot(100, [up] { QTest::mouseRelease(up, Qt::LeftButton); });
    ASSERT_TRUE(test::waitUntil(
        [&] { return !up->isDown() && program->settings().options.serverTimeoutMs == 181000; }));
    EXPECT_EQ(find<QLineEdit>("Text9")->text(), QStringLiteral("181"));
    QPushButton* down = find<QPushButton>("Command6");
    // A Ctrl hold of the same length takes one ten-second step down, from 181 to 171 seconds.
    QTest::mousePress(down, Qt::LeftButton, Qt::ControlModifier);
    QTimer::singleShot(100,
                       [down] { QTest::mouseRelease(down, Qt::LeftButton, Qt::ControlModifier); });
    ASSERT_TRUE(test::waitUntil(
        [&] { return !down->isDown() && program->settings().options.serverTimeoutMs == 171000; }));
}

// The mail list's menu opens only with rows, the list enabled, no run in progress and the
// delete functions on; its items tick and untick rows.
TEST_F(WindowTest, TheMailListMenuOpensOnlyWhenItsItemsCanAct) {
    addAccount(1101);
    Script script = Script::loggedOn().expect("STAT").pause();
    script.serve("+OK 0 0\r\n").expect("QUIT").serve("+OK bye\r\n");
    socket.addScript(1101, script);
    start();
    MailList& mail = program->mail();
    MailListView* view = window().mailListView();
    QMenu* menu = window().menus().mailList;
    // rightClick hides the menu, releases the right button inside the viewport, notes whether the
    // menu appeared, and hides it again so that each probe starts closed.
    const auto rightClick = [&] {
        menu->hide();
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, QPoint(20, 10));
        const bool shown = menu->isVisible();
        menu->hide();
        return shown;
    };
    // Adds message rows for alice and bob and a no-mail row for alice, then has the model show the
    // pending rows so there is something under the click.
    const auto addRows = [&] {
        for (const char* user : {"alice", "bob"})
            mail.addMessageRow(QStringLiteral("Box"), QLatin1String(user), QStringLiteral("pw"),
                               QStringLiteral("Ann"), QStringLiteral("Hi"), QString(),
                               QStringLiteral("pop"), QStringLiteral("110"), QStringLiteral("<1>"));
        mail.addNoMailRow(QStringLiteral("Box"), QStringLiteral("alice"));
        static_cast<MailListModel*>(view->model())->showPendingRows();
    };

    EXPECT_FALSE(rightClick()); // no rows, delete functions off
    find<QCheckBox>("Check4")->click();
    EXPECT_FALSE(rightClick()); // no rows
    addRows();
    EXPECT_TRUE(rightClick());
    mail.setEnabled(false);
    EXPECT_FALSE(rightClick()); // the list disabled
    mail.setEnabled(true);
    find<QCheckBox>("Check4")->click();
    EXPECT_FALSE(rightClick()); // the delete functions off
    find<QCheckBox>("Check4")->click();

    // Items 1 to 3 are the rows in the order added. With row 0 current, the per-user untick clears
    // only item 1; after untick all, with row 2 current, the per-user tick sets item 3 and leaves
    // item 1 clear.
    window().menus().checkAll->trigger();
    EXPECT_TRUE(mail.isItemChecked(1) && mail.isItemChecked(2) && mail.isItemChecked(3));
    view->setCurrentIndex(view->model()->index(0, 0));
    window().menus().uncheckAllForUser->trigger(); // alice's message row, not her "(no mail)" row
    EXPECT_FALSE(mail.isItemChecked(1));
    EXPECT_TRUE(mail.isItemChecked(2));
    EXPECT_TRUE(mail.isItemChecked(3));
    window().menus().uncheckAll->trigger();
    view->setCurrentIndex(view->model()->index(2, 0));
    window().menus().checkAllForUser->trigger();
    EXPECT_FALSE(mail.isItemChecked(1));
    EXPECT_TRUE(mail.isItemChecked(3));

    // While a run is in progress.
    program->checker().checkMailButton();
    ASSERT_TRUE(test::waitUntil([this] { return socket.paused(); }));
    addRows();
    EXPECT_FALSE(rightClick());
    socket.resume();
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    EXPECT_TRUE(rightClick());
}

// As a user deletes mail: the delete functions switched on in the settings, a check, rows ticked
// in the list, "Delete Mail" and Yes. The ticked messages leave the real server's maildir.
TEST_F(WindowTest, TickedRowsDeletedThroughTheWindowLeaveTheServer) {
    test::DovecotServer& server = test::DovecotServer::shared();
    ASSERT_TRUE(server.isRunning()) << server.why().toStdString();
    server.addUser(QStringLiteral("windowdelete"), QStringLiteral("pw"));
    // Each message gets its own subject and Message-ID, so the one that is left can be named.
    for (int n = 1; n <= 3; ++n)
        server.deliver(QStringLiteral("windowdelete"),
                       "From: a@example.org\r\nSubject: Message " + QByteArray::number(n) +
                           "\r\nMessage-ID: <" + QByteArray::number(n) +
                           "@example.org>\r\n\r\nbody\r\n");
    accounts.append({QStringLiteral("Real"), QStringLiteral("windowdelete"),
                     QStringLiteral("127.0.0.1"), QString::number(server.port()),
                     AccountKey::make(1, QStringLiteral("pw")), false});
    ClientSocket realSocket;
    SystemClock realClock;
    network = &realSocket;
    networkClock = &realClock;
    start();

    window().selectTab(Page::Settings);
    find<QCheckBox>("Check4")->click(); // "Enable Functions To Delete Messages On POP3 Server"
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton); // "Check Mail"
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    QAbstractItemModel* model = window().mailListView()->model();
    ASSERT_EQ(model->rowCount(), 3);
    // Rows 0 and 2 are ticked through CheckStateRole, as a click would; messages 1 and 3 are the
    // targets, so only message 2 may remain.
    for (const int row : {0, 2})
        ASSERT_TRUE(model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(enabled("Command5"));
    // holdAnswers keeps the question open so the window can be inspected while it waits;
    // answerPending(true) then answers Yes.
    dialogs.holdAnswers = true;
    QTest::mouseClick(find<QPushButton>("Command5"), Qt::LeftButton); // "Delete Mail"
    EXPECT_EQ(
        dialogs.questions,
        QStringList{QStringLiteral(
            "Confirm: Permanently Delete All Mail Items w/CheckBox Ckecked From The Server?")});
    EXPECT_EQ(dialogs.details,
              QStringList{QStringLiteral("2 Mail Items On 1 Account Will Be Deleted.")});
    // The question asks for No as the default button.
    EXPECT_EQ(dialogs.noByDefault, QList<bool>{true});
    // While the question is open nothing can start another run or ask again.
    test::settle();
    EXPECT_FALSE(enabled("Command5"));
    EXPECT_FALSE(enabled("Command1"));
    dialogs.answerPending(true);
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    const QList<QByteArray> left = server.mailbox(QStringLiteral("windowdelete"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().contains("Subject: Message 2"));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, MailListModel::Subject).data().toString(),
              QStringLiteral("Message 2"));
    EXPECT_TRUE(window().statusBar()->text().endsWith(
        QStringLiteral("..Delete Complete: Deleted 2 Mail Items")));
    EXPECT_TRUE(enabled("Command5"));
    EXPECT_TRUE(enabled("Command1"));
}

// Placement::fitted moves a stored rectangle into the available area and shrinks it only where it
// is larger, but never below the least size.
TEST(Placement, AStoredPlaceThatDoesNotFitTheScreenIsMovedAndShrunkIntoIt) {
    const QRect screen(0, 0, 1280, 800);
    const QSize least(384, 367);
    // Worked cases: 900 + 700 = 1600 passes 1280, so x becomes 1280 − 700 = 580. A width of 1364
    // is cut to 1280 at x 0, a height of 1000 is cut to 800 at y 0, and a negative corner is moved
    // to 0,0.
    const struct {
        const char* name;
        QRect stored;
        QRect placed;
    } cases[] = {
        {"fits", QRect(100, 80, 700, 450), QRect(100, 80, 700, 450)},
        {"too far right", QRect(900, 80, 700, 450), QRect(580, 80, 700, 450)},
        {"too wide", QRect(598, 80, 1364, 450), QRect(0, 80, 1280, 450)},
        {"too tall and too low", QRect(10, 500, 700, 1000), QRect(10, 0, 700, 800)},
        {"above and left of the screen", QRect(-300, -50, 700, 450), QRect(0, 0, 700, 450)},
        {"a screen smaller than the least size", QRect(0, 0, 700, 450), QRect(0, 0, 384, 367)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case uses a 300 × 300 area. The least size of 384 × 367 wins over fitting, so
        // the result is larger than the area.
        const QRect available = std::string(c.name) == "a screen smaller than the least size"
                                    ? QRect(0, 0, 300, 300)
                                    : screen;
        EXPECT_EQ(Placement::fitted(c.stored, available, least), c.placed);
    }
}

// The desktop's question box for a delete: the count under the question, and No as the button
// that Enter presses.
TEST(QtDialogsTest, AQuestionWhoseYesCannotBeUndoneDefaultsToNo) {
    QtDialogs dialogs;
    // ask() returns before the answer comes, so the callback fills answer later and the test polls
    // the top-level widgets for the visible QMessageBox.
    std::optional<bool> answer;
    dialogs.ask({QStringLiteral("Confirm: Permanently Delete All Mail Items w/CheckBox Ckecked "
                                "From The Server?"),
                 QStringLiteral("3 Mail Items On 1 Account Will Be Deleted."), true},
                [&](bool yes) { answer = yes; });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                box = found;
        return box != nullptr;
    }));
    EXPECT_EQ(box->informativeText(), QStringLiteral("3 Mail Items On 1 Account Will Be Deleted."));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // Return presses the default button, No, so the callback receives false.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST_F(WindowTest, AnAccountFileThatIsAFolderIsNamedAndLeftAlone) {
    // A folder stands where the account file should be; the program reports it once, loads
    // nothing, and the folder is still there after the close.
    QDir().mkpath(accountFile());
    start();
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("The Username File ") + accountFile() +
                          QStringLiteral(" Is A Folder, Not A File: No Usernames Were Loaded, "
                                         "And The File Is Left As It Is")});
    EXPECT_TRUE(program->accounts().isEmpty());
    window().closeByProgram();
    EXPECT_TRUE(QFileInfo(accountFile()).isDir());
}

// A file the program could not read is said so once, never written by that run, and the list
// shows what it holds: an account added meanwhile is refused, not kept in the list alone.
TEST_F(WindowTest, AnAccountFileThatCouldNotBeReadIsNeverWritten) {
    // The file is one byte longer than kMostAccounts records of kRecordSize and starts with
    // "Home". Setting writeAccountFile to false leaves it in place for start() to read.
    QDir().mkpath(dataFolder());
    {
        QFile big(accountFile());
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("Home");
        ASSERT_TRUE(big.resize(AccountFile::kMostAccounts * AccountFile::kRecordSize + 1));
    }
    writeAccountFile = false;
    start();
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("The Username File ") + accountFile() +
                          QStringLiteral(" Holds More Than 10000 Usernames: No Usernames Were "
                                         "Loaded, And The File Is Left As It Is")});
    window().selectTab(Page::Accounts);
    AccountPage* page = window().accountPage();
    page->usernameBox()->setText(QStringLiteral("alice"));
    page->passwordBox()->setText(QStringLiteral("pw"));
    page->serverBox()->setText(QStringLiteral("pop.example.org"));
    // Adding an account is refused with a second message, and the account list stays empty.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages.last().startsWith(
        QStringLiteral("Usernames Cannot Be Changed: The Username File ")));
    EXPECT_TRUE(program->accounts().isEmpty());
    window().closeByProgram();
    EXPECT_EQ(dialogs.messages.size(), 2); // said once, not again at the close
    QFile after(accountFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // After the close, the file's size and its first four bytes are exactly as written before
    // start().
    EXPECT_EQ(after.size(), AccountFile::kMostAccounts * AccountFile::kRecordSize + 1);
    EXPECT_EQ(after.read(4), QByteArray("Home"));
}

} // namespace
} // namespace mervantic
