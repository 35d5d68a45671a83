/*
 * Builds the AccountFailure values an IMAP conversation reports, each pairing a kind of failure
 * and a remedy with the sentence the user reads. A refused command gets a lead sentence and a
 * remedy, both chosen by the command it was refused at; these go, with the server's own words and
 * any hint, to AccountFailure::refused. The other builders set kind, remedy and message directly,
 * passing the bare reason again as a further value where there is one. serverWords trims what a
 * server said so that an empty reason still reads as something.
 */
#include "imap/ImapFailures.h"

namespace mervantic::imap {

namespace {

QString refusedLead(RefusedAt at) {
    switch (at) {
    case RefusedAt::Greeting:
        return QStringLiteral("The server refused the connection: ");
    case RefusedAt::Capability:
        return QStringLiteral("The server refused to list what it can do: ");
    case RefusedAt::StartTls:
        return QStringLiteral("The server refused STARTTLS (no password was sent): ");
    case RefusedAt::LogOn:
        return QStringLiteral("Wrong user name or password: ");
    case RefusedAt::Select:
        return QStringLiteral("The server refused to open the inbox: ");
    case RefusedAt::Search:
        return QStringLiteral("The server refused to list the unread messages: ");
    case RefusedAt::Fetch:
        return QStringLiteral("The server refused to send the messages' headers: ");
    case RefusedAt::Store:
        return QStringLiteral("The server refused to mark a message deleted: ");
    case RefusedAt::Expunge:
        return QStringLiteral("The server refused to remove the messages marked deleted: ");
    case RefusedAt::Idle:
        return QStringLiteral("The server refused to wait for new mail (IDLE): ");
    }
    // Reached only for a value outside the enumerators, since each enumerator returns above; the
    // lead is then empty.
    return {};
}

// Only a refused log-on points the user at the password, and only a refused STARTTLS at the choice
// of security; every other refusal is something to check again.
Remedy remedyOf(RefusedAt at) {
    switch (at) {
    case RefusedAt::LogOn:
        return Remedy::ChangePassword;
    case RefusedAt::StartTls:
        return Remedy::ChooseSecurity;
    default:
        return Remedy::CheckAgain;
    }
}

} // namespace

AccountFailure refused(RefusedAt at, const QString& serverWords, const QString& hint) {
    return AccountFailure::refused(refusedLead(at), remedyOf(at), serverWords, hint);
}

AccountFailure notUnderstood(const QString& why) {
    return AccountFailure{AccountFailure::Kind::NotUnderstood, Remedy::CheckAgain,
                          QStringLiteral("The server's IMAP could not be read: ") + why, why};
}

AccountFailure notImap(const QString& what) {
    return AccountFailure{AccountFailure::Kind::NotUnderstood, Remedy::CheckAgain,
                          QStringLiteral("The server does not speak IMAP: ") + what, what};
}

AccountFailure closedByServer(const QString& serverWords) {
    return AccountFailure{AccountFailure::Kind::ClosedByServer, Remedy::CheckAgain,
                          QStringLiteral("The server ended the session: ") + serverWords,
                          serverWords};
}

AccountFailure logOnImpossible() {
    return AccountFailure{
        AccountFailure::Kind::LogOnImpossible, Remedy::ChooseSecurity,
        QStringLiteral("The server takes no password on this connection (LOGINDISABLED): choose "
                       "TLS or STARTTLS for the account")};
}

// For example "  Too many logins \r\n" gives "Too many logins", while "  \r\n" trims to nothing
// and gives "(no reason given)".
QString serverWords(const QString& text) {
    const QString words = text.trimmed();
    return words.isEmpty() ? QStringLiteral("(no reason given)") : words;
}

} // namespace mervantic::imap
