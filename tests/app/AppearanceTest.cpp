// Tool tips, the text font, the theme colours, help, About and the raw-data window.
#include "EventLoop.h"
#include "ProgramFixture.h"
#include "app/AboutWindow.h"
#include "app/DialogFont.h"
#include "app/LogPane.h"
#include "app/MailListView.h"
#include "app/MainMenus.h"
#include "app/RawDataWindow.h"
#include "app/RunPresenter.h"
#include "app/SettingsPage.h"
#include "app/StatusBar.h"
#include "mail/MailList.h"
#include "mail/MailListModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::Script;

// The fixture adds nothing to ProgramFixture; tests set the fixture's record, dialogs, desktop or
// appFolder before start() where they need them.
class Appearance : public test::ProgramFixture {};

// The fifteen controls that carry a tool tip.
const char* const kTipped[] = {"Text10",    "Command1",  "Command2", "Command3", "Command4",
                               "Command5",  "Command7",  "Text1",    "Text8",    "Command12",
                               "Command13", "Command14", "Text7",    "Picture7", "Command15"};

// The timer is switched on and the record's interval is 25, so the restored Text10 tip must carry
// both the "On" state and "Interval Set = 25". That shows the tips come back with the current
// values, not with fixed text.
TEST_F(Appearance, DisablingToolTipsEmptiesThemAllAndEnablingRestoresTheTimersOwn) {
    // This value is what the restored Text10 tip must quote.
    record.recheckMinutes = 25;
    start();
    QTest::mouseDClick(find<QLineEdit>("Text10"), Qt::LeftButton); // the timer on
    // The settings tab and its sub-page 2 are opened first, the way a user reaches Check9.
    window().selectTab(Page::Settings);
    window().settingsPage()->showSubPage(2);
    // The first click turns the tips off: each of the fifteen controls in kTipped must then have
    // an empty tool tip.
    find<QCheckBox>("Check9")->click();
    for (const char* name : kTipped)
        EXPECT_EQ(find<QWidget>(name)->toolTip(), QString()) << name;
    // A second click turns them back on. Three tips are checked word for word, and then the loop
    // requires all fifteen to be non-empty again.
    find<QCheckBox>("Check9")->click();
    EXPECT_EQ(find<QWidget>("Text10")->toolTip(),
              QStringLiteral("On - Minutes Until Next Timed Re-Check For Mail - Interval Set = 25 "
                             "(dbl-click on/off)"));
    EXPECT_EQ(
        find<QWidget>("Command5")->toolTip(),
        QStringLiteral("Permanently Delete All Mail Items w/CheckBox Ckecked From The Server"));
    EXPECT_EQ(find<QWidget>("Command14")->toolTip(),
              QStringLiteral("Restore The Original, Default Settings For This Page"));
    for (const char* name : kTipped)
        EXPECT_FALSE(find<QWidget>(name)->toolTip().isEmpty()) << name;
}

