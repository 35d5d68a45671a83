#pragma once

#include "finder/AccountFinder.h"
#include "mail/AccountFailure.h"
#include "mail/FailureRemedy.h"
#include "store/ConnectionSettings.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace mervantic {

class AccountChoices;
class OfferedCertificates;
class AccountEditor;
class AccountListModel;
class Dialogs;
class KeptSecrets;
class LoginDelays;

// An account's own window: what it has beyond the account page's boxes, and the way to mend
// what went wrong with it. Its last failure in full; its server and port, with the search's
// proposal for its address's domain beside; its security, with what each choice means;
// the certificate its server last presented (to trust it) or the one trusted (to forget it);
// how it signs in, and whether the keyring holds it; a new password; the time its server asks
// between log-ons. It scrolls rather than hides, so every control is there at any size, and
// nothing waits for it.
class AccountWindow final : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        AccountListModel& accounts;
        AccountEditor& editor;
        // Read here; every change goes through the choices.
        const ConnectionSettings& connections;
        const OfferedCertificates& offered;
        AccountChoices& choices;
        KeptSecrets& secrets;
        const LoginDelays& loginDelays;
        Dialogs& dialogs;
        // How the search for the server of the account's domain reaches servers.
        AccountFinder::Setup finder = {};
    };
    explicit AccountWindow(Parts parts, QWidget* parent = nullptr);

    // Shows the account (a row of the account list, from 1), with the control that mends
    // `failure` focused.
    // `checked`: the last check read the account to its end (its mail, or "(no mail)", is
    // listed); with no failure and not checked, it was not checked at all.
    void showFor(int row, const std::optional<AccountFailure>& failure, bool checked);
    const AccountId& account() const { return m_account; }
    // What the latest check said of the account: its failure, or nothing.
    void setLastFailure(const std::optional<AccountFailure>& failure, bool checked);
    // How the account signs in, and what the keyring holds of it (asked anew: after a sign-in).
    void showSignIn();

    QComboBox* protocolBox() const { return m_protocol; }
    QLineEdit* serverBox() const { return m_server; }
    QLineEdit* portBox() const { return m_port; }
    QPushButton* useServerButton() const { return m_useServer; }
    QPushButton* findServerButton() const { return m_findServer; }
    QPushButton* useProposalButton() const { return m_useProposal; }
    QString proposalText() const;
    // The search for the server of the account's domain, while it runs or after.
    const AccountFinder* finder() const { return m_finder.get(); }
    QComboBox* securityBox() const { return m_security; }
    QPushButton* useSecurityButton() const { return m_useSecurity; }
    QPushButton* unencryptedButton() const { return m_unencrypted; }
    QPushButton* trustButton() const { return m_trust; }
    QPushButton* forgetButton() const { return m_forget; }
    QLineEdit* passwordBox() const { return m_password; }
    QPushButton* passwordButton() const { return m_changePassword; }
    QPushButton* signInButton() const { return m_signIn; }
    QPushButton* checkButton() const { return m_check; }
    QCheckBox* handChecksOnlyBox() const { return m_handOnly; }
    QCheckBox* readEveryMessageBox() const { return m_readEvery; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Where the account's mail is read (Enter on its mail rows), and the page or command.
    QComboBox* readMailBox() const { return m_readIn; }
    QLineEdit* readMailTargetBox() const { return m_readTarget; }
    // The account's own new-mail sound (a file; empty: the program's).
    QLineEdit* soundBox() const { return m_sound; }
    QString failureText() const;
    QString certificateText() const;
    QString signInText() const;
    QString loginDelayText() const;

Q_SIGNALS:
    // "Sign-In...": the account's sign-in window, for the row (from 1).
    void signInWanted(int row);
    // "Check Mail Now".
    void checkWanted();

private:
    QPushButton* button(const char* name, const QString& text);
    // The account's row now (moves and deletions change it); 0 when it is gone.
    int currentRow() const;
    // All but the sign-in, which asks the keyring: shown again after every change and check.
    void refresh();
    // The protocol box moved: a port that is the other protocol's usual one becomes this one's.
    void followProtocol();
    void showSecurityMeaning();
    void useSecurity();
    void goUnencrypted();
    void trust();
    void forgetTrust();
    void changePassword();
    void focusFor(Remedy remedy);
    // The server and port boxes become the account's; `proposal`, when given, brings its
    // security, user name and sign-in too.
    void useServer(const std::optional<Finding>& proposal = std::nullopt);
    // Looks for the server of the account's domain (its user name's, else its display name's).
    void findServer();
    void showProposal(const std::optional<Finding>& best);
    void clearProposal();
    void sayProposal(const QString& text);
    QString addressToSearch() const;

    Parts m_parts;
    AccountId m_account;
    std::optional<AccountFailure> m_failure;
    bool m_checked = false;
    // The server or port was changed since the last check of the account.
    bool m_serverChanged = false;
    QLabel* m_title;
    QLabel* m_failureText;
    QComboBox* m_protocol;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QPushButton* m_useServer;
    QLabel* m_proposalText;
    QPushButton* m_findServer;
    QPushButton* m_useProposal;
    std::unique_ptr<AccountFinder> m_finder;
    std::optional<Finding> m_proposal;
    QComboBox* m_security;
    QLabel* m_securityMeaning;
    QPushButton* m_useSecurity;
    QPushButton* m_unencrypted;
    QLabel* m_certificate;
    QPushButton* m_trust;
    QPushButton* m_forget;
    QLabel* m_signInText;
    QLineEdit* m_password;
    QPushButton* m_changePassword;
    QPushButton* m_signIn;
    QLabel* m_loginDelay;
    QCheckBox* m_handOnly;
    QCheckBox* m_readEvery = nullptr;
    QComboBox* m_readIn;
    QLineEdit* m_readTarget;
    QLineEdit* m_sound;
    QPushButton* m_check;
    QPushButton* m_close;
    QScrollArea* m_scroll = nullptr;
    // Sized to its controls once, when first shown; the user's size after that.
    bool m_sized = false;
    // Counts the keyring questions, so that a late answer about another account is dropped.
    quint64 m_asked = 0;
};

} // namespace mervantic
