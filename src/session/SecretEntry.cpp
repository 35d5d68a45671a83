/*
 * Handles Enter in the run-password box and the shared-secret box. Each method trims the typed
 * text, refuses characters the data files cannot keep, and asks through Dialogs before storing
 * into Settings. It returns what the box should hold next: the typed text keeps the box for
 * correction, and an empty string clears it.
 */
#include "session/SecretEntry.h"

#include "session/Dialogs.h"
#include "session/StorableText.h"
#include "store/Settings.h"

namespace mervantic {

SecretEntry::SecretEntry(Settings& settings, Dialogs& dialogs)
    : m_settings(settings)
    , m_dialogs(dialogs) {}

QString SecretEntry::runPasswordEntered(const QString& typed) {
    const QString entry = typed.trimmed();
    // The trimmed text is checked, but on a refusal the untrimmed text goes back, so the box stays
    // as the user left it.
    if (const QString refusal = unstorableTextRefusal({entry}); !refusal.isEmpty()) {
        m_dialogs.message(refusal);
        return typed;
    }
    // A reference, so clearing or assigning it changes the settings themselves.
    QString& password = m_settings.runPassword;
    if (!password.isEmpty()) {
        // A set password is never replaced directly: typing it deletes it.
        if (entry != password) {
            m_dialogs.message(
                QStringLiteral("Enter Your Current Password, And Press -Enter- Key To Delete It"));
            return {};
        }
        // Deleting needs no confirmation, since typing the current password is the proof. The box
        // is cleared so that a new one is typed afresh.
        password.clear();
        m_dialogs.message(QStringLiteral(
            "Okay, Your Old Password Has Been Deleted.\nNow, You Can Enter A New Password."));
        return {};
    }
    // Reached only when no password is set. An empty entry, if confirmed, stores an empty
    // password, which leaves none set.
    if (m_dialogs.question(QStringLiteral("Confirm: Your New Password To Run Mervantic Is: \n") +
                           entry)) {
        password = entry;
        m_dialogs.message(QStringLiteral("Your New Password Has Been Stored."));
    } else {
        m_dialogs.message(QStringLiteral("Your Password Was Not Changed."));
    }
    return {};
}

QString SecretEntry::secretEntered(const QString& typed) {
    const QString entry = typed.trimmed();
    if (const QString refusal = unstorableTextRefusal({entry}); !refusal.isEmpty()) {
        m_dialogs.message(refusal);
        return typed;
    }
    // On a no, the typed text stays in the box. The run password, in contrast, clears the box on
    // every path past the refusal.
    if (!m_dialogs.question(QStringLiteral("Confirm Your Shared Secret: \n") + entry)) {
        m_dialogs.message(QStringLiteral(
            "Your Secret Was Not Changed.\nYou Can Make A Correction, Then Enter Again"));
        return typed;
    }
    // There is no check against the old secret, and a confirmed empty entry clears it.
    m_settings.options.apopSecret = entry;
    m_dialogs.message(QStringLiteral("Your New Secret Has Been Stored."));
    return {};
}

} // namespace mervantic