// The dialog answers with 14 points and bold. The widgets end up at 12 points, in the chosen
// family and bold, and 12 is also what the settings and the saved file hold.
TEST_F(Appearance, AFontChosenLargerThanTwelvePointsIsUsedAndKeptAsTwelve) {
    start();
    // The fields are the family name, bold and points; a fourth, optional field asks for italic.
    dialogs.fontAnswer = FontChoice{QStringLiteral("DejaVu Sans Mono"), true, 14};
    window().menus().textFonts->trigger();
    // A single trigger opens the dialog once. Its preset is the font in force before this choice:
    // DejaVu Sans at 8 points.
    ASSERT_EQ(dialogs.fontPresets.size(), 1u);
    EXPECT_EQ(dialogs.fontPresets[0].name, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(dialogs.fontPresets[0].points, 8);
    // These four widgets carry the text font: the mail list, ImageCombo1, Text2 and Text9.
    for (QWidget* widget : {static_cast<QWidget*>(window().mailListView()),
                            static_cast<QWidget*>(find<QComboBox>("ImageCombo1")),
                            static_cast<QWidget*>(find<QLineEdit>("Text2")),
                            static_cast<QWidget*>(find<QLineEdit>("Text9"))}) {
        EXPECT_EQ(widget->font().pointSizeF(), 12) << widget->objectName().toStdString();
        EXPECT_TRUE(widget->font().bold());
        EXPECT_EQ(widget->font().family(), QStringLiteral("DejaVu Sans Mono"));
    }
    // Cancelled, the dialog's preset stays; an exact 12 stays 12.
    dialogs.fontAnswer.reset();
    // With no answer set, the dialog counts as cancelled, and the stored size stays at the 12 it
    // was capped to.
    window().menus().textFonts->trigger();
    EXPECT_EQ(program->core().settings().window.fontSize, 12);
    // An answer of exactly 12 points, given twice, must still leave 12, so the cap does not move a
    // value that is already at the limit.
    dialogs.fontAnswer = FontChoice{QStringLiteral("DejaVu Sans"), false, 12};
    window().menus().textFonts->trigger();
    window().menus().textFonts->trigger();
    EXPECT_EQ(program->core().settings().window.fontSize, 12);
    // Closing by program writes the settings file. Reading it back checks that the cap reached the
    // disk as 12.0.
    window().closeByProgram();
    const auto saved = SettingsFile::read(settingsFile());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->fontSize, 12.0f);
    // The stored name is compared after trimmed(), so spaces around it do not affect the check.
    EXPECT_EQ(saved->fontName.trimmed(), QStringLiteral("DejaVu Sans"));
}

// The dialog selects its style list by name: opened at the current font it must show that font,
// upright, not the first slanted style of the family.
TEST_F(Appearance, TheFontDialogOpensAtTheCurrentFontUpright) {
    // Three families and two weights give six dialogs, each built by fontForDialog from a 10-point
    // preset.
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
        for (const bool bold : {false, true}) {
            const FontChoice preset{QString::fromLatin1(family), bold, 10};
            QFontDialog dialog(fontForDialog(preset));
            // Qt's own dialog is forced here, since it is the one that picks its style from its
            // own list by name.
            dialog.setOption(QFontDialog::DontUseNativeDialog);
            const QFont shown = dialog.currentFont();
            EXPECT_EQ(shown.family(), preset.name) << family << bold;
            // The style is checked apart from the weight: a dialog that settled on a slanted style
            // of the family would fail here even with the right family and boldness.
            EXPECT_EQ(shown.style(), QFont::StyleNormal) << family << " bold " << bold;
            EXPECT_EQ(shown.bold(), bold) << family;
            EXPECT_EQ(shown.pointSizeF(), 10) << family;
        }
    }
}

TEST_F(Appearance, AnItalicChoiceIsUsedUprightAndTheUserIsTold) {
    start();
    // The fourth field set to true asks for italic. The applied font keeps the family and the bold
    // but drops the slant, and one message says so.
    dialogs.fontAnswer = FontChoice{QStringLiteral("DejaVu Serif"), true, 10, true};
    window().menus().textFonts->trigger();
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("Italic Text Is Not Kept: The Font Is Used Upright")});
    const QFont applied = window().mailListView()->font();
    EXPECT_EQ(applied.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(applied.bold());
    EXPECT_FALSE(applied.italic());
    // An upright choice says nothing.
    dialogs.fontAnswer = FontChoice{QStringLiteral("DejaVu Serif"), false, 10, false};
    // An upright choice adds no message, so the count stays at the one from the italic choice.
    window().menus().textFonts->trigger();
    EXPECT_EQ(dialogs.messages.size(), 1);
}

