/*
 * The account page's commands change the account list model and then write the account file. Add
 * and edit undo their list change when the write fails, so the list keeps showing what the file
 * holds. Every command that writes first asks refusedForThisRun, which refuses for the whole run
 * when the file is not writable. The connection settings follow each account: add clears what was
 * kept at its address and sets its security, edit moves them to the new identity, and remove drops
 * them. Trusting a certificate shows the certificate the server offered and, on a Yes, pins it and
 * withdraws the offer.
 */
#include "session/AccountEditor.h"

#include "platform/Beeper.h"
#include "platform/CertificateFacts.h"
#include "session/Dialogs.h"
#include "session/StorableText.h"
#include "store/AccountKey.h"
#include "store/AccountList.h"
#include "store/AccountListModel.h"
#include "store/VisibleText.h"

namespace mervantic {

namespace {

// Failure texts used by more than one command: add's failures, a password change, and the empty
// password box in both edit and changePassword.
const QString kAddFailed = QStringLiteral("An Error Occurred Adding Username Info To List");
const QString kPasswordFailed = QStringLiteral("An Error Occurred When Changing Password");
const QString kNoPassword = QStringLiteral("No Password Was Entered In TextBox");

// What "Add" and "Change Selected Item To The Boxes" refuse in the boxes: each empty box
// replaces the message of the one before, so the last empty one is named; then text the file
// cannot hold.
QString refusalOfBoxes(const AccountEntry& boxes, bool passwordNeeded) {
    // Each empty box overwrites the refusal, so the last one checked wins. For example, with
    // username and port both empty, only the port message is shown.
    QString refusal;
    if (boxes.username.trimmed().isEmpty())
        refusal = QStringLiteral("No Username Was Entered In TextBox");
    if (passwordNeeded && boxes.password.trimmed().isEmpty())
        refusal = kNoPassword;
    if (boxes.server.trimmed().isEmpty())
        refusal = QStringLiteral("No Server Name Was Entered In TextBox");
    if (boxes.port.trimmed().isEmpty())
        refusal = QStringLiteral("No Port No. Was Entered In TextBox");
    // Text the file cannot hold is checked only when no box is empty. The display name joins that
    // check but may itself be empty.
    if (refusal.isEmpty())
        refusal = unstorableTextRefusal(
            {boxes.displayName, boxes.username, boxes.password, boxes.server});
    return refusal;
}

} // namespace

AccountEditor::AccountEditor(AccountListModel& model, const AccountFile& file,
                             ConnectionSettings& connections, OfferedCertificates& offered,
                             Dialogs& dialogs, Beeper& beeper)
    : m_model(model)
    , m_file(file)
    , m_connections(connections)
    , m_offered(offered)
    , m_dialogs(dialogs)
    , m_beeper(beeper) {}

// A failed write is only reported here: the model has already changed and stays changed. Only add
// and edit restore the list themselves.
void AccountEditor::save(const QString& replacementName, int renamedRow) {
    const FileSave saved = m_file.save(m_model.list(), replacementName, renamedRow);
    if (!saved)
        m_dialogs.message(QStringLiteral("An Error Occurred Saving Changes To Username File\n") +
                          saved.why);
}

// Callers must stop when this returns true, since the message has already been shown.
bool AccountEditor::refusedForThisRun() {
    if (m_file.writable())
        return false;
    m_dialogs.message(QStringLiteral("Usernames Cannot Be Changed: The Username File ") +
                      m_file.path() +
                      QStringLiteral(" Could Not Be Read When Mervantic Started, So It Is Left As "
                                     "It Is"));
    return true;
}

// Box refusals come before the writable check, so empty boxes are reported even while the file is
// read-only.
bool AccountEditor::add(AccountEntry& boxes, bool passwordNeeded) {
    const QString refusal = refusalOfBoxes(boxes, passwordNeeded);
    if (!refusal.isEmpty()) {
        m_dialogs.message(refusal);
        return false;
    }
    if (refusedForThisRun())
        return false;
    // The trimmed user name, password and server are written back into the boxes. The server
    // therefore stays in its box, trimmed, for the next account, and the port box keeps its text
    // as typed.
    boxes.username = boxes.username.trimmed();
    boxes.password = boxes.password.trimmed();
    boxes.server = boxes.server.trimmed();
    const QString port = boxes.port.trimmed();

    // The duplicate check compares text exactly, after trimming.
    for (const AccountRow& row : m_model.list().rows()) {
        if (row.username == boxes.username && row.server == boxes.server && row.port == port) {
            m_dialogs.message(
                QStringLiteral("Identical Username / Server Name / Port No. Already On List"));
            return false;
        }
    }

    // The port must parse as an int, and a next account number must be available; either failure
    // gives the same generic message.
    bool isNumber = false;
    port.toInt(&isNumber);
    const QString number = nextAccountNumber(m_model.list());
    if (!isNumber || number.isEmpty()) {
        m_dialogs.message(kAddFailed);
        return false;
    }
    // The row shows the port as typed; the file holds the number.
    AccountRow row{boxes.displayName.trimmed(),
                   boxes.username,
                   boxes.server,
                   port,
                   AccountKey::make(number.toInt(), boxes.password),
                   false};
    // The list shows only what the file holds: an account the file did not take goes again.
    m_model.appendAccount(row);
    // After appendAccount the new row is the last one, so rowCount() is its index (rows count from
    // 1).
    if (const FileSave saved = m_file.append(row); !saved) {
        m_model.removeAccount(m_model.rowCount());
        m_dialogs.message(kAddFailed + QLatin1Char('\n') + saved.why);
        return false;
    }
    // Whatever was kept of an account once at this address belongs to the one that left.
    const AccountId address = row.id();
    // This runs before chooseSecurity, so that the chosen security lands on a clean entry for the
    // address.
    m_connections.removeAccount(address);
    // When the security box is empty, the default for the port applies.
    m_connections.chooseSecurity(address, boxes.security.value_or(defaultSecurity(port)));
    // The server and port boxes are left filled for the next account.
    boxes.displayName.clear();
    boxes.username.clear();
    boxes.password.clear();
    return true;
}

// Out-of-range rows give an empty entry. The password is never copied into the boxes.
AccountEntry AccountEditor::entryOf(int row) const {
    if (row < 1 || row > m_model.rowCount())
        return {};
    const AccountRow& account = m_model.list().at(row);
    return {account.displayName, account.username, QString(),
            account.server,      account.port,     m_connections.security(account.id())};
}

bool AccountEditor::edit(int row, AccountEntry& boxes) {
    if (row < 1 || row > m_model.rowCount())
        return false;
    // An empty password box keeps the password.
    QString refusal = refusalOfBoxes(boxes, false);
    // The port is checked for a number only when the boxes passed, and its refusal gets the
    // change-failed heading.
    if (refusal.isEmpty() && !portNumber(boxes.port, &refusal))
        refusal = QStringLiteral("An Error Occurred Changing The Item\n") + refusal;
    if (!refusal.isEmpty()) {
        m_dialogs.message(refusal);
        return false;
    }
    if (refusedForThisRun())
        return false;
    // The row is copied by value: it is needed both to restore the list on a failed save and to
    // move the settings from the old identity.
    const AccountRow before = m_model.list().at(row);
    AccountRow after = before;
    after.displayName = boxes.displayName.trimmed();
    after.username = boxes.username.trimmed();
    after.server = boxes.server.trimmed();
    after.port = boxes.port.trimmed();
    // The edited row is skipped, so keeping its own user name, server and port does not count as a
    // duplicate.
    for (int other = 1; other <= m_model.rowCount(); ++other) {
        const AccountRow& existing = m_model.list().at(other);
        if (other != row && existing.username == after.username &&
            existing.server == after.server && existing.port == after.port) {
            m_dialogs.message(
                QStringLiteral("Identical Username / Server Name / Port No. Already On List"));
            return false;
        }
    }
    // An empty password box keeps the password; a record whose password could not be read
    // needs one typed.
    const QString password = boxes.password.trimmed();
    const QString changeFailed = QStringLiteral("An Error Occurred Changing The Item\n");
    // The key keeps its text up to the password mark and takes the new password after it. For
    // example, a mark of 5 keeps the key's first five characters. A mark below 3 is refused.
    if (!password.isEmpty()) {
        const int mark = AccountKey::passwordMarkPosition(before.key);
        if (mark < 3) {
            m_dialogs.message(changeFailed);
            return false;
        }
        after.key = before.key.left(mark) + password;
        after.unreadable.clear();
    } else if (!AccountKey::password(before.key)) {
        m_dialogs.message(changeFailed + kNoPassword);
        return false;
    }
    // What the user typed now stands for the account, whatever its record held.
    after.damage.clear();
    // The whole list is saved, not just this row.
    m_model.replaceAccount(row, after);
    if (const FileSave saved = m_file.save(m_model.list()); !saved) {
        // The list shows only what the file holds.
        m_model.replaceAccount(row, before);
        m_dialogs.message(QStringLiteral("An Error Occurred Saving Changes To Username File\n") +
                          saved.why);
        return false;
    }
    const AccountId moved = after.id();
    // Settings move before setSecurity, so the chosen security is set on the new identity.
    m_connections.moveAccount(before.id(), moved);
    if (boxes.security)
        m_connections.setSecurity(moved, *boxes.security);
    // A password typed is the account's from now on, wherever the one before was kept.
    if (!password.isEmpty())
        m_connections.setPasswordInKeyring(moved, false);
    // The handler runs only after the file and the settings hold the new account.
    if (m_accountChanged)
        m_accountChanged(before, after);
    boxes.displayName.clear();
    boxes.username.clear();
    boxes.password.clear();
    return true;
}

// The row is checked before the writable check, so an out-of-range row returns silently.
void AccountEditor::remove(int row) {
    if (row < 1 || row > m_model.rowCount() || refusedForThisRun())
        return;
    if (!m_dialogs.question(QStringLiteral("Confirm: Delete Username .. ") +
                            m_model.list().at(row).username))
        return;
    // The row is copied before removal, because its identity is needed after the row is gone.
    const AccountRow gone = m_model.list().at(row);
    m_model.removeAccount(row);
    save();
    // The handler is told before the connection settings for the account are removed.
    if (m_accountRemoved)
        m_accountRemoved(gone.id());
    m_connections.removeAccount(gone.id());
}

// When refused, the row's place is unchanged, so `from` is returned.
int AccountEditor::move(int from, int to) {
    if (refusedForThisRun())
        return from;
    m_model.moveAccount(from, to);
    save();
    return to;
}

int AccountEditor::moveUp(int row) {
    const int count = m_model.rowCount();
    // Row 1 or an out-of-range row returns `row`; for example, moveUp(1) gives 1.
    return count >= 2 && row >= 2 && row <= count ? move(row, row - 1) : row;
}

int AccountEditor::moveDown(int row) {
    const int count = m_model.rowCount();
    return count >= 2 && row >= 1 && row < count ? move(row, row + 1) : row;
}

int AccountEditor::moveToTop(int row) {
    const int count = m_model.rowCount();
    return count >= 2 && row > 1 && row <= count ? move(row, 1) : row;
}

int AccountEditor::moveToBottom(int row) {
    const int count = m_model.rowCount();
    // For example, with 5 rows, moveToBottom(3) calls move(3, 5) and returns 5; the last row
    // returns unchanged.
    return count >= 2 && row >= 1 && row < count ? move(row, count) : row;
}

void AccountEditor::changePassword(int row, AccountEntry& boxes) {
    if (row < 1 || row > m_model.rowCount() || refusedForThisRun())
        return;
    const QString password = boxes.password.trimmed();
    if (password.isEmpty()) {
        m_dialogs.message(kPasswordFailed + QLatin1Char('\n') + kNoPassword);
        return;
    }
    // Only the password is checked for storability here; the other boxes are not read.
    if (const QString refusal = unstorableTextRefusal({password}); !refusal.isEmpty()) {
        m_dialogs.message(refusal);
        return;
    }
    const QString key = m_model.list().at(row).key;
    // The password goes after the mark, just as in edit.
    const int p = AccountKey::passwordMarkPosition(key);
    if (p < 3) {
        m_dialogs.message(kPasswordFailed + QLatin1Char('\n'));
        return;
    }
    m_model.setKey(row, key.left(p) + password);
    const AccountRow& account = m_model.list().at(row);
    // The typed password is flagged as not kept in the keyring.
    m_connections.setPasswordInKeyring(account.id(), false);
    boxes.displayName.clear();
    boxes.username.clear();
    boxes.password.clear();
    // The boxes are cleared before the save, and a failed save is only reported; the new key stays
    // in the list.
    save();
}

bool AccountEditor::rename(int row, const QString& name) {
    if (refusedForThisRun())
        return false;
    if (const QString refusal = unstorableTextRefusal({name}); !refusal.isEmpty()) {
        m_dialogs.message(refusal);
        return false;
    }
    // The name goes only to the file, through save; the list is not changed here.
    save(name, row);
    return true;
}

// An empty text passes without a beep. Any character outside '0' to '9' turns the text into "110"
// with a beep.
AccountEditor::PortCheck AccountEditor::filterPort(const QString& text) {
    if (text.isEmpty())
        return {text, false};
    const PortCheck refused{QStringLiteral("110"), true};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > u'9')
            return refused;
        if (c < u'0') {
            // A minus sign in front is let through as typed.
            if (c == u'-' && i == 0)
                return {text, false};
            return refused;
        }
    }
    // Digits that overflow an int, such as "99999999999", also give "110" with a beep.
    bool fits = false;
    text.toInt(&fits);
    return fits ? PortCheck{text, false} : refused;
}

