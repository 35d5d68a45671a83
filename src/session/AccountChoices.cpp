/*
 * Carries out the account choices a user makes: security, sign-in and reading options, a different
 * server, and a found proposal taken over. Settings go to ConnectionSettings; a changed server,
 * port or user name goes through AccountEditor. A setting that sends mail unencrypted, or forgets
 * a trusted certificate, is stored only after a yes in a dialog, and the caller's callback runs
 * only once something was stored. Rows are counted from 1.
 */
#include "session/AccountChoices.h"

#include "session/AccountEditor.h"
#include "session/Dialogs.h"
#include "session/FoundAccount.h"
#include "store/AccountList.h"
#include "store/VisibleText.h"

#include <utility>

namespace mervantic {

AccountChoices::AccountChoices(AccountEditor& editor, const AccountList& accounts,
                               ConnectionSettings& connections, OfferedCertificates& offered,
                               Dialogs& dialogs)
    : m_editor(editor)
    , m_accounts(accounts)
    , m_connections(connections)
    , m_offered(offered)
    , m_dialogs(dialogs) {}

// The text of each security level, shown to the user when it is chosen.
QString AccountChoices::meaningOf(Security security) {
    switch (security) {
    case Security::Tls:
        return QStringLiteral("Encrypted from the first byte (usually port 995). Nothing is "
                              "sent unless the server's certificate is trusted.");
    case Security::StartTls:
        return QStringLiteral("Encrypted after the greeting (STLS, usually port 110). An "
                              "account whose server does not offer it is not checked.");
    case Security::StartTlsWhenOffered:
        return QStringLiteral("Encrypted whenever the server offers it; plain only with a "
                              "server that never did. Once seen, its absence stops the check.");
    case Security::None:
        return QStringLiteral("Never encrypted: the password and every message cross the "
                              "network as they are, readable by anyone on the way.");
    }
    // Reached only for a value outside the four levels.
    return {};
}

void AccountChoices::chooseSecurity(const AccountId& account, Security security,
                                    std::function<void()> kept) {
    // Stores the security, then tells the caller; shared by the immediate path and the dialog's
    // yes.
    const auto keep = [this, account, security, kept = std::move(kept)] {
        m_connections.setSecurity(account, security);
        if (kept)
            kept();
    };
    // Every level that encrypts is stored at once; only None needs the user's yes, and after a no
    // nothing is stored and kept never runs.
    if (security != Security::None) {
        keep();
        return;
    }
    m_dialogs.ask(
        {QStringLiteral("Check This Account Without Encryption?"), meaningOf(Security::None), true},
        [keep](bool yes) {
            if (yes)
                keep();
        });
}

void AccountChoices::goUnencrypted(const AccountId& account, std::function<void()> kept) {
    // Asks every time, even when the account was unencrypted before; a no leaves the security as
    // it was.
    m_dialogs.ask(
        {QStringLiteral("Check This Account Without Encryption, As Before?"),
         QStringLiteral("The server offers encryption, but this computer does not trust its "
                        "certificate. Trusting the certificate (once its fingerprint is "
                        "confirmed) keeps the password safe; checking without encryption sends "
                        "the password and every message readable by anyone on the way."),
         true},
        [this, account, kept = std::move(kept)](bool yes) {
            if (!yes)
                return;
            m_connections.setSecurity(account, Security::None);
            if (kept)
                kept();
        });
}

void AccountChoices::useTlsFromStart(const AccountId& account, const QString& displayName,
                                     const QString& silence, std::function<void()> kept) {
    // The server, port and silence text pass through visibleText and visibleLines before they are
    // shown in the question.
    m_dialogs.ask(
        {QStringLiteral("Check %1 With TLS From The Start?").arg(visibleText(displayName)),
         QStringLiteral("%1 has sent nothing on port %2: a server that expects TLS from the "
                        "first byte (POP3S) waits for it in silence. With TLS its certificate is "
                        "checked before anything is sent.\n\n%3")
             .arg(visibleText(account.server), visibleText(account.port), visibleLines(silence)),
         false},
        [this, account, kept = std::move(kept)](bool yes) {
            if (!yes)
                return;
            m_connections.setSecurity(account, Security::Tls);
            if (kept)
                kept();
        });
}

void AccountChoices::forgetCertificate(const AccountId& account, std::function<void()> forgotten) {
    m_dialogs.ask({QStringLiteral("Forget The Certificate You Trusted For This Server And Port?"),
                   QStringLiteral("The authorities this computer trusts decide again."), true},
                  [this, account, forgotten = std::move(forgotten)](bool yes) {
                      if (!yes)
                          return;
                      // An empty pin clears the trusted certificate, and any offered one for the
                      // same server and port is withdrawn too, so nothing is left to trust by
                      // mistake.
                      m_connections.pinCertificate(account.server, account.port, {});
                      m_offered.withdraw(account.server, account.port);
                      if (forgotten)
                          forgotten();
                  });
}

// These setters pass the choice straight to ConnectionSettings, with no dialog.
void AccountChoices::setHandChecksOnly(const AccountId& account, bool on) {
    m_connections.setHandChecksOnly(account, on);
}

void AccountChoices::setReadEveryMessage(const AccountId& account, bool on) {
    m_connections.setReadEveryMessage(account, on);
}

void AccountChoices::setReadMailIn(const AccountId& account, const ReadMailIn& where) {
    m_connections.setReadMailIn(account, where);
}

void AccountChoices::setNewMailSound(const AccountId& account, const QString& sound) {
    m_connections.setNewMailSound(account, sound);
}

void AccountChoices::setSignIn(const AccountId& account, const SignIn& signIn) {
    m_connections.setSignIn(account, signIn);
}

std::optional<AccountChoices::Moved> AccountChoices::moveToServer(int row, const QString& server,
                                                                  const QString& port,
                                                                  Protocol protocol) {
    // An out-of-range row gives nothing, and nothing is changed.
    if (row < 1 || row > m_accounts.count())
        return std::nullopt;
    std::optional<Moved> moved =
        move(row, server.trimmed(), port.trimmed(), m_accounts.at(row).username);
    // A new protocol counts as a change even when server, port and user name stayed the same.
    if (moved && m_connections.protocol(moved->account) != protocol) {
        m_connections.setProtocol(moved->account, protocol);
        moved->changed = true;
    }
    return moved;
}

std::optional<AccountChoices::Moved> AccountChoices::takeProposal(int row,
                                                                  const Finding& proposal) {
    // The user must confirm the proposal before anything is changed.
    if (row < 1 || row > m_accounts.count() || !FoundAccount::confirmed(proposal, m_dialogs))
        return std::nullopt;
    const FoundAccount found = FoundAccount::of(proposal, {});
    // A proposal without a user name keeps the one the account has.
    const QString username =
        found.entry.username.isEmpty() ? m_accounts.at(row).username : found.entry.username;
    std::optional<Moved> moved = move(row, found.entry.server, found.entry.port, username);
    if (!moved)
        return std::nullopt;
    // The account keeps its security unless the proposal brings one.
    if (found.entry.security)
        m_connections.setSecurity(moved->account, *found.entry.security);
    // A sign-in is applied only when the proposal brings an OAuth2 one; otherwise the account
    // keeps its own.
    if (found.signIn.oauth2())
        m_connections.setSignIn(moved->account, found.signIn);
    if (m_connections.protocol(moved->account) != proposal.protocol) {
        m_connections.setProtocol(moved->account, proposal.protocol);
        moved->changed = true;
    }
    // Offered, never trusted: the user reviews it with the account's "Trust This Certificate".
    if (!proposal.untrustedCertificate.isEmpty())
        m_offered.offer(moved->account.server, moved->account.port, proposal.untrustedCertificate);
    return moved;
}

// Moves a row to a new server, port and user name through the editor. Returns the account's id and
// whether anything changed, or nothing when the editor refused.
std::optional<AccountChoices::Moved>
AccountChoices::move(int row, const QString& server, const QString& port, const QString& username) {
    AccountEntry boxes = m_editor.entryOf(row);
    // The entry sent to the editor carries no password and no security.
    boxes.password.clear();
    boxes.security.reset();
    boxes.server = server;
    boxes.port = port;
    boxes.username = username;
    const AccountRow before = m_accounts.at(row);
    // Only the user name is trimmed before comparing. With server and port unchanged, " ann "
    // matches a stored "ann", so the editor is not called and changed is false.
    const bool same = before.server == boxes.server && before.port == boxes.port &&
                      before.username == boxes.username.trimmed();
    // The editor says why when it refuses (an empty box, a duplicate, a file not written).
    if (!same && !m_editor.edit(row, boxes))
        return std::nullopt;
    // The id is read after the edit, so it reflects the new server, port and user name.
    return Moved{m_accounts.at(row).id(), !same};
}

} // namespace mervantic
