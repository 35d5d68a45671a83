// Adding an account with a security, trusting its server's certificate and changing the account,
// all through the window, against a real Dovecot whose certificate signs itself.
#include "DovecotServer.h"
#include "EventLoop.h"
#include "ProgramFixture.h"
#include "app/AccountPage.h"
#include "app/MainMenus.h"
#include "platform/CertificateFacts.h"
#include "platform/ClientSocket.h"
#include "platform/SystemClock.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::DovecotServer;

// The fixture runs the program against a real socket and the system clock instead of the scripted
// ones. Its helpers fill the account page's boxes and run a check, reading the result from the
// mail list.
class CertificateTrust : public test::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // Seconds × 1000 × 10000 is how the settings store this timeout, so this is 5,000 ms.
        record.serverTimeout = 5000LL * 10000;
        // The real socket and clock are members of the fixture, so these pointers stay valid for
        // the whole test.
        network = &realSocket;
        networkClock = &realClock;
    }

    void type(QLineEdit* box, const QString& text) {
        // The box is cleared first, so the typed text replaces whatever the box held, such as a
        // value copied in from the account.
        box->clear();
        QTest::keyClicks(box, text);
    }
    void choose(const char* security) {
        QComboBox* box = page()->securityBox();
        // The security is picked by its visible text.
        box->setCurrentIndex(box->findText(QString::fromLatin1(security)));
    }
    AccountPage* page() { return window().accountPage(); }
    void selectAccount(int row) {
        window().selectTab(Page::Accounts);
        QTreeView* list = page()->list();
        // Rows are counted from 1 here, while the model counts from 0.
        list->setCurrentIndex(list->model()->index(row - 1, 0));
    }
    // "Check Mail" clicked; the subject column of the list once the check is over.
    QString checkedSubject() {
        QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
        // A check against the real server is given up to 30 seconds to return to Idle.
        EXPECT_TRUE(test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; },
                                    30000));
        // mail().at() is given 1 for the single item. A failed check shows its reason in the
        // subject column, so the tests read their errors from here too. Any count other than one
        // gives an empty string.
        return program->mail().count() == 1 ? program->mail().at(1).subject() : QString();
    }

    ClientSocket realSocket;
    SystemClock realClock;
};

TEST_F(CertificateTrust, AnAccountIsAddedTrustedAndChangedThroughTheWindow) {
    DovecotServer server(DovecotServer::Setup{QStringLiteral("yes"), false, true});
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    server.addUser(QStringLiteral("home"), QStringLiteral("pw"));
    server.deliver(
        QStringLiteral("home"),
        "From: a@example.org\r\nSubject: Trusted at last\r\nMessage-ID: <1@t>\r\n\r\n.\r\n");
    start();
    window().selectTab(Page::Accounts);
    type(page()->displayNameBox(), QStringLiteral("Home"));
    type(page()->usernameBox(), QStringLiteral("home"));
    type(page()->passwordBox(), QStringLiteral("pw"));
    type(page()->serverBox(), QStringLiteral("localhost"));
    // The account uses the server's TLS port, so the self-signed certificate is met on the first
    // check.
    type(page()->portBox(), QString::number(server.tlsPort()));
    choose("TLS"); // TLS on a port other than 995
    QTest::mouseClick(page()->addButton(), Qt::LeftButton);
    ASSERT_EQ(program->accounts().count(), 1);

    // The first check fails because the certificate is not trusted, and the message points to
    // trusting it.
    EXPECT_TRUE(checkedSubject().startsWith(QStringLiteral(
        "Secure connection failed: the certificate is not signed by an authority this computer "
        "trusts - To trust this server's certificate anyway")));

    // The button shows what to compare; Yes trusts it.
    selectAccount(1);
    ASSERT_TRUE(page()->trustButton()->isVisible());
    QTest::mouseClick(page()->trustButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.questions.size(), 1);
    // The question names both the host and the port, since trust is asked per port.
    EXPECT_EQ(
        dialogs.questions.first(),
        QStringLiteral("Trust This Certificate For localhost Port %1?").arg(server.tlsPort()));
    const QString detail = dialogs.details.first();
    // The subject and issuer are the same name, as they are for a certificate that signs itself.
    EXPECT_TRUE(detail.contains(QStringLiteral("Subject: CN=localhost\nIssuer: CN=localhost\n")))
        << detail.toStdString();
    const QString fingerprint = sha256Fingerprint(server.servedCertificate());
    // The SHA-256 fingerprint is shown on two lines, split after its first 48 characters.
    EXPECT_TRUE(detail.contains(QStringLiteral("SHA-256:\n") + fingerprint.left(48) +
                                QLatin1Char('\n') + fingerprint.mid(48) + QLatin1Char('\n')))
        << detail.toStdString();
    // The question defaults to No. Once it is answered Yes, the next check succeeds.
    EXPECT_TRUE(dialogs.noByDefault.first());
    EXPECT_EQ(checkedSubject(), QStringLiteral("Trusted at last"));

    // Changed to the plain port with STARTTLS: another port, another certificate to trust (the
    // menu's item does what the button does).
    selectAccount(1);
    // Copy To Boxes fills the boxes from the selected account. The port and security are then
    // edited, and Change To Boxes stores the edits back.
    window().menus().account->findChild<QAction*>(QStringLiteral("mnuCopyToBoxes"))->trigger();
    type(page()->portBox(), QString::number(server.port()));
    choose("STARTTLS");
    window().menus().account->findChild<QAction*>(QStringLiteral("mnuChangeToBoxes"))->trigger();
    EXPECT_EQ(program->accounts().at(1).port, QString::number(server.port()));
    // A new port needs its own trust, so the check fails again.
    EXPECT_TRUE(checkedSubject().startsWith(
        QStringLiteral("Secure connection failed: the certificate is not signed")));
    selectAccount(1);
    window().menus().account->findChild<QAction*>(QStringLiteral("mnuTrustCertificate"))->trigger();
    // The menu's Trust item asked a second question, just as the button did.
    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(checkedSubject(), QStringLiteral("Trusted at last"));
    // The STARTTLS exchange is recorded for this user, host and port.
    EXPECT_TRUE(program->core().connections().startTlsSeen(
        {QStringLiteral("home"), QStringLiteral("localhost"), QString::number(server.port())}));

    // Nothing refused for the account: nothing to trust, and it says so.
    selectAccount(1);
    // Now that the check succeeds, there is nothing refused to trust. No question is added; a
    // message says so instead.
    QTest::mouseClick(page()->trustButton(), Qt::LeftButton);
    EXPECT_EQ(dialogs.questions.size(), 2);
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages.last().startsWith(QStringLiteral("No Certificate Of localhost")));
}

