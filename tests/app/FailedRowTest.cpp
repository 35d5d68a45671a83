// A failed account's row leads to its fix: through the real program at the window's opening
// size, by keyboard, against a real Dovecot whose certificate signs itself. Each story ends
// with the next check listing the mail.
#include "DovecotServer.h"
#include "EventLoop.h"
#include "ProgramFixture.h"
#include "ScriptedServer.h"
#include "app/AccountMending.h"
#include "app/AccountPage.h"
#include "app/AccountWindow.h"
#include "app/MailListView.h"
#include "app/MainMenus.h"
#include "app/SignInWindow.h"
#include "app/StatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace mervantic {
namespace {

using test::DovecotServer;

class FailedRow : public test::ProgramFixture {
public:
    void SetUp() override {
        ProgramFixture::SetUp();
        useRealNetwork();
        ASSERT_TRUE(server.start()) << server.why().toStdString();
        server.addUser(QStringLiteral("home"), QStringLiteral("pw"));
        server.deliver(QStringLiteral("home"),
                       "From: a@example.org\r\nSubject: Mended\r\nMessage-ID: <1@t>\r\n\r\n.\r\n");
    }

    void addHome(int port, const QString& password = QStringLiteral("pw")) {
        accounts.append({QStringLiteral("Home"), QStringLiteral("home"),
                         QStringLiteral("localhost"), QString::number(port),
                         AccountKey::make(1, password), false});
    }
    AccountId home(int port) const {
        return {QStringLiteral("home"), QStringLiteral("localhost"), QString::number(port)};
    }
    enum class Server { Answers, Silent };
    // Runs whatever check is under way (or starts one) to its end. For a server that never
    // answers, the time-out's clock runs on, so that it is given up on at once; for one that
    // answers it does not, however slowly the machine lets the answer come.
    bool checkToTheEnd(bool start = true, Server answering = Server::Answers) {
        if (start)
            program->checker().checkMailButton();
        return test::waitUntil(
            [this, answering] {
                if (answering == Server::Silent)
                    clock.advance(1000);
                return program->checker().phase() == RunPhase::Idle;
            },
            30000);
    }
    QTreeView* mailView() { return find<QTreeView>("ListView1"); }
    // Enter on the mail list's first row, as the user does.
    void enterOnFirstRow() {
        window().selectTab(Page::Mail);
        QTreeView* view = mailView();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Return);
    }
    const MailItem& first() { return program->mail().at(1); }
    // What the failed row shows: what to do (From), then why (Subject).
    QString shownReason() {
        const QAbstractItemModel* model = mailView()->model();
        return model->index(0, MailListModel::From).data().toString() + QStringLiteral(": ") +
               model->index(0, MailListModel::Subject).data().toString();
    }
    AccountWindow& accountWindow() { return program->mending().accountWindow(); }
    // The next check, started from where the user is, lists the mail.
    void expectMended() {
        ASSERT_TRUE(checkToTheEnd(program->checker().phase() == RunPhase::Idle));
        ASSERT_EQ(program->mail().count(), 1);
        EXPECT_EQ(first().subject(), QStringLiteral("Mended"));
    }

    DovecotServer server{DovecotServer::Setup{QStringLiteral("yes"), false, true}};
};