// The interval and the time-out change by their step buttons only: the boxes say so by their
// look and ignore typing.
TEST_F(Appearance, TheStepBoxesLookReadOnlyAndIgnoreTyping) {
    start();
    window().selectTab(Page::Settings);
    const QPalette colours = QApplication::palette();
    // If Window and Base were equal, the Base-equals-Window check below could not tell these boxes
    // from ordinary ones.
    ASSERT_NE(colours.color(QPalette::Window), colours.color(QPalette::Base));
    for (const char* name : {"Text6", "Text9"}) {
        auto* box = find<QLineEdit>(name);
        const QString before = box->text();
        EXPECT_TRUE(box->isReadOnly()) << name;
        // The box's Base, its text ground, is painted in the window's colour, so it looks like the
        // background rather than an entry field.
        EXPECT_EQ(box->palette().color(QPalette::Base), colours.color(QPalette::Window)) << name;
        // unlike the password box beside them, which takes typing
        EXPECT_NE(box->palette().color(QPalette::Base),
                  find<QLineEdit>("Text7")->palette().color(QPalette::Base))
            << name;
        // Typing "45" into a read-only box must leave its text as it was.
        QTest::keyClicks(box, QStringLiteral("45"));
        EXPECT_EQ(box->text(), before) << name;
    }
}

TEST_F(Appearance, AnEmptyFontGoesToTheDialogAsArialAtNinePoints) {
    // Both the record and the live settings are emptied, so whatever start() loaded, the menu
    // action finds no font name and a size of 0.
    record.fontName = QString();
    record.fontSize = 0;
    start();
    program->core().settings().window.fontName.clear();
    program->core().settings().window.fontSize = 0;
    window().menus().textFonts->trigger();
    ASSERT_EQ(dialogs.fontPresets.size(), 1u);
    // The fallback is Arial at 9 points, and it is written into the settings as well, not only
    // handed to the dialog.
    EXPECT_EQ(dialogs.fontPresets[0].name, QStringLiteral("Arial"));
    EXPECT_EQ(dialogs.fontPresets[0].points, 9);
    EXPECT_EQ(program->core().settings().window.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(program->core().settings().window.fontSize, 9);
}

TEST_F(Appearance, HelpOpensBesideTheProgramInTheCompanionBrowserOrThroughTheDesktop) {
    // The app folder contains a space, so the opened URL must carry %20, while the started command
    // line keeps the raw path.
    appFolder = QStringLiteral("/opt/Mail Tools/Mervantic");
    start();
    // desktop.files stands for the paths that exist. With only the page present, help opens it
    // through the desktop and starts nothing.
    desktop.files.insert(QStringLiteral("/opt/Mail Tools/Mervantic/MervanticHelp.htm"));
    window().menus().help->trigger();
    EXPECT_EQ(desktop.opened,
              QStringList{QStringLiteral("file:///opt/Mail%20Tools/Mervantic/MervanticHelp.htm")});
    EXPECT_TRUE(desktop.started.isEmpty());
    // Once the Orbelin2 program exists in a folder beside the app folder, help starts it with the
    // page's path as its argument. The desktop open count stays at 1.
    desktop.files.insert(QStringLiteral("/opt/Mail Tools/Orbelin2/Orbelin2"));
    window().menus().help->trigger();
    EXPECT_EQ(
        desktop.started,
        QStringList{QStringLiteral(
            "/opt/Mail Tools/Orbelin2/Orbelin2 /opt/Mail Tools/Mervantic/MervanticHelp.htm")});
    EXPECT_EQ(desktop.opened.size(), 1);
    // Installed apart from its data, the page is found in share/mervantic.
    desktop.files.clear();
    desktop.opened.clear();
    appFolder = QStringLiteral("/usr/bin");
    // From /usr/bin the page is looked for at /usr/bin/../share/mervantic, and the URL that is
    // opened is the shortened /usr/share/mervantic path.
    desktop.files.insert(QStringLiteral("/usr/bin/../share/mervantic/MervanticHelp.htm"));
    // The program is rebuilt so that it starts with the new appFolder.
    program.reset();
    start();
    window().menus().help->trigger();
    EXPECT_EQ(desktop.opened,
              QStringList{QStringLiteral("file:///usr/share/mervantic/MervanticHelp.htm")});
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // A desktop with nothing to open web pages: Help says so, and where the page is.
    desktop.opens = false;
    desktop.files.insert(QStringLiteral("/usr/share/mervantic/MervanticHelp.htm"));
    window().menus().help->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.first(),
              QStringLiteral("The Help Page Could Not Be Opened: This Desktop Has No Program That "
                             "Opens Web Pages (xdg-open And A Browser). It Is At "
                             "/usr/share/mervantic/MervanticHelp.htm"));
}

