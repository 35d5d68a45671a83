#include "app/AddressWindow.h"

#include "FinderWorld.h"
#include "ProgramFixture.h"
#include "app/AccountMending.h"
#include "app/AccountPage.h"
#include "app/AccountWindow.h"
#include "app/MainMenus.h"
#include "app/SignInWindow.h"
#include "store/AccountKey.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

class AddressWindowTest : public test::ProgramFixture {
protected:
    // Opens the window from the main menu, searches for `address` and waits for the proposal.
    AddressWindow& searchFor(const QString& address, const QString& password = {}) {
        window().menus().addByAddress->trigger();
        AddressWindow& shown = *program->addressWindow();
        EXPECT_TRUE(shown.isVisible());
        shown.addressBox()->setText(address);
        shown.passwordBox()->setText(password);
        shown.findButton()->click();
        EXPECT_TRUE(test::waitUntil([&] { return !shown.finder().running(); }, 10000));
        return shown;
    }

    QStringList proposed(AddressWindow& shown, int column) {
        QStringList texts;
        for (int i = 0; i < shown.proposalList()->topLevelItemCount(); ++i)
            texts << shown.proposalList()->topLevelItem(i)->text(column);
        return texts;
    }

    const AccountRow& lastAccount() { return program->accounts().at(program->accounts().count()); }

    // The search reaches the test's world of name server, web and mail servers.
    void searchInTheFinderWorld() {
        test::FinderWorld& world = test::FinderWorld::shared();
        ASSERT_TRUE(world.ready()) << world.why().toStdString();
        finder = world.setup();
    }
};