// A port that wants TLS from the first byte sends nothing to a plain connection: the row offers
// TLS; then the certificate, which signs itself, is reviewed and trusted from the row.
TEST_F(FailedRow, ASilentTlsPortOffersTlsThenTheCertificateIsTrustedFromTheRow) {
    addHome(server.tlsPort());
    timings.timeoutTickMs = 10;
    start();
    window().resize(MainWindow::kMinimumSize);
    ASSERT_TRUE(checkToTheEnd(true, Server::Silent));
    ASSERT_TRUE(first().isFailure());
    EXPECT_EQ(first().remedy(), Remedy::UseTls);
    EXPECT_TRUE(shownReason().startsWith(QStringLiteral(
        "Try TLS from the start (press Enter): No answer from the server within 5 seconds: it "
        "sent no greeting at all")))
        << shownReason().toStdString();
    // At this size the status bar names the failed account first, where it is not cut; the
    // line as said is whole in its tool tip. The failed row spans the list, read whole.
    EXPECT_TRUE(
        window().statusBar()->fullText().endsWith(QStringLiteral("1 Account Failed: Home")));
    EXPECT_TRUE(
        window().statusBar()->text().startsWith(QStringLiteral("1 Account Failed: Home - ")))
        << window().statusBar()->text().toStdString();
    EXPECT_TRUE(window().statusBar()->text().contains(QStringLiteral("..Check Complete: ")));
    EXPECT_TRUE(window().statusBar()->toolTip().contains(QStringLiteral("1 Account Failed: Home")));
    EXPECT_TRUE(mailView()->isFirstColumnSpanned(0, {}));
    const QAbstractItemModel* model = mailView()->model();
    EXPECT_EQ(model->index(0, 0).data(MailListModel::FailureLineRole).toString(),
              QStringLiteral("Home: ") + model->index(0, MailListModel::Subject).data().toString() +
                  QStringLiteral(" - Try TLS from the start (press Enter)"));
    // Where the list shows less of the row, the account and what failed lead, what mends it
    // ends the line, and the middle of the reason gives way.
    const QFontMetrics metrics = mailView()->fontMetrics();
    const QString fitted = MailListView::failureLine(model->index(0, 0), metrics, 420);
    EXPECT_TRUE(fitted.startsWith(QStringLiteral("Home: No answer from the server")))
        << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith(QStringLiteral(" - Try TLS from the start (press Enter)")));
    EXPECT_TRUE(fitted.contains(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(fitted), 420);
    // Narrower, what mends it is said in its fewest words.
    const QString narrow = MailListView::failureLine(model->index(0, 0), metrics, 300);
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("Home: No answer"))) << narrow.toStdString();
    EXPECT_TRUE(narrow.endsWith(QStringLiteral("\u2026 - Try TLS from the start")))
        << narrow.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(narrow), 300);

    enterOnFirstRow();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions.last(), QStringLiteral("Check Home With TLS From The Start?"));
    EXPECT_FALSE(dialogs.noByDefault.last());
    EXPECT_EQ(program->core().connections().security(home(server.tlsPort())), Security::Tls);
    ASSERT_TRUE(checkToTheEnd(false)); // Yes starts the check at once
    ASSERT_TRUE(first().isFailure());
    EXPECT_EQ(first().remedy(), Remedy::TrustCertificate);
    EXPECT_TRUE(shownReason().startsWith(QStringLiteral("Review the certificate (press Enter): ")));

    enterOnFirstRow();
    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(
        dialogs.questions.last(),
        QStringLiteral("Trust This Certificate For localhost Port %1?").arg(server.tlsPort()));
    expectMended();
}

// An account checked before encryption was used where offered meets STARTTLS with a
// certificate this computer does not trust: its window offers both ways out, and the
// unencrypted one is warned against, No by default.
TEST_F(FailedRow, AnAccountOfOldOffersTrustOrNoEncryptionInItsWindow) {
    accountSecurity.reset(); // never chosen
    addHome(server.port());
    start();
    window().resize(MainWindow::kMinimumSize);
    ASSERT_TRUE(checkToTheEnd());
    ASSERT_TRUE(first().isFailure());
    EXPECT_EQ(first().remedy(), Remedy::TrustOrGoUnencrypted);

    enterOnFirstRow();
    AccountWindow& opened = accountWindow();
    ASSERT_TRUE(opened.isVisible());
    EXPECT_EQ(opened.account(), home(server.port()));
    EXPECT_TRUE(opened.failureText().startsWith(
        QStringLiteral("Trust the certificate or check unencrypted: Secure connection failed: "
                       "the certificate is not signed")))
        << opened.failureText().toStdString();
    EXPECT_TRUE(opened.certificateText().contains(QStringLiteral("Subject: CN=localhost")));
    EXPECT_TRUE(opened.trustButton()->isEnabled());
    EXPECT_TRUE(opened.unencryptedButton()->isVisible());
    EXPECT_TRUE(opened.focusWidget() == opened.trustButton());

    // No to the warning changes nothing; Yes checks as before.
    dialogs.answers = {false};
    QTest::mouseClick(opened.unencryptedButton(), Qt::LeftButton);
    EXPECT_TRUE(dialogs.noByDefault.last());
    EXPECT_EQ(program->core().connections().security(home(server.port())), Security::StartTls);
    QTest::mouseClick(opened.unencryptedButton(), Qt::LeftButton);
    EXPECT_EQ(program->core().connections().security(home(server.port())), Security::None);
    EXPECT_FALSE(opened.unencryptedButton()->isVisible());
    QTest::mouseClick(opened.checkButton(), Qt::LeftButton);
    expectMended();
}