void AccountEditor::trustCertificate(int row, std::function<void()> answered) {
    // An out-of-range row only beeps.
    if (row < 1 || row > m_model.rowCount()) {
        m_beeper.beep();
        return;
    }
    const AccountRow& account = m_model.list().at(row);
    const QString server = account.server;
    const QString port = account.port;
    // Only a certificate refused during this run is on offer, keyed by the row's server and port.
    const QByteArray offered = m_offered.offered(server, port);
    const QString where = visibleText(server) + QStringLiteral(" Port ") + visibleText(port);
    if (offered.isEmpty()) {
        m_dialogs.message(QStringLiteral("No Certificate Of ") + where +
                          QStringLiteral(" Was Refused Since Mervantic Started: Check Mail "
                                         "First, Then Trust The Certificate It Refuses"));
        return;
    }
    const CertificateFacts facts = CertificateFacts::of(offered);
    // An expired or not-yet-valid certificate is never offered for trust; its dates are shown
    // instead.
    if (!facts.validNow) {
        m_dialogs.message(QStringLiteral("The Certificate Of ") + where +
                          QStringLiteral(" Is Valid From %1 To %2 Only: Trusting It Cannot Help. "
                                         "The Server's Administrator Must Install A Current "
                                         "Certificate (Or This Computer's Clock Is Wrong)")
                              .arg(facts.validFrom, facts.validUntil));
        return;
    }
    const QByteArray pinned = m_connections.pinnedCertificate(server, port);
    // A change is flagged only when a certificate is already pinned and differs from the offered
    // one. A first trust is never shown as a change.
    const bool changed = !pinned.isEmpty() && pinned != offered;
    // The fingerprint in two lines of 16 bytes, as it is read out and compared.
    QString detail;
    if (changed)
        detail = QStringLiteral(
                     "This may be an attack: the server presented another certificate than the "
                     "one you trusted for it. Trust the new one only if the server's "
                     "administrator confirms that it was replaced.\n\nTrusted before: SHA-256\n"
                     "%1\n%2\n\nPresented now:\n")
                     .arg(sha256Fingerprint(pinned).left(48), sha256Fingerprint(pinned).mid(48));
    // Every name in a certificate is the server's to choose: each is shown as one visible line,
    // so that none can pass for the fingerprint or hide it.
    detail += QStringLiteral("Subject: %1\nIssuer: %2\nValid: %3 To %4\nSHA-256:\n%5\n%6\n\n")
                  .arg(visibleText(facts.subject), visibleText(facts.issuer), facts.validFrom,
                       facts.validUntil, facts.sha256.left(48), facts.sha256.mid(48));
    detail += QStringLiteral(
        "Compare the fingerprint with the one the server's administrator gives you. Once "
        "trusted, this certificate and no other is accepted for this server and port, and only "
        "while it is valid.");
    const QString question =
        changed ? QStringLiteral("The Certificate Of ") + where +
                      QStringLiteral(" Has Changed Since You Trusted It. Trust The New One?")
                : QStringLiteral("Trust This Certificate For ") + where + QLatin1Char('?');
    // The question is answered later through the callback. Server, port and certificate are
    // captured by value, so the Yes pins exactly what was shown. `answered` runs on Yes and on No
    // alike.
    m_dialogs.ask({question, detail, true},
                  [this, server, port, offered, answered = std::move(answered)](bool yes) {
                      if (yes) {
                          // The offer is withdrawn only after the certificate is pinned.
                          m_connections.pinCertificate(server, port, offered);
                          m_offered.withdraw(server, port);
                      }
                      if (answered)
                          answered();
                  });
}

} // namespace mervantic
