#pragma once

#include "finder/Finding.h"
#include "store/AccountId.h"
#include "store/ConnectionSettings.h"
#include "store/OfferedCertificates.h"

#include <QString>

#include <functional>
#include <optional>

namespace mervantic {

class AccountEditor;
class AccountList;
class Dialogs;

// What the user chooses for an account's connection, in its window, on its failed row and in its
// sign-in: kept in the connection settings here and nowhere else. A choice that weakens the
// account's protection (no encryption, a trusted certificate forgotten) is kept only after a
// Yes to a question that says what it costs; a server found for the account is taken only as
// the finder's confirmation allows, and its certificate is offered for review, never trusted.
class AccountChoices {
public:
    AccountChoices(AccountEditor& editor, const AccountList& accounts,
                   ConnectionSettings& connections, OfferedCertificates& offered, Dialogs& dialogs);

    // What a security means to the user.
    static QString meaningOf(Security security);

    // The account's security; no encryption only after a Yes. `kept` is told once it is kept.
    void chooseSecurity(const AccountId& account, Security security,
                        std::function<void()> kept = {});
    // No encryption again for an account whose first encryption met a certificate this
    // computer does not trust, after a Yes.
    void goUnencrypted(const AccountId& account, std::function<void()> kept = {});
    // TLS from the first byte for an account whose server stayed silent on its port, after a
    // Yes; `silence` is what the check said of it.
    void useTlsFromStart(const AccountId& account, const QString& displayName,
                         const QString& silence, std::function<void()> kept = {});
    // The certificate trusted for the account's server and port is forgotten, after a Yes.
    void forgetCertificate(const AccountId& account, std::function<void()> forgotten = {});

    void setHandChecksOnly(const AccountId& account, bool on);
    void setReadEveryMessage(const AccountId& account, bool on);
    void setReadMailIn(const AccountId& account, const ReadMailIn& where);
    void setNewMailSound(const AccountId& account, const QString& sound);
    void setSignIn(const AccountId& account, const SignIn& signIn);

    // The account of a row (from 1) after it was moved to another server.
    struct Moved {
        AccountId account;
        // Whether its server, port or user name changed.
        bool changed = false;
    };
    // The row's account goes to this server and port, as typed, read with `protocol`. Nothing
    // when the editor refused them (it said why).
    std::optional<Moved> moveToServer(int row, const QString& server, const QString& port,
                                      Protocol protocol = Protocol::Pop3);
    // The row's account takes a server found for it: its server, port, user name, security and
    // sign-in, and its certificate offered for review. Nothing when the user declined a server
    // outside the address's domain, or the editor refused it.
    std::optional<Moved> takeProposal(int row, const Finding& proposal);

private:
    std::optional<Moved> move(int row, const QString& server, const QString& port,
                              const QString& username);

    AccountEditor& m_editor;
    const AccountList& m_accounts;
    ConnectionSettings& m_connections;
    OfferedCertificates& m_offered;
    Dialogs& m_dialogs;
};

} // namespace mervantic