// A refused password: Enter opens the account's window at its password box; the password typed
// there is the account's, and the next check reads the mail.
TEST_F(FailedRow, ARefusedPasswordIsEnteredAgainInTheAccountsWindow) {
    addHome(server.tlsPort(), QStringLiteral("wrong"));
    start();
    window().resize(MainWindow::kMinimumSize);
    program->core().connections().setSecurity(home(server.tlsPort()), Security::Tls);
    program->core().connections().pinCertificate(
        QStringLiteral("localhost"), QString::number(server.tlsPort()), server.servedCertificate());
    ASSERT_TRUE(checkToTheEnd());
    ASSERT_TRUE(first().isFailure());
    EXPECT_EQ(first().remedy(), Remedy::ChangePassword);

    enterOnFirstRow();
    AccountWindow& opened = accountWindow();
    ASSERT_TRUE(opened.isVisible());
    EXPECT_TRUE(opened.focusWidget() == opened.passwordBox());
    EXPECT_TRUE(opened.certificateText().contains(QStringLiteral("Trusted by you")));
    EXPECT_TRUE(opened.forgetButton()->isEnabled());
    EXPECT_TRUE(test::waitUntil([&] {
        return opened.signInText().contains(QStringLiteral("the account file"));
    })) << opened.signInText().toStdString();
    QTest::keyClicks(opened.passwordBox(), QStringLiteral("pw"));
    QTest::keyClick(opened.passwordBox(), Qt::Key_Return);
    EXPECT_EQ(AccountKey::password(program->accounts().at(1).key), QStringLiteral("pw"));
    EXPECT_TRUE(opened.signInText().contains(QStringLiteral("The new password is kept")));
    expectMended();
    // The window, still open, shows what the check found.
    EXPECT_EQ(opened.failureText(),
              QStringLiteral("No failure: the last check read this account to the end."));
    // A check cancelled before the account was reached found nothing of it, and says so.
    program->checker().checkMailButton();
    program->checker().cancel();
    ASSERT_TRUE(checkToTheEnd(false));
    EXPECT_TRUE(opened.failureText().startsWith(QStringLiteral("Not checked: ")))
        << opened.failureText().toStdString();
}

// An account added now was never checked without encryption: its refused certificate is to be
// trusted, and checking unencrypted "as before" is not offered to it.
TEST_F(FailedRow, ANewAccountIsNeverOfferedToGoUnencrypted) {
    start();
    window().selectTab(Page::Accounts);
    AccountPage* page = window().accountPage();
    page->displayNameBox()->setText(QStringLiteral("Home"));
    page->usernameBox()->setText(QStringLiteral("home"));
    page->passwordBox()->setText(QStringLiteral("pw"));
    page->serverBox()->setText(QStringLiteral("localhost"));
    page->portBox()->clear();
    QTest::keyClicks(page->portBox(), QString::number(server.port()));
    EXPECT_EQ(page->securityBox()->currentData().toInt(), static_cast<int>(Security::StartTls));
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_EQ(program->accounts().count(), 1);
    EXPECT_TRUE(program->core().connections().securityChosen(home(server.port())));
    window().selectTab(Page::Mail);
    ASSERT_TRUE(checkToTheEnd());
    ASSERT_TRUE(first().isFailure());
    EXPECT_EQ(first().remedy(), Remedy::TrustCertificate);
}

