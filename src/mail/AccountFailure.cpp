/*
 * Builds every AccountFailure the program reports. Each factory picks a Kind and a Remedy, writes
 * the sentence the user reads, and keeps the outside text (the server's words, the system's
 * description, the keyring's answer) apart as serverText. Helpers in the anonymous namespace turn
 * a socket failure into words and append optional advice. refused() reads the response code at the
 * start of the server's words first, so that codes naming a cause other than the password get
 * their own kind and CheckAgain. trustCanHelp and certificateAdvice agree case by case: the
 * troubles for which trust helps are those whose advice points to the trust button.
 */
#include "mail/AccountFailure.h"

#include "platform/CertificateFacts.h"

#include <utility>

namespace mervantic {

namespace {

// What to do when the server refused an access token (expired early, or revoked with the
// sign-in): check again, and sign in again if the provider will not renew it.
QString tokenRefusedAdvice(const QString& provider) {
    // The result is never empty, so signInRefused always ends with this advice; with an empty
    // provider, %1 reads "the provider" in both places.
    return QStringLiteral("the next check asks %1 for a new token; if %1 will not give one (the "
                          "sign-in was revoked), sign in again: press Enter on the account's row "
                          "in the mail list (or "
                          "choose "
                          "the account on the Configure Usernames page and press \"Sign-In...\")")
        .arg(provider.isEmpty() ? QStringLiteral("the provider") : provider);
}

// Socket::Failure::Network, and any value the switch does not return for, falls through to the
// generic "Connection failed:" sentence with the system's description.
QString connectionWords(Socket::Failure failure, const QString& description, const QString& server,
                        int port, const QString& protocol) {
    switch (failure) {
    case Socket::Failure::Refused:
        // arg(protocol, server) fills %1 and %2 at once, and the following arg(port) fills %3: a
        // POP3 server at mail.example.org, port 110, reads "no POP3 server answers at
        // mail.example.org, port 110".
        return QStringLiteral("Connection refused: no %1 server answers at %2, port %3")
            .arg(protocol, server)
            .arg(port);
    case Socket::Failure::HostNotFound:
        // Only a name server's "no such name" says the host does not exist.
        if (description.isEmpty())
            return QStringLiteral("No such host: %1").arg(server);
        return QStringLiteral("The name %1 could not be looked up: %2").arg(server, description);
    case Socket::Failure::Unreachable:
        return QStringLiteral("Network unreachable: %1 cannot be reached from this computer (%2)")
            .arg(server, description);
    case Socket::Failure::TimedOut:
        return QStringLiteral("No answer from %1, port %2: the connection timed out")
            .arg(server)
            .arg(port);
    case Socket::Failure::Reset:
        return QStringLiteral("The server reset the connection");
    case Socket::Failure::Tls:
        return QStringLiteral("Secure connection failed: ") + description;
    case Socket::Failure::Network:
        break;
    }
    return QStringLiteral("Connection failed: ") + description;
}

// Takes words by value so that it can append in place; an empty hint leaves the words as they
// were, with no dangling " - ".
QString withHint(QString words, const QString& hint) {
    if (!hint.isEmpty())
        words += QStringLiteral(" - ") + hint;
    return words;
}

} // namespace

AccountFailure::AccountFailure(Kind kind, Remedy remedy, QString words, QString serverText)
    : m_kind(kind)
    , m_remedy(remedy)
    , m_words(std::move(words))
    , m_serverText(std::move(serverText)) {}

AccountFailure AccountFailure::remembered(const QString& words, Remedy remedy) {
    // serverText stays empty, since only the words and remedy were kept from the last run.
    return {Kind::Remembered, remedy, words};
}

AccountFailure AccountFailure::ofConnection(Socket::Failure failure, const QString& description,
                                            const QString& server, int port,
                                            const QString& protocol, Remedy remedy,
                                            const QString& advice) {
    // Only a TLS failure is SecureConnection; every other socket failure, Network included, is
    // Connection. The system's description is kept as serverText whichever sentence was chosen.
    const Kind kind = failure == Socket::Failure::Tls ? Kind::SecureConnection : Kind::Connection;
    return {kind, remedy,
            withHint(connectionWords(failure, description, server, port, protocol), advice),
            description};
}

AccountFailure AccountFailure::connectTimedOut(const QString& server, int seconds,
                                               bool handshaking) {
    // The two time-outs share Kind::TimedOut and CheckAgain and differ only in words: a handshake
    // that stalled is named as a secure-connection failure.
    if (handshaking)
        return {Kind::TimedOut, Remedy::CheckAgain,
                QStringLiteral("Secure connection failed: the TLS handshake with %1 did not end "
                               "within %2 seconds")
                    .arg(server)
                    .arg(seconds)};
    return {Kind::TimedOut, Remedy::CheckAgain,
            QStringLiteral("No answer from %1 within %2 seconds").arg(server).arg(seconds)};
}

AccountFailure AccountFailure::noAnswer(int seconds) {
    return {Kind::TimedOut, Remedy::CheckAgain,
            QStringLiteral("No answer from the server within %1 seconds").arg(seconds)};
}

AccountFailure AccountFailure::noGreeting(int seconds, int port) {
    // Reuses noAnswer's sentence as its lead, so the words begin "No answer from the server within
    // N seconds: it sent no greeting at all", and the remedy becomes UseTls instead of CheckAgain.
    return {Kind::NoGreeting, Remedy::UseTls,
            noAnswer(seconds).words() +
                QStringLiteral(": it sent no greeting at all; port %1 may expect TLS from the "
                               "start (choose TLS as the account's security)")
                    .arg(port)};
}

AccountFailure AccountFailure::replyTooSlow(int seconds, qint64 leastBytes) {
    return {Kind::ReplyTooSlow, Remedy::CheckAgain,
            QStringLiteral("The server sent a message too slowly: less than %1 bytes in %2 seconds")
                .arg(leastBytes)
                .arg(seconds)};
}

AccountFailure AccountFailure::replyTooLong(qint64 longestBytes) {
    return {Kind::ReplyTooLong, Remedy::CheckAgain,
            QStringLiteral("The server's reply to a message went on past %1 MB without its end")
                .arg(longestBytes / (1024 * 1024))};
}

AccountFailure AccountFailure::lineTooSlow(int seconds) {
    return {Kind::ReplyTooSlow, Remedy::CheckAgain,
            QStringLiteral("The server's reply did not end within %1 seconds").arg(seconds)};
}

AccountFailure AccountFailure::closedByServer() {
    return {Kind::ClosedByServer, Remedy::CheckAgain,
            QStringLiteral("The server closed the connection")};
}

// Only the account's security can let it log on.
AccountFailure AccountFailure::startTlsNotOffered() {
    return {Kind::StartTlsMissing, Remedy::ChooseSecurity,
            QStringLiteral("The account's security is STARTTLS, and the server does not offer it: "
                           "no password was sent")};
}

AccountFailure AccountFailure::tokenNeedsEncryption() {
    return {Kind::StartTlsMissing, Remedy::ChooseSecurity,
            QStringLiteral("This account signs in with OAuth2, whose token is never sent over an "
                           "unencrypted connection, and this one is not encrypted: nothing was "
                           "sent. Choose TLS or STARTTLS for the account")};
}

AccountFailure AccountFailure::startTlsTakenOut() {
    return {Kind::StartTlsMissing, Remedy::ChooseSecurity,
            QStringLiteral("The server no longer offers STARTTLS, though this account was "
                           "checked over it before: no password was sent. Someone on the way may "
                           "be taking it out; if the server really changed, choose another "
                           "security for the account")};
}

AccountFailure AccountFailure::refused(const QString& lead, Remedy remedy,
                                       const QString& serverWords, const QString& hint,
                                       int loginDelaySeconds) {
    const QString& text = serverWords;
    // The code is read once, in capitals, and compared with the table and then with LOGIN-DELAY;
    // text without a leading bracket gives an empty code, so no entry matches and it becomes a
    // plain Refused.
    const QString code = responseCode(text);
    // The codes say what is wrong when it is not the password: the user must not be sent to
    // change a password that is right.
    static const struct {
        const char* code;
        Kind kind;
        const char* lead;
    } kCauses[] = {
        {"IN-USE", Kind::MailboxInUse,
         "Another program is using this mailbox (the server says IN-USE): close the other mail "
         "program or wait until it is done, then check again: "},
        {"SYS/TEMP", Kind::ServerTroubleTemporary,
         "The server has a passing problem (SYS/TEMP), not one of this account's: check again "
         "later: "},
        {"SYS/PERM", Kind::ServerTroublePermanent,
         "The server has a lasting problem with this mailbox (SYS/PERM), not a wrong password: "
         "ask the mail provider: "},
        // IMAP's own codes for the same (RFC 5530).
        {"INUSE", Kind::MailboxInUse,
         "Another program is using this mailbox (the server says INUSE): close the other mail "
         "program or wait until it is done, then check again: "},
        {"UNAVAILABLE", Kind::ServerTroubleTemporary,
         "The server has a passing problem (UNAVAILABLE), not one of this account's: check "
         "again later: "},
    };
    // A match ignores the caller's remedy and hint: these causes are not the password, so the
    // remedy is always CheckAgain, and the table's lead replaces the caller's lead.
    for (const auto& cause : kCauses) {
        if (code == QLatin1String(cause.code))
            return {cause.kind, Remedy::CheckAgain, QLatin1String(cause.lead) + text, text};
    }
    if (code == QLatin1String("LOGIN-DELAY")) {
        const QString when =
            loginDelaySeconds > 0
                ? QStringLiteral("it allows one every %1 minutes: check again in %1 minutes")
                      .arg((loginDelaySeconds + 59) / 60)
                : QStringLiteral("wait a while, then check again");
        return {Kind::LoginTooSoon, Remedy::CheckAgain,
                QStringLiteral("The server refused a log-on so soon after the last one "
                               "(LOGIN-DELAY); ") +
                    when + QStringLiteral(": ") + text,
                text};
    }
    // Only here do the caller's lead, remedy and hint apply; the server's words follow the lead,
    // and the hint, if any, follows them after " - ".
    return {Kind::Refused, remedy, withHint(lead + text, hint), text};
}

QString AccountFailure::responseCode(const QString& serverWords) {
    // "[CODE]" or "[CODE/SUB/...]" at the start of the text (RFC 2449, section 8); the code's
    // own words are case-insensitive.
    if (!serverWords.startsWith(QLatin1Char('[')))
        return {};
    // Finds the first ']' anywhere in the words. Below 2 means an empty code: "[]" has its ']' at
    // 1, and a missing ']' gives -1.
    const qsizetype end = serverWords.indexOf(QLatin1Char(']'));
    if (end < 2)
        return {};
    // "[in-use] Mailbox locked" has its ']' at index 7; mid(1, 6) is "in-use", uppercased to
    // "IN-USE". For "[LOGIN-DELAY 600]" the section below keeps "LOGIN-DELAY" and drops the
    // number.
    const QString code = serverWords.mid(1, end - 1).trimmed().toUpper();
    // Anything inside the brackets beyond the code (RFC 2449 allows none) is not part of it.
    return code.section(QLatin1Char(' '), 0, 0);
}

AccountFailure AccountFailure::signInRefused(const QString& serverWords, const QString& detail,
                                             const QString& provider) {
    const QString& text = serverWords;
    // The detail, when not empty, comes between the server's words and the advice, each joined by
    // " - "; the token advice is always added.
    return {Kind::SignInRefused, Remedy::SignIn,
            withHint(withHint(QStringLiteral("The server refused the sign-in (OAuth2): ") + text,
                              detail),
                     tokenRefusedAdvice(provider)),
            text};
}

AccountFailure AccountFailure::secretUnavailable(const QString& why, bool token) {
    // A locked keyring opens at the next check; a sign-in the provider refused must be made
    // again.
    return {Kind::SecretUnavailable, token ? Remedy::SignIn : Remedy::CheckAgain, why, why};
}

AccountFailure AccountFailure::securityUnknown(const QString& why) {
    return {Kind::SecurityUnknown, Remedy::MendAccount,
            QStringLiteral("Not checked: ") + why +
                QStringLiteral(", so this account's security and trusted certificates are not "
                               "known (mend or remove the file, then start Mervantic again)"),
            why};
}

AccountFailure AccountFailure::accountDamaged(const QString& damage) {
    return {Kind::AccountDamaged, Remedy::MendAccount,
            QStringLiteral("Not checked: ") + damage +
                QStringLiteral(" (change the account to mend it)"),
            damage};
}

AccountFailure AccountFailure::listFull() {
    return {Kind::ListFull, Remedy::CheckAgain,
            QStringLiteral("The mail list is full: the remaining messages of this account are "
                           "not listed")};
}

AccountFailure AccountFailure::endedEarly() {
    return {Kind::EndedEarly, Remedy::CheckAgain,
            QStringLiteral("The conversation with the server ended before every message was "
                           "read")};
}

bool AccountFailure::trustCanHelp(Socket::CertificateTrouble trouble) {
    // OutOfDate and Other return false: a certificate outside its dates or refused for another
    // reason stays refused however it is trusted.
    switch (trouble) {
    case Socket::CertificateTrouble::None:
    case Socket::CertificateTrouble::Unvouched:
    case Socket::CertificateTrouble::Changed:
        return true;
    case Socket::CertificateTrouble::OutOfDate:
    case Socket::CertificateTrouble::Other:
        break;
    }
    return false;
}

QString AccountFailure::certificateAdvice(Socket::CertificateTrouble trouble,
                                          const QByteArray& presented) {
    const QString trustButton = QStringLiteral(
        "press Enter on the account's row in the mail list (or choose the account on "
        "the Configure Usernames "
        "page and press \"Trust This Certificate\")");
    // The cases that point to the trust button are exactly those for which trustCanHelp returns
    // true.
    switch (trouble) {
    case Socket::CertificateTrouble::None:
    case Socket::CertificateTrouble::Unvouched:
        return QStringLiteral("To trust this server's certificate anyway, ") + trustButton;
    case Socket::CertificateTrouble::Changed:
        return QStringLiteral("This may be an attack (someone between this computer and the "
                              "server): trust the new certificate only once the server's "
                              "administrator confirms that it was replaced; then ") +
               trustButton;
    case Socket::CertificateTrouble::OutOfDate: {
        // The dates come from the certificate bytes the handshake was given, so the user sees the
        // period the server's certificate actually covers.
        const CertificateFacts facts = CertificateFacts::of(presented);
        return QStringLiteral("Trusting it cannot help: it is valid from %1 to %2 only; the "
                              "server's administrator must install a current certificate (or "
                              "this computer's clock is wrong)")
            .arg(facts.validFrom, facts.validUntil);
    }
    case Socket::CertificateTrouble::Other:
        break;
    }
    return QStringLiteral("Trusting it cannot help: the server's administrator must replace it");
}

} // namespace mervantic