TEST_F(Appearance, AboutShowsWhatTheProgramDoesAndItsVersion) {
    start();
    window().menus().about->trigger();
    AboutWindow* about = window().aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(),
              QStringLiteral("Vs.1.0.1009"));
    // A second trigger must not create another AboutWindow child under the main window.
    window().menus().about->trigger(); // brought to the front, not made twice
    EXPECT_EQ(window().findChildren<AboutWindow*>().size(), 1);
    window().closeByProgram();
    // After the close and test::settle(), the main window no longer points to an About window.
    test::settle();
    EXPECT_EQ(window().aboutWindow(), nullptr);
}

TEST_F(Appearance, TheRawDataWindowShowsEachMessageOfACheckAndClearsBeforeItOverflows) {
    addAccount(1101);
    // A fresh script is added before each of the four checks below. Each one reports two messages
    // and answers each TOP with headers and a short body.
    const auto script = [] {
        Script s = Script::loggedOn();
        s.expect("STAT").serve("+OK 2 10\r\n");
        s.expect("TOP 1 2").serve("+OK\r\nSubject: <b>one</b>\r\n\r\nbody\r\n.\r\n");
        s.expect("TOP 2 2").serve("+OK\r\nSubject: two\r\n\r\nbody\r\n.\r\n");
        s.expect("QUIT").serve("+OK\r\n");
        return s;
    };
    start();
    QAction* toggle = window().menus().showRawData;
    EXPECT_FALSE(toggle->isChecked());
    socket.addScript(1101, script());
    program->checker().checkMailButton();
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    // With the menu item unchecked, a whole check creates no raw-data window at all.
    EXPECT_EQ(window().presenter().rawDataWindow(), nullptr); // off: no window

    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    socket.addScript(1101, script());
    program->checker().checkMailButton();
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    RawDataWindow* raw = window().presenter().rawDataWindow();
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->isVisible());
    EXPECT_EQ(raw->windowTitle(), QStringLiteral("Mervantic - POP3 Data"));
    // Each TOP reply is kept without its +OK line or its final dot, and each block ends with an
    // extra CR LF. For example, "+OK\r\nSubject: <b>one</b>\r\n\r\nbody\r\n.\r\n" becomes
    // "Subject: <b>one</b>\r\n\r\nbody\r\n\r\n".
    EXPECT_EQ(raw->content(), QStringLiteral("Subject: <b>one</b>\r\n\r\nbody\r\n\r\n"
                                             "Subject: two\r\n\r\nbody\r\n\r\n"));
    EXPECT_TRUE(raw->textBox()->toPlainText().contains(QStringLiteral("<b>one</b>")));
    // The caret is at the end: characterCount counts a closing paragraph separator, so the last
    // position is one less than the count.
    EXPECT_EQ(raw->textBox()->textCursor().position(),
              raw->textBox()->document()->characterCount() - 1);

    // A new check starts it afresh; switched off, it stays open and takes nothing more.
    socket.addScript(1101, script());
    program->checker().checkMailButton();
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    // The second check cleared the window before adding, so "Subject: two" appears once rather
    // than twice.
    EXPECT_EQ(raw->content().count(QStringLiteral("Subject: two")), 1);
    // Switching the item off leaves the open window in place. The next check empties it and adds
    // nothing.
    toggle->trigger();
    socket.addScript(1101, script());
    program->checker().checkMailButton();
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    EXPECT_TRUE(raw->isVisible());
    EXPECT_EQ(raw->content(), QString()); // emptied as the check began, then nothing added
}