// A port mistyped: nothing listens there, and checking again never mends it. The row leads to
// the account's server and port, the port is corrected by keyboard, and the next check,
// started from the window, lists the mail; the row's and the window's words say what happened.
TEST_F(FailedRow, AMistypedPortIsCorrectedInTheAccountsWindow) {
    DovecotServer stopped;
    ASSERT_TRUE(stopped.start()) << stopped.why().toStdString();
    const int wrongPort = stopped.port();
    stopped.stop();
    addHome(wrongPort);
    start();
    window().resize(MainWindow::kMinimumSize);
    ASSERT_TRUE(checkToTheEnd());
    ASSERT_TRUE(first().isFailure());
    EXPECT_EQ(first().remedy(), Remedy::CheckServer);
    EXPECT_EQ(shownReason(),
              QStringLiteral("Check the server and port (press Enter): Connection refused: no "
                             "POP3 server answers at localhost, port %1")
                  .arg(wrongPort));

    enterOnFirstRow();
    ASSERT_TRUE(accountWindow().isVisible());
    QLineEdit* serverBox = accountWindow().serverBox();
    EXPECT_EQ(accountWindow().focusWidget(), serverBox);
    EXPECT_EQ(serverBox->text(), QStringLiteral("localhost"));
    EXPECT_EQ(accountWindow().portBox()->text(), QString::number(wrongPort));
    // A user name that is no address: no domain to search, and the window says to type it.
    EXPECT_EQ(accountWindow().finder(), nullptr);
    QTest::keyClick(serverBox, Qt::Key_Tab);
    QLineEdit* portBox = accountWindow().portBox();
    ASSERT_EQ(accountWindow().focusWidget(), portBox);
    portBox->selectAll();
    QTest::keyClicks(portBox, QString::number(server.port()));
    QTest::keyClick(portBox, Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    ASSERT_EQ(program->accounts().count(), 1);
    EXPECT_EQ(program->accounts().at(1).port, QString::number(server.port()));
    EXPECT_EQ(accountWindow().account(), home(server.port()));
    EXPECT_TRUE(accountWindow().failureText().startsWith(
        QStringLiteral("Changed since the last check to localhost, port %1: press Check Mail Now")
            .arg(server.port())))
        << accountWindow().failureText().toStdString();
    // The failed row follows the account, so Enter on it still leads here.
    EXPECT_EQ(first().port(), QString::number(server.port()));
    ASSERT_EQ(accountWindow().focusWidget(), accountWindow().checkButton());
    QTest::keyClick(accountWindow().checkButton(), Qt::Key_Return);
    expectMended();
    EXPECT_TRUE(accountWindow().failureText().startsWith(QStringLiteral("No failure")))
        << accountWindow().failureText().toStdString();
}

// A server that speaks IMAP where the account was POP3: the protocol is chosen in the account's
// window, the usual port follows it, and the next check reads the inbox over IMAP.
TEST_F(FailedRow, AnAccountBecomesImapInItsWindow) {
    DovecotServer imapServer(DovecotServer::Setup{.ssl = QStringLiteral("no"), .imap = true});
    ASSERT_TRUE(imapServer.start()) << imapServer.why().toStdString();
    imapServer.addUser(QStringLiteral("home"), QStringLiteral("pw"));
    imapServer.deliver(QStringLiteral("home"),
                       "From: a@example.org\r\nSubject: Mended\r\nMessage-ID: <1@t>\r\n\r\n.\r\n");
    const int nowhere = test::freePort();
    addHome(nowhere);
    start();
    ASSERT_TRUE(checkToTheEnd());
    ASSERT_TRUE(first().isFailure());
    enterOnFirstRow();
    ASSERT_TRUE(accountWindow().isVisible());
    QComboBox* protocol = accountWindow().protocolBox();
    EXPECT_EQ(protocol->currentText(), QStringLiteral("POP3"));

    // The usual ports follow the protocol chosen: POP3's 110 and 995 are IMAP's 143 and 993.
    QLineEdit* portBox = accountWindow().portBox();
    for (const auto& [typed, imap] : {std::pair{"110", "143"}, std::pair{"995", "993"}}) {
        portBox->setText(QLatin1String(typed));
        protocol->setFocus();
        QTest::keyClick(protocol, Qt::Key_Down);
        EXPECT_EQ(protocol->currentText(), QStringLiteral("IMAP"));
        EXPECT_EQ(portBox->text(), QLatin1String(imap));
        QTest::keyClick(protocol, Qt::Key_Up);
        EXPECT_EQ(portBox->text(), QLatin1String(typed));
    }
    QTest::keyClick(protocol, Qt::Key_Down);
    portBox->setText(QString::number(imapServer.imapPort()));
    portBox->setFocus();
    QTest::keyClick(portBox, Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    const AccountId moved = home(imapServer.imapPort());
    EXPECT_EQ(accountWindow().account(), moved);
    EXPECT_EQ(program->core().connections().protocol(moved), Protocol::Imap);
    // This server offers no STARTTLS, which the account's security would require.
    program->core().connections().setSecurity(moved, Security::None);
    QTest::keyClick(accountWindow().checkButton(), Qt::Key_Return);
    expectMended();
}

// The account's window opens as large as its controls where the screen has room: no scroll bar
// across, and none down unless the screen is too short for it.
TEST_F(FailedRow, TheAccountsWindowOpensWithoutScrollBarsWhereTheScreenHasRoom) {
    addHome(server.port());
    start();
    program->mending().openForAccount(1);
    AccountWindow& opened = accountWindow();
    ASSERT_TRUE(opened.isVisible());
    test::settle();
    QScrollArea* scroll = opened.scrollArea();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    const QRect room = opened.screen()->availableGeometry();
    if (scroll->widget()->sizeHint().height() + 4 <= room.height() * 9 / 10) {
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    }
    EXPECT_LE(opened.height(), room.height());
    EXPECT_LE(opened.width(), room.width());
}

// What each remedy does on Enter, where it needs no server: the row's menu names it, and the
// window or question it opens is the one that fits.
TEST_F(FailedRow, EachRemedyIsWhatEnterAndTheRowsMenuDo) {
    addHome(server.tlsPort());
    start();
    struct Case {
        Remedy remedy;
        const char* menuText;
        // What Enter shows: a question, the account window, the sign-in window, or a check.
        enum { Question, AccountWindow, SignInWindow, Check } opens;
    };
    const Case cases[] = {
        {Remedy::CheckAgain, "&Check Mail Again", Case::Check},
        {Remedy::UseTls, "Use &TLS From The Start...", Case::Question},
        {Remedy::CheckServer, "Check The &Server And Port...", Case::AccountWindow},
        {Remedy::ChooseSecurity, "Choose The &Security...", Case::AccountWindow},
        {Remedy::AskAdministrator, "&Show The Certificate...", Case::AccountWindow},
        {Remedy::MendAccount, "&Mend The Account...", Case::AccountWindow},
        {Remedy::SignIn, "Sign &In...", Case::SignInWindow},
    };
    dialogs.holdAnswers = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.remedy));
        program->mail().takeSnapshotAndClear();
        program->mail().addFailureRow(
            QStringLiteral("Home"),
            {QStringLiteral("home"), QStringLiteral("localhost"),
             QString::number(server.tlsPort())},
            AccountFailure(AccountFailure::Kind::Refused, c.remedy, QStringLiteral("It failed")));
        ASSERT_TRUE(test::waitUntil([this] { return mailView()->model()->rowCount() == 1; }));
        accountWindow().close();
        program->signInWindow().close();
        const qsizetype asked = dialogs.questions.size();

        // The row's menu, opened from the keyboard, names what Enter does.
        window().selectTab(Page::Mail);
        mailView()->setFocus();
        mailView()->setCurrentIndex(mailView()->model()->index(0, 0));
        // By the menu key, and by Shift+F10 as the desktop's other way.
        QMenu* menu = window().menus().failedRow;
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(mailView()->viewport(), &menuKey);
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->defaultAction()->text(), QString::fromLatin1(c.menuText));
        menu->close();
        QTest::keyClick(mailView(), Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(menu->isVisible());
        menu->close();

        enterOnFirstRow();
        EXPECT_EQ(dialogs.questions.size() > asked, c.opens == Case::Question);
        EXPECT_EQ(accountWindow().isVisible(), c.opens == Case::AccountWindow);
        EXPECT_EQ(program->signInWindow().isVisible(), c.opens == Case::SignInWindow);
        EXPECT_EQ(program->checker().phase() != RunPhase::Idle, c.opens == Case::Check);
        if (c.opens == Case::Question)
            dialogs.answerPending(false);
        if (c.opens == Case::Check) {
            program->checker().cancel();
            ASSERT_TRUE(checkToTheEnd(false));
        }
    }
}