// A provider whose POP3 takes OAuth2 only: the proposal says so box by box; accepting adds the
// account without a password, with its security, and opens its Sign-In at the provider.
TEST_F(AddressWindowTest, AnOAuth2ProviderIsAddedAndItsSignInOpens) {
    start();
    AddressWindow& shown = searchFor(QStringLiteral("bob@hotmail.com"));
    EXPECT_EQ(proposed(shown, 1),
              (QStringList{QStringLiteral("bob@hotmail.com"), QStringLiteral("bob@hotmail.com"),
                           QStringLiteral("outlook.office365.com"), QStringLiteral("995"),
                           QStringLiteral("TLS"), QStringLiteral("OAuth2 with Microsoft")}));
    EXPECT_EQ(proposed(shown, 2).at(2),
              QStringLiteral("the program's table of mail providers (Outlook.com)"));
    EXPECT_TRUE(shown.noteLabel()->text().startsWith(QStringLiteral("First: Let devices")));
    ASSERT_TRUE(shown.useButton()->isEnabled());
    shown.useButton()->click();
    EXPECT_FALSE(shown.isVisible());
    ASSERT_EQ(program->accounts().count(), 1);
    const AccountRow& added = lastAccount();
    EXPECT_EQ(added.username, QStringLiteral("bob@hotmail.com"));
    EXPECT_EQ(added.server, QStringLiteral("outlook.office365.com"));
    EXPECT_EQ(added.port, QStringLiteral("995"));
    const AccountId address = added.id();
    EXPECT_EQ(program->core().connections().security(address), Security::Tls);
    EXPECT_TRUE(program->core().connections().signIn(address).oauth2());
    EXPECT_EQ(program->core().connections().signIn(address).provider, QStringLiteral("Microsoft"));
    SignInWindow& signIn = program->signInWindow();
    EXPECT_TRUE(signIn.isVisible());
    EXPECT_EQ(signIn.account(), address);
    EXPECT_EQ(signIn.providerBox()->currentText(), QStringLiteral("Microsoft"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// A password provider: nothing is added without the password, and the window waits for it; the
// password typed is the account's; a second add of the same account is refused with the words
// "Add" uses, and the window stays open with its proposal.
TEST_F(AddressWindowTest, APasswordAccountWaitsForItsPasswordAndIsNotAddedTwice) {
    start();
    AddressWindow& shown = searchFor(QStringLiteral("alice@gmail.com"));
    shown.useButton()->click();
    EXPECT_EQ(program->accounts().count(), 0);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(shown.searchLog()->toPlainText().endsWith(
        QStringLiteral("Type the account's password first (where the provider asks for an app "
                       "password, that one).")));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    shown.passwordBox()->setText(QStringLiteral("app-password"));
    shown.useButton()->click();
    EXPECT_FALSE(shown.isVisible());
    ASSERT_EQ(program->accounts().count(), 1);
    EXPECT_EQ(AccountKey::password(lastAccount().key), QStringLiteral("app-password"));
    EXPECT_FALSE(program->core()
                     .connections()
                     .signIn({QStringLiteral("alice@gmail.com"), QStringLiteral("pop.gmail.com"),
                              QStringLiteral("995")})
                     .oauth2());

    AddressWindow& again = searchFor(QStringLiteral("alice@gmail.com"), QStringLiteral("pw"));
    again.useButton()->click();
    EXPECT_EQ(program->accounts().count(), 1);
    EXPECT_EQ(
        dialogs.messages,
        QStringList{QStringLiteral("Identical Username / Server Name / Port No. Already On List")});
    EXPECT_TRUE(again.isVisible());
    EXPECT_TRUE(again.useButton()->isEnabled());
}

// By keyboard: the proposal's button has the focus once the search is over, and Return presses
// it; Return in the password box, typed after the search, takes the proposal too.
TEST_F(AddressWindowTest, ReturnTakesTheProposal) {
    start();
    AddressWindow& oauth = searchFor(QStringLiteral("bob@hotmail.com"));
    ASSERT_EQ(oauth.focusWidget(), oauth.useButton());
    QTest::keyClick(oauth.useButton(), Qt::Key_Return);
    ASSERT_EQ(program->accounts().count(), 1);
    program->signInWindow().close();

    AddressWindow& password = searchFor(QStringLiteral("alice@gmail.com"));
    QTest::keyClicks(password.passwordBox(), QStringLiteral("app-password"));
    QTest::keyClick(password.passwordBox(), Qt::Key_Return);
    ASSERT_EQ(program->accounts().count(), 2);
    EXPECT_EQ(AccountKey::password(lastAccount().key), QStringLiteral("app-password"));
    EXPECT_FALSE(password.isVisible());
    // The keyboard is at the new account: Enter opens its window.
    QWidget* list = window().accountPage()->list();
    ASSERT_EQ(window().focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(program->mending().accountWindow().isVisible());
    EXPECT_EQ(program->mending().accountWindow().account().username,
              QStringLiteral("alice@gmail.com"));
}

// A server outside the address's domain, named by the domain's DNS record, is added only once
// the user says Yes to it by name.
TEST_F(AddressWindowTest, AServerOutsideTheDomainIsAddedOnlyWithTheUsersYes) {
    ASSERT_NO_FATAL_FAILURE(searchInTheFinderWorld());
    start();
    AddressWindow& shown = searchFor(QStringLiteral("pat@elsewhere.test"), QStringLiteral("pw"));
    EXPECT_TRUE(shown.noteLabel()->text().contains(QStringLiteral("outside it, pop.srvhost.test")));
    dialogs.answers = {false};
    shown.useButton()->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions.first().startsWith(QStringLiteral(
        "Use pop.srvhost.test, A Server Outside elsewhere.test, For This Account?")));
    EXPECT_EQ(program->accounts().count(), 0);
    EXPECT_TRUE(shown.isVisible());
    shown.useButton()->click(); // Yes
    ASSERT_EQ(program->accounts().count(), 1);
    EXPECT_EQ(lastAccount().server, QStringLiteral("pop.srvhost.test"));
}

// The account's window asks the same before it takes a server outside the domain.
TEST_F(AddressWindowTest, TheAccountsWindowTakesAServerOutsideTheDomainOnlyWithTheUsersYes) {
    ASSERT_NO_FATAL_FAILURE(searchInTheFinderWorld());
    accounts.append({QStringLiteral("Pat"), QStringLiteral("pat@elsewhere.test"),
                     QStringLiteral("127.0.0.1"), QStringLiteral("1"),
                     AccountKey::make(1, QStringLiteral("pw")), false});
    start();
    program->mending().openForAccount(1);
    AccountWindow& shown = program->mending().accountWindow();
    shown.findServerButton()->click();
    ASSERT_NE(shown.finder(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !shown.finder()->running(); }, 10000));
    ASSERT_TRUE(shown.useProposalButton()->isEnabled()) << shown.proposalText().toStdString();
    dialogs.answers = {false};
    shown.useProposalButton()->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions.first().startsWith(QStringLiteral(
        "Use pop.srvhost.test, A Server Outside elsewhere.test, For This Account?")));
    EXPECT_EQ(program->accounts().at(1).server, QStringLiteral("127.0.0.1"));
    shown.useProposalButton()->click(); // Yes
    EXPECT_EQ(program->accounts().at(1).server, QStringLiteral("pop.srvhost.test"));
    EXPECT_EQ(program->accounts().at(1).port, QStringLiteral("995"));
}

// What is no address is said in the window; nothing is proposed.
TEST_F(AddressWindowTest, WhatIsNoAddressIsSaid) {
    start();
    AddressWindow& shown = searchFor(QStringLiteral("not an address"));
    EXPECT_EQ(shown.searchLog()->toPlainText(),
              QStringLiteral("This is not an e-mail address (name@domain)"));
    EXPECT_FALSE(shown.useButton()->isEnabled());
}

// A server found by trying its name, whose certificate this computer does not trust: proposed
// only, and accepting it shows the certificate for review before it is trusted.
TEST_F(AddressWindowTest, AnUntrustedServerIsReviewedBeforeItIsTrusted) {
    ASSERT_NO_FATAL_FAILURE(searchInTheFinderWorld());
    start();
    AddressWindow& shown = searchFor(QStringLiteral("hal@selfsigned.test"), QStringLiteral("pw"));
    EXPECT_TRUE(shown.noteLabel()->text().contains(QStringLiteral("found by trying its name")));
    EXPECT_TRUE(shown.noteLabel()->text().contains(QStringLiteral("not trusted")));
    EXPECT_TRUE(shown.searchLog()->toPlainText().contains(
        QStringLiteral("A POP3 server answers at pop.selfsigned.test, port 995")));
    shown.useButton()->click();
    ASSERT_EQ(program->accounts().count(), 1);
    EXPECT_EQ(lastAccount().server, QStringLiteral("pop.selfsigned.test"));
    // The review was asked (and answered Yes): the certificate is the one trusted.
    ASSERT_EQ(dialogs.details.size(), 1);
    EXPECT_TRUE(dialogs.details.first().contains(QStringLiteral("SHA-256:")))
        << dialogs.details.first().toStdString();
    EXPECT_FALSE(
        program->core()
            .connections()
            .pinnedCertificate(QStringLiteral("pop.selfsigned.test"), QStringLiteral("995"))
            .isEmpty());
}

// An account whose server does not answer on its port: its row leads to its window, where the
// server of its address's domain is looked up at once and offered beside the boxes; the proposal
// taken by keyboard brings its server, port and security, and the next check lists the mail.
TEST_F(AddressWindowTest, AServerThatDoesNotAnswerIsMendedFromItsDomainsProposal) {
    ASSERT_NO_FATAL_FAILURE(searchInTheFinderWorld());
    test::FinderWorld& world = test::FinderWorld::shared();
    const QString login = QStringLiteral("jo@guess.test");
    world.dovecot->addUser(login, QStringLiteral("pw"));
    world.dovecot->deliver(login, "From: a@example.org\r\nSubject: Found\r\n\r\nbody\r\n");
    record.serverTimeout = 5000LL * 10000;
    realNetwork = std::make_unique<ClientSocket>(finder.tls);
    network = realNetwork.get();
    networkClock = &clock;
    const int nothingThere = test::freePort();
    accounts.append({QStringLiteral("Jo"), login, QStringLiteral("127.0.0.1"),
                     QString::number(nothingThere), AccountKey::make(1, QStringLiteral("pw")),
                     false});
    start();
    window().resize(MainWindow::kMinimumSize);
    const auto checkToTheEnd = [this] {
        return test::waitUntil([this] { return program->checker().phase() == RunPhase::Idle; },
                               30000);
    };
    program->checker().checkMailButton();
    ASSERT_TRUE(checkToTheEnd());
    ASSERT_EQ(program->mail().count(), 1);
    ASSERT_EQ(program->mail().at(1).remedy(), Remedy::CheckServer);

    window().selectTab(Page::Mail);
    auto* mailView = find<QTreeView>("ListView1");
    mailView->setFocus();
    mailView->setCurrentIndex(mailView->model()->index(0, 0));
    QTest::keyClick(mailView, Qt::Key_Return);
    AccountWindow& shown = program->mending().accountWindow();
    ASSERT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.focusWidget(), shown.serverBox());
    ASSERT_NE(shown.finder(), nullptr);
    EXPECT_TRUE(shown.proposalText().startsWith(QStringLiteral("Looking for the server of "
                                                               "guess.test")))
        << shown.proposalText().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !shown.finder()->running(); }, 10000));
    EXPECT_TRUE(shown.proposalText().contains(QStringLiteral("mail.guess.test, port 995, TLS")))
        << shown.proposalText().toStdString();
    ASSERT_TRUE(shown.useProposalButton()->isEnabled());
    // From the server box to the proposal's button by Tab, as the user goes.
    int tabs = 0;
    while (shown.focusWidget() != shown.useProposalButton() && tabs < 8) {
        QTest::keyClick(shown.focusWidget(), Qt::Key_Tab);
        ++tabs;
    }
    ASSERT_EQ(shown.focusWidget(), shown.useProposalButton());
    EXPECT_LE(tabs, 4);
    QTest::keyClick(shown.useProposalButton(), Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    const AccountRow& changed = program->accounts().at(1);
    EXPECT_EQ(changed.server, QStringLiteral("mail.guess.test"));
    EXPECT_EQ(changed.port, QStringLiteral("995"));
    const AccountId mended{login, changed.server, changed.port};
    EXPECT_EQ(program->core().connections().security(mended), Security::Tls);
    EXPECT_EQ(shown.account(), mended);

    ASSERT_EQ(shown.focusWidget(), shown.checkButton());
    QTest::keyClick(shown.checkButton(), Qt::Key_Return);
    ASSERT_TRUE(checkToTheEnd());
    ASSERT_EQ(program->mail().count(), 1);
    EXPECT_EQ(program->mail().at(1).subject(), QStringLiteral("Found"));
}

} // namespace
} // namespace mervantic
