/*
 * Ties a failed mail row's gestures and menu, and the account list, to the mail checker and the
 * account window. mendRow picks the action from the row's remedy: it checks again, asks about the
 * certificate, offers TLS from the start or opens sign-in, and for any other remedy it opens the
 * account window. A mail row maps to an account row through its item's mailbox, and 0 stands for
 * an account that is no longer listed. popUpMenu stores its row in m_menuRow so that the menu's
 * actions later act on it. When a run ends, a visible account window is told the failure and
 * whether the account was checked to the end.
 */
#include "app/AccountMending.h"

#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "check/MailChecker.h"
#include "mail/MailList.h"
#include "session/AccountChoices.h"
#include "session/AccountEditor.h"
#include "store/AccountListModel.h"

#include <QAction>
#include <QMenu>

namespace mervantic {

// m_accountWindow is built from m_parts after the move, which works only because m_parts is
// declared first and so is initialised first.
AccountMending::AccountMending(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_accountWindow(std::make_unique<AccountWindow>(m_parts.accountWindow)) {
    connect(&m_parts.window, &MainWindow::mailRowActivated, this, &AccountMending::mendRow);
    connect(&m_parts.window, &MainWindow::failedRowMenuWanted, this, &AccountMending::popUpMenu);
    connect(&m_parts.window, &MainWindow::accountWindowWanted, this,
            &AccountMending::openForAccount);
    // These act on the row popUpMenu stored; mendRow and openForMailRow check that row's bounds
    // again, so a list that shrank meanwhile makes them do nothing.
    connect(m_parts.menus.mend, &QAction::triggered, this, [this] { mendRow(m_menuRow); });
    connect(m_parts.menus.accountSettings, &QAction::triggered, this,
            [this] { openForMailRow(m_menuRow); });
    connect(m_parts.menus.checkAgain, &QAction::triggered, &m_parts.checker,
            &MailChecker::checkMailButton);
    connect(m_accountWindow.get(), &AccountWindow::signInWanted, this,
            [this](int row) { m_parts.openSignIn(row); });
    // The account just mended is checked at once, not behind the others.
    connect(m_accountWindow.get(), &AccountWindow::checkWanted, this,
            [this] { m_parts.checker.checkAccount(m_accountWindow->account()); });
    // The window open during a check shows what the check found of its account.
    connect(&m_parts.checker.runs(), &RunTracker::ended, this, [this] {
        // Only a visible window is refreshed; checkedToTheEnd gives false if rowOf yields a row
        // outside the account list.
        if (m_accountWindow->isVisible())
            m_accountWindow->setLastFailure(
                failureOf(m_accountWindow->account()),
                checkedToTheEnd(
                    m_parts.accountWindow.accounts.list().rowOf(m_accountWindow->account())));
    });
}

AccountMending::~AccountMending() = default;

// CheckAgain breaks out to the last return, as would any value the switch does not name, so
// "&Check Mail Again" is the fallback; each & marks the menu mnemonic.
QString AccountMending::mendText(Remedy remedy) {
    switch (remedy) {
    case Remedy::CheckAgain:
        break;
    case Remedy::TrustCertificate:
        return QStringLiteral("&Review The Certificate...");
    case Remedy::TrustOrGoUnencrypted:
        return QStringLiteral("&Trust The Certificate Or Check Unencrypted...");
    case Remedy::AskAdministrator:
        return QStringLiteral("&Show The Certificate...");
    case Remedy::UseTls:
        return QStringLiteral("Use &TLS From The Start...");
    case Remedy::CheckServer:
        return QStringLiteral("Check The &Server And Port...");
    case Remedy::ChooseSecurity:
        return QStringLiteral("Choose The &Security...");
    case Remedy::SignIn:
        return QStringLiteral("Sign &In...");
    case Remedy::ChangePassword:
        return QStringLiteral("Enter The &Password Again...");
    case Remedy::MendAccount:
        return QStringLiteral("&Mend The Account...");
    }
    return QStringLiteral("&Check Mail Again");
}

// A mail row outside 1..count gives 0 without reading the list; otherwise the result is whatever
// rowOf gives for the item's mailbox.
int AccountMending::accountRowOf(int mailRow) const {
    if (mailRow < 1 || mailRow > m_parts.mail.count())
        return 0;
    const MailItem& item = m_parts.mail.at(mailRow);
    return m_parts.accountWindow.accounts.list().rowOf(item.mailbox());
}

void AccountMending::mendRow(int mailRow) {
    const int accountRow = accountRowOf(mailRow);
    // Only a failure row whose account is still listed acts; a row of a checked account does
    // nothing.
    if (accountRow == 0 || !m_parts.mail.at(mailRow).isFailure())
        return;
    const MailItem& item = m_parts.mail.at(mailRow);
    switch (item.remedy()) {
    case Remedy::CheckAgain:
        m_parts.checker.checkMailButton();
        return;
    case Remedy::TrustCertificate: {
        // The certificate's question, and the check that shows the mail once it is trusted.
        const AccountRow& account = m_parts.accountWindow.accounts.list().at(accountRow);
        // Server and port are captured by value for the callback, which starts a check only when
        // that server and port now have a pinned certificate and nothing is still offered for
        // them.
        m_parts.accountWindow.editor.trustCertificate(
            accountRow, [this, server = account.server, port = account.port] {
                if (!m_parts.connections.pinnedCertificate(server, port).isEmpty() &&
                    m_parts.accountWindow.offered.offered(server, port).isEmpty())
                    m_parts.checker.checkMailButton();
            });
        return;
    }
    case Remedy::UseTls:
        offerTls(accountRow, mailRow);
        return;
    case Remedy::SignIn:
        m_parts.openSignIn(accountRow);
        return;
    case Remedy::TrustOrGoUnencrypted:
    case Remedy::AskAdministrator:
    case Remedy::CheckServer:
    case Remedy::ChooseSecurity:
    case Remedy::ChangePassword:
    case Remedy::MendAccount:
        break;
    }
    // The remaining remedies all open the account window, given this row's failure.
    openForMailRow(mailRow);
}

// Called only from mendRow after the row was found to be a failure, so failure() is not null here;
// the callback checks again at once only the account whose id it captured by value.
void AccountMending::offerTls(int accountRow, int mailRow) {
    const AccountRow& account = m_parts.accountWindow.accounts.list().at(accountRow);
    m_parts.accountWindow.choices.useTlsFromStart(
        account.id(), account.displayName, m_parts.mail.at(mailRow).failure()->words(),
        [this, address = account.id()] { m_parts.checker.checkAgainNow(address); });
}

void AccountMending::openForMailRow(int mailRow) {
    const int accountRow = accountRowOf(mailRow);
    if (accountRow == 0)
        return;
    const MailItem& item = m_parts.mail.at(mailRow);
    // A row that is not a failure opens the window with no failure; a failure row's failure is
    // copied into the optional.
    std::optional<AccountFailure> failure;
    if (const AccountFailure* failed = item.failure())
        failure = *failed;
    m_accountWindow->showFor(accountRow, failure, checkedToTheEnd(accountRow));
}

// The first failure row for the account, in list order, wins; nullopt when the list shows none.
std::optional<AccountFailure> AccountMending::failureOf(const AccountId& account) const {
    for (int row = 1; row <= m_parts.mail.count(); ++row) {
        const MailItem& item = m_parts.mail.at(row);
        if (item.failure() && item.mailbox() == account)
            return *item.failure();
    }
    return std::nullopt;
}

void AccountMending::openForAccount(int accountRow) {
    if (accountRow < 1 || accountRow > m_parts.accountWindow.accounts.list().count())
        return;
    const AccountRow& account = m_parts.accountWindow.accounts.list().at(accountRow);
    m_accountWindow->showFor(accountRow, failureOf(account.id()), checkedToTheEnd(accountRow));
}

// True as soon as any row listed under the account's display name and id is not a failure (its
// mail or "(no mail)"); an account with only failure rows, or no rows, gives false.
bool AccountMending::checkedToTheEnd(int accountRow) const {
    const AccountList& accounts = m_parts.accountWindow.accounts.list();
    if (accountRow < 1 || accountRow > accounts.count())
        return false;
    const AccountRow& account = accounts.at(accountRow);
    for (const MailItem& item : m_parts.mail.rowsOfAccount(account.displayName, account.id())) {
        if (!item.isFailure())
            return true;
    }
    return false;
}

void AccountMending::popUpMenu(int mailRow, const QPoint& at) {
    if (mailRow < 1 || mailRow > m_parts.mail.count())
        return;
    // Stored before the menu opens so that its mend and settings actions use this row; the mend
    // item's words follow the row's remedy.
    m_menuRow = mailRow;
    m_parts.menus.mend->setText(mendText(m_parts.mail.at(mailRow).remedy()));
    m_parts.menus.failedRow->popup(at);
}

} // namespace mervantic