// The account list opens the same window by Enter, and its menu names it.
TEST_F(FailedRow, TheAccountListOpensTheAccountsWindowByEnter) {
    addHome(server.port());
    start();
    window().resize(MainWindow::kMinimumSize);
    window().selectTab(Page::Accounts);
    QTreeView* list = find<QTreeView>("ListView2");
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // Its menu, where the help's way of changing an account starts, by the keyboard too.
    QMenu* menu = window().menus().account;
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(list->viewport(), &menuKey);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(accountWindow().isVisible());
    EXPECT_EQ(accountWindow().account(), home(server.port()));
    // Never checked since the start: it says so, not that a check read it to the end.
    EXPECT_TRUE(accountWindow().failureText().startsWith(QStringLiteral("Not checked: ")))
        << accountWindow().failureText().toStdString();
    EXPECT_TRUE(accountWindow().loginDelayText().contains(QStringLiteral("LOGIN-DELAY")));
    EXPECT_FALSE(accountWindow().trustButton()->isEnabled());
    EXPECT_FALSE(accountWindow().forgetButton()->isEnabled());
    // Its security is chosen there, with what the choice means.
    QComboBox* security = accountWindow().securityBox();
    security->setCurrentIndex(security->findData(static_cast<int>(Security::StartTls)));
    QTest::mouseClick(accountWindow().useSecurityButton(), Qt::LeftButton);
    EXPECT_EQ(program->core().connections().security(home(server.port())), Security::StartTls);
    EXPECT_TRUE(program->core().connections().securityChosen(home(server.port())));
    // And whether the timed checks leave it out.
    EXPECT_FALSE(accountWindow().handChecksOnlyBox()->isChecked());
    accountWindow().handChecksOnlyBox()->click();
    EXPECT_TRUE(program->core().connections().handChecksOnly(home(server.port())));
    // And whether its server's message ids are to be trusted between checks.
    EXPECT_FALSE(accountWindow().readEveryMessageBox()->isChecked());
    accountWindow().readEveryMessageBox()->click();
    EXPECT_TRUE(program->core().connections().readEveryMessage(home(server.port())));
    // Its sign-in, changed in the Sign-In window it opens, shows there at once.
    EXPECT_TRUE(accountWindow().signInText().startsWith(QStringLiteral("Password.")));
    QTest::mouseClick(accountWindow().signInButton(), Qt::LeftButton);
    SignInWindow& signIn = program->signInWindow();
    ASSERT_TRUE(signIn.isVisible());
    signIn.kindBox()->setCurrentText(QStringLiteral("OAuth2"));
    signIn.clientIdBox()->setText(QStringLiteral("app-id"));
    QTest::mouseClick(signIn.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(accountWindow().signInText().startsWith(
        QStringLiteral("OAuth2 with Microsoft, application app-id.")))
        << accountWindow().signInText().toStdString();
    EXPECT_FALSE(accountWindow().passwordBox()->isEnabled());
    signIn.close();
    accountWindow().close();
    EXPECT_TRUE(
        window().menus().account->findChild<QAction*>(QStringLiteral("mnuAccountSettings")));
}

// A port that wants TLS from the first byte, waited for with the user's long time-out: after a
// few seconds of silence the account's row says so while the wait goes on, and Enter on it
// tries TLS at once, without waiting out the time-out.
TEST_F(FailedRow, ASilentServerIsSpokenOfWhileWaitedForAndTriedWithTlsAtOnce) {
    addHome(server.tlsPort());
    record.serverTimeout = 180000LL * 10000;
    timings.timeoutTickMs = 10;
    start();
    window().resize(MainWindow::kMinimumSize);
    program->checker().checkMailButton();
    // A second of the clock for each round of the time-out's ticks, or about.
    int secondsWaited = 0;
    QElapsedTimer sinceAdvance;
    sinceAdvance.start();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (mailView()->model()->rowCount() == 1)
                return true;
            if (sinceAdvance.elapsed() >= timings.timeoutTickMs) {
                clock.advance(1000);
                ++secondsWaited;
                sinceAdvance.restart();
            }
            return false;
        },
        30000));
    EXPECT_EQ(program->checker().phase(), RunPhase::Checking);
    EXPECT_LT(secondsWaited, 180);
    ASSERT_TRUE(first().isFailure());
    EXPECT_EQ(first().remedy(), Remedy::UseTls);
    EXPECT_EQ(shownReason(),
              QStringLiteral("Try TLS from the start (press Enter): No greeting yet from localhost "
                             "after 10 seconds: port %1 may expect TLS from the start. Still "
                             "waiting, up to 180 seconds")
                  .arg(server.tlsPort()));
    EXPECT_TRUE(window().statusBar()->fullText().startsWith(
        QStringLiteral("..No Greeting Yet From localhost After 10 Seconds")))
        << window().statusBar()->fullText().toStdString();

    enterOnFirstRow();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(program->core().connections().security(home(server.tlsPort())), Security::Tls);
    // Tried again at once: the certificate, which signs itself, is what stops it now.
    ASSERT_TRUE(checkToTheEnd(false));
    ASSERT_EQ(program->mail().count(), 1);
    // The clock stood still meanwhile: only the try at once could have ended the wait.
    EXPECT_EQ(first().remedy(), Remedy::TrustCertificate);
    enterOnFirstRow();
    expectMended();
}