// A certificate other than the one trusted is told as a possible attack, with both
// fingerprints, and the question to trust it says so and defaults to No; an expired one is not
// offered for trust at all, since trusting cannot help.
TEST_F(CertificateTrust, AChangedCertificateIsAskedAboutAsAPossibleAttackAndAnExpiredOneNotAtAll) {
    DovecotServer server(DovecotServer::Setup{QStringLiteral("yes"), false, true});
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    server.addUser(QStringLiteral("home"), QStringLiteral("pw"));
    server.deliver(QStringLiteral("home"),
                   "From: a@example.org\r\nSubject: Still here\r\nMessage-ID: <1@t>\r\n\r\n.\r\n");
    const QString port = QString::number(server.tlsPort());
    // The account is in place before start(), so no page input is needed.
    accounts.append({QStringLiteral("Home"), QStringLiteral("home"), QStringLiteral("localhost"),
                     port, AccountKey::make(1, QStringLiteral("pw")), false});
    start();
    // The security is set and the served certificate pinned directly, so the first check succeeds
    // without a question.
    program->core().connections().setSecurity(
        {QStringLiteral("home"), QStringLiteral("localhost"), port}, Security::Tls);
    const QByteArray first = server.servedCertificate();
    program->core().connections().pinCertificate(QStringLiteral("localhost"), port, first);
    ASSERT_EQ(checkedSubject(), QStringLiteral("Still here"));

    // The server now serves a different certificate, and the next check must report both
    // fingerprints and the warning.
    ASSERT_TRUE(server.replaceCertificate(30));
    const QByteArray second = server.servedCertificate();
    const QString row = checkedSubject();
    EXPECT_TRUE(row.contains(sha256Fingerprint(first)) && row.contains(sha256Fingerprint(second)))
        << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("This may be an attack"))) << row.toStdString();
    selectAccount(1);
    QTest::mouseClick(page()->trustButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.questions.size(), 1);
    // The question says the certificate changed since it was trusted, and it still defaults to No.
    EXPECT_EQ(dialogs.questions.first(),
              QStringLiteral("The Certificate Of localhost Port %1 Has Changed Since You Trusted "
                             "It. Trust The New One?")
                  .arg(port));
    const QString detail = dialogs.details.first();
    EXPECT_TRUE(detail.startsWith(QStringLiteral("This may be an attack"))) << detail.toStdString();
    const QString before = sha256Fingerprint(first);
    const QString now = sha256Fingerprint(second);
    // Both the old and the new fingerprints appear in the detail, each split after 48 characters.
    EXPECT_TRUE(detail.contains(before.left(48) + QLatin1Char('\n') + before.mid(48)));
    EXPECT_TRUE(detail.contains(now.left(48) + QLatin1Char('\n') + now.mid(48)));
    EXPECT_TRUE(dialogs.noByDefault.first());
    EXPECT_EQ(checkedSubject(), QStringLiteral("Still here")); // Yes: the new one is trusted

    // After this replacement the check reports an expired certificate and explains that trusting
    // cannot help. It omits the hint to press the trust button.
    ASSERT_TRUE(server.replaceCertificate(-1));
    const QString expired = checkedSubject();
    EXPECT_TRUE(
        expired.startsWith(QStringLiteral("Secure connection failed: the certificate has expired")))
        << expired.toStdString();
    EXPECT_TRUE(expired.contains(QStringLiteral(" - Trusting it cannot help: it is valid from ")))
        << expired.toStdString();
    EXPECT_FALSE(expired.contains(QStringLiteral("press \"Trust This Certificate\"")));
    selectAccount(1);
    QTest::mouseClick(page()->trustButton(), Qt::LeftButton);
    // Pressing the trust button asks nothing new; only a message says there is no certificate to
    // trust.
    EXPECT_EQ(dialogs.questions.size(), 1); // nothing more asked
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages.last().startsWith(QStringLiteral("No Certificate Of localhost")))
        << dialogs.messages.last().toStdString();
}

} // namespace
} // namespace mervantic