// The size test counts the text already shown plus the block as it is given, but not the CR LF
// that addBlock appends. So 24,990 + 10 = 25,000 fits, while 24,990 + 20 = 25,010 clears first,
// leaving only the new block and its CR LF.
TEST(RawDataWindow, ABlockThatWouldPassTwentyFiveThousandCharactersClearsTheWindowFirst) {
    RawDataWindow raw;
    raw.addBlock(QByteArray(24988, 'a')); // with its CR LF, 24,990 characters
    ASSERT_EQ(raw.content().size(), 24990);
    raw.addBlock(QByteArray(10, 'b')); // 25,000: still fits
    EXPECT_EQ(raw.content().size(), 25002);
    RawDataWindow other;
    other.addBlock(QByteArray(24988, 'a'));
    other.addBlock(QByteArray(18, 'c') + "\r\n"); // 24,990 + 20 would be 25,010
    EXPECT_EQ(other.content(), QString(18, QLatin1Char('c')) + QStringLiteral("\r\n\r\n"));
}

// Server text shows as it was sent, brackets and all, in the list, the status bar and the log.
TEST_F(Appearance, ServerTextIsNeverReadAsMarkup) {
    addAccount(1101);
    Script script = Script::loggedOn();
    script.expect("STAT").serve("+OK 1 10\r\n").expect("TOP 1 2");
    // The From and Subject headers are tag-like text that must reach the list unchanged.
    script.serve("+OK\r\nFrom: <img src=\"x.png\">\r\nSubject: <b>x</b>\r\n\r\n.\r\n");
    // The server's error reply also carries tags; it must appear verbatim in the log.
    script.expect("QUIT").serve("-ERR <b>no</b> <img src=y>\r\n");
    socket.addScript(1101, script);
    start();
    program->checker().checkMailButton();
    ASSERT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; }));
    QAbstractItemModel* model = window().mailListView()->model();
    EXPECT_EQ(model->index(0, MailListModel::From).data().toString(),
              QStringLiteral("<img src=\"x.png\">"));
    EXPECT_EQ(model->index(0, MailListModel::Subject).data().toString(),
              QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(window().logPane()->toPlainText().contains(QStringLiteral("-ERR <b>no</b>")));
    StatusBar* status = window().statusBar();
    status->showText(QStringLiteral("-ERR <b>no</b>"));
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    // Shown as plain text the tags take room of their own.
    EXPECT_GT(status->sizeHint().width(),
              status->fontMetrics().horizontalAdvance(QStringLiteral("-ERR no")) + 20);
    // Every label whose text holds a '<' must be set to plain text, wherever it sits in the
    // window.
    for (QLabel* label : window().findChildren<QLabel*>()) {
        if (label->text().contains(QLatin1Char('<'))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
}

// Colours come from the desktop's palette: a dark theme gives light text on dark ground.
TEST_F(Appearance, ThemeColoursFollowTheDesktopPaletteAndStayReadable) {
    start();
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Button, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 20));
    dark.setColor(QPalette::ToolTipText, QColor(250, 250, 200));
    // The dark palette is applied while the window is open, so the widgets must follow a change
    // rather than keep the colours they were built with.
    QApplication::setPalette(dark);
    test::settle();
    const auto lightness = [](const QColor& c) { return c.lightness(); };
    for (QWidget* widget : window().findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(widget) == nullptr && qobject_cast<QCheckBox*>(widget) == nullptr)
            continue;
        const QPalette p = widget->palette();
        // Text must be lighter than its ground by more than 120. With this palette that gives 230
        // - 30 = 200.
        EXPECT_GT(lightness(p.color(QPalette::WindowText)) - lightness(p.color(QPalette::Window)),
                  120)
            << widget->objectName().toStdString();
    }
    // Check1's ground follows the palette's Base: first the dark one, then the original one once
    // it is restored.
    EXPECT_EQ(find<QCheckBox>("Check1")->palette().color(QPalette::Window),
              dark.color(QPalette::Base));
    // The palette belongs to the whole application. Restoring it keeps the dark colours from
    // reaching later tests in the same process.
    QApplication::setPalette(original);
    test::settle();
    EXPECT_EQ(find<QCheckBox>("Check1")->palette().color(QPalette::Window),
              original.color(QPalette::Base));
}

} // namespace
} // namespace mervantic