// The keys a user presses, each counted: to the widget that has the focus, as a keyboard does.
struct Keyboard {
    int keys = 0;
    // The window the user is in (the offscreen platform need not make it the active one).
    QWidget* window = nullptr;
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = window->focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
        ++keys;
    }
    void type(const QString& text) {
        QWidget* focused = window->focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, text);
        keys += static_cast<int>(text.size());
    }
};

struct FailureStory {
    const char* name;
    // Makes the servers and the failing account (with its security).
    std::function<void()> setUp;
    // What the first failed row offers.
    Remedy remedy;
    // From the failed row (Enter already pressed on it) to the next check started.
    std::function<void(Keyboard&)> mend;
    // The most keys the story may take, typing and questions answered included.
    int keyBudget;
    // The server never answers: time passes for the first check to give up.
    bool silent = false;
    // Nothing the user can do here mends it: the story ends in the account's window.
    bool nothingToDo = false;
};

// Every kind of failure, through the program at the window's opening size and by keyboard only:
// from the failed row to the mail listed (or, for an expired certificate, to the window that
// says honestly that only the server's administrator can mend it), with the keys counted.
TEST_F(FailedRow, EveryKindOfFailureIsMendedFromItsRowByKeyboard) {
    std::unique_ptr<DovecotServer> other;
    std::unique_ptr<test::ScriptedServer> scripted;
    QTcpSocket holder;
    // A server that refuses the first log-on with `code` and then serves the message.
    const auto refusingOnce = [&scripted](const QByteArray& code) {
        auto logons = std::make_shared<int>(0);
        scripted = std::make_unique<test::ScriptedServer>([code, logons](QTcpSocket* peer) {
            peer->write("+OK ready\r\n");
            const bool refuse = (*logons)++ == 0;
            test::ScriptedServer::answerLines(
                peer, {{"USER", "+OK\r\n"},
                       {"PASS", refuse ? "-ERR [" + code + "] not now\r\n" : "+OK\r\n"},
                       {"STAT", "+OK 1 90\r\n"},
                       {"TOP 1", "+OK\r\nFrom: a@example.org\r\nSubject: Mended\r\n"
                                 "Message-ID: <1@t>\r\n\r\n.\r\n"},
                       {"RETR 1", "+OK\r\nFrom: a@example.org\r\nSubject: Mended\r\n"
                                  "Message-ID: <1@t>\r\n\r\n.\r\n"},
                       {"QUIT", "+OK\r\n"}});
        });
    };
    const auto answersOnce = [this](Keyboard& keys, qsizetype questionsBefore) {
        // A question is one key where Yes is ready, two where No is.
        for (qsizetype q = questionsBefore; q < dialogs.noByDefault.size(); ++q)
            keys.keys += dialogs.noByDefault.at(q) ? 2 : 1;
    };
    const std::vector<FailureStory> stories = {
        {"a wrong password", [this]() { addHome(server.port(), QStringLiteral("nope")); },
         Remedy::ChangePassword,
         [this](Keyboard& keys) {
             keys.type(QStringLiteral("pw"));
             keys.press(Qt::Key_Return); // the password is kept
             keys.press(Qt::Key_Return); // Check Mail Now
         },
         5},
        {"a mistyped port",
         [this, &other]() {
             other = std::make_unique<DovecotServer>();
             ASSERT_TRUE(other->start());
             const int wrong = other->port();
             other.reset();
             addHome(wrong);
         },
         Remedy::CheckServer,
         [this](Keyboard& keys) {
             keys.press(Qt::Key_Tab); // to the port
             keys.type(QString::number(server.port()));
             keys.press(Qt::Key_Return); // Use This Server And Port
             keys.press(Qt::Key_Return); // Check Mail Now
         },
         10},
        {"a mistyped server name",
         [this]() {
             accounts.append({QStringLiteral("Home"), QStringLiteral("home"),
                              QStringLiteral("no-such-host.invalid"),
                              QString::number(server.port()),
                              AccountKey::make(1, QStringLiteral("pw")), false});
         },
         Remedy::CheckServer,
         [this](Keyboard& keys) {
             keys.type(QStringLiteral("localhost")); // over the name, which is selected
             keys.press(Qt::Key_Return);
             keys.press(Qt::Key_Return);
         },
         12},
        {"a port that wants TLS from the first byte, with a certificate that signs itself",
         [this]() {
             timings.timeoutTickMs = 10;
             addHome(server.tlsPort());
         },
         Remedy::UseTls,
         [this, &answersOnce](Keyboard& keys) {
             // Yes to TLS checks at once; the certificate's row follows.
             answersOnce(keys, 0);
             ASSERT_TRUE(checkToTheEnd(false));
             ASSERT_EQ(first().remedy(), Remedy::TrustCertificate);
             const qsizetype asked = dialogs.noByDefault.size();
             enterOnFirstRow();
             ++keys.keys;
             answersOnce(keys, asked);
         },
         5, true},
        {"a certificate that signs itself",
         [this]() {
             accountSecurity = Security::Tls;
             addHome(server.tlsPort());
         },
         Remedy::TrustCertificate, [&answersOnce](Keyboard& keys) { answersOnce(keys, 0); }, 3},
        {"STARTTLS not offered",
         [this, &other]() {
             other = std::make_unique<DovecotServer>(DovecotServer::Setup{QStringLiteral("no")});
             ASSERT_TRUE(other->start());
             other->addUser(QStringLiteral("home"), QStringLiteral("pw"));
             other->deliver(QStringLiteral("home"),
                            "From: a@example.org\r\nSubject: Mended\r\nMessage-ID: <1@t>\r\n\r\n."
                            "\r\n");
             accountSecurity = Security::StartTls;
             addHome(other->port());
         },
         Remedy::ChooseSecurity,
         [this, &answersOnce](Keyboard& keys) {
             keys.press(Qt::Key_End);    // "None", the last choice
             keys.press(Qt::Key_Tab);    // Use This Security
             keys.press(Qt::Key_Return); // asks, No ready
             answersOnce(keys, 0);
             keys.press(Qt::Key_Return); // Check Mail Now
         },
         7},
        {"a mailbox another program holds (IN-USE)",
         [this, &other, &holder]() {
             DovecotServer::Setup locking;
             locking.extraConfiguration = QStringLiteral("pop3_lock_session = yes\n");
             other = std::make_unique<DovecotServer>(locking);
             ASSERT_TRUE(other->start());
             other->addUser(QStringLiteral("home"), QStringLiteral("pw"));
             other->deliver(QStringLiteral("home"),
                            "From: a@example.org\r\nSubject: Mended\r\nMessage-ID: <1@t>\r\n\r\n."
                            "\r\n");
             holder.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(other->port()));
             ASSERT_TRUE(holder.waitForConnected(5000));
             for (const QByteArray& line :
                  {QByteArray(), QByteArray("USER home\r\n"), QByteArray("PASS pw\r\n")}) {
                 holder.write(line);
                 QByteArray reply;
                 while (!reply.endsWith("\r\n") && holder.waitForReadyRead(5000))
                     reply += holder.readAll();
                 ASSERT_TRUE(reply.startsWith("+OK")) << reply.constData();
             }
             addHome(other->port());
         },
         Remedy::CheckAgain,
         [&holder](Keyboard&) {
             // The other program is done; Enter on the row has checked again.
             holder.write("QUIT\r\n");
             holder.waitForBytesWritten(5000);
             holder.disconnectFromHost();
         },
         1},
        {"a log-on too soon (LOGIN-DELAY)",
         [this, &refusingOnce, &scripted]() {
             refusingOnce("LOGIN-DELAY");
             addHome(scripted->port());
         },
         Remedy::CheckAgain, [](Keyboard&) {}, 1},
        {"a passing trouble of the server (SYS/TEMP)",
         [this, &refusingOnce, &scripted]() {
             refusingOnce("SYS/TEMP");
             addHome(scripted->port());
         },
         Remedy::CheckAgain, [](Keyboard&) {}, 1},
        {"an expired certificate",
         [this, &other]() {
             DovecotServer::Setup expiring;
             expiring.selfSigned = true;
             other = std::make_unique<DovecotServer>(expiring);
             ASSERT_TRUE(other->start());
             ASSERT_TRUE(other->replaceCertificate(-1));
             accountSecurity = Security::Tls;
             addHome(other->tlsPort());
         },
         Remedy::AskAdministrator, [](Keyboard&) {}, 1, false, true},
    };
    for (const FailureStory& story : stories) {
        SCOPED_TRACE(story.name);
        accounts.clear();
        accountSecurity = Security::None;
        timings = test::withoutPauses();
        dialogs.messages.clear();
        dialogs.questions.clear();
        dialogs.details.clear();
        dialogs.noByDefault.clear();
        // Each story starts as a new user's: no settings, memory or failed rows of the last.
        QDir(dataFolder()).removeRecursively();
        story.setUp();
        start();
        window().resize(MainWindow::kMinimumSize);
        ASSERT_TRUE(checkToTheEnd(true, story.silent ? Server::Silent : Server::Answers));
        ASSERT_EQ(program->mail().count(), 1);
        ASSERT_TRUE(first().isFailure());
        ASSERT_EQ(first().remedy(), story.remedy) << first().subject().toStdString();

        Keyboard keys;
        if (story.remedy == Remedy::CheckAgain)
            story.mend(keys); // the user waits until the trouble has passed
        enterOnFirstRow();
        ++keys.keys;
        keys.window = accountWindow().isVisible() ? static_cast<QWidget*>(&accountWindow())
                                                  : static_cast<QWidget*>(&window());
        // As on a desktop, the window opened is the one typed into: Tab into a box selects it.
        EXPECT_TRUE(
            test::waitUntil([&keys] { return QApplication::activeWindow() == keys.window; }, 5000));
        if (story.remedy != Remedy::CheckAgain)
            story.mend(keys);
        if (story.nothingToDo) {
            ASSERT_TRUE(accountWindow().isVisible());
            EXPECT_FALSE(accountWindow().trustButton()->isEnabled());
            EXPECT_TRUE(accountWindow().failureText().startsWith(
                QStringLiteral("Ask the server's administrator: ")))
                << accountWindow().failureText().toStdString();
        } else {
            ASSERT_TRUE(checkToTheEnd(false));
            ASSERT_EQ(program->mail().count(), 1) << first().subject().toStdString();
            EXPECT_EQ(first().subject(), QStringLiteral("Mended"));
        }
        EXPECT_LE(keys.keys, story.keyBudget);
        std::cout << "[ keys     ] " << story.name << ": " << keys.keys << "\n";
        accountWindow().close();
        window().closeByProgram();
        program.reset();
        scripted.reset();
        other.reset();
    }
}

} // namespace
} // namespace mervantic
