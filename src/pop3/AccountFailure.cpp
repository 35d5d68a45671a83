/*
 * Builds the failures an account check reports to the user, each carrying a Kind, a Remedy naming
 * what the user should do next, the sentence shown, and optionally the server's own text and the
 * protocol step. Connection failures take their wording from the socket's failure kind, with
 * advice appended after a dash. Refusals first strip the server's reply to its words, then look
 * for an RFC 2449 response code, so that IN-USE, SYS/TEMP, SYS/PERM or LOGIN-DELAY choose a cause
 * other than a wrong password. Any other refusal gets the step's lead and remedy. Certificate
 * troubles get advice on whether trusting the certificate could help at all.
 */
#include "pop3/AccountFailure.h"

#include "platform/CertificateFacts.h"

#include <utility>

namespace mervantic {

namespace {

// What a refusal at this step means to the user, before the server's own words.
QString refusedAt(Step step) {
    switch (step) {
    case Step::Greeting:
        return QStringLiteral("The server refused the connection: ");
    case Step::User:
        return QStringLiteral("The server refused the user name: ");
    case Step::Pass:
        return QStringLiteral("Wrong user name or password: ");
    case Step::Apop:
        return QStringLiteral("The server refused the APOP log-on (wrong user name or secret): ");
    case Step::Auth:
        return QStringLiteral("Wrong user name or password: ");
    case Step::Stls:
        return QStringLiteral("The server refused STARTTLS (no password was sent): ");
    case Step::Capa:
        return QStringLiteral("The server refused to list what it can do: ");
    case Step::Stat:
        return QStringLiteral("The server refused to count the messages: ");
    case Step::Message:
        return QStringLiteral("The server refused to send a message: ");
    case Step::Uidl:
        return QStringLiteral("The server refused to list its message ids: ");
    case Step::Dele:
        return QStringLiteral("The server refused to delete a message: ");
    case Step::Quit:
        return QStringLiteral("The server refused to end the session: ");
    }
    // Reached only for a Step value outside the named cases; refused() then shows the server's
    // text with no lead before it.
    return {};
}

// What would mend a refusal: another password for a refused log-on, another security for a
// refused STARTTLS, the account's record for a refused user name, else another try.
Remedy remedyOfRefusal(Step step) {
    switch (step) {
    case Step::Pass:
    case Step::Apop:
    case Step::Auth:
        return Remedy::ChangePassword;
    case Step::User:
        return Remedy::MendAccount;
    case Step::Stls:
        return Remedy::ChooseSecurity;
    // Greeting, Capa, Stat, Message, Uidl, Dele and Quit refusals come here: nothing in the
    // account would change the answer, so the user is only told to try again.
    default:
        return Remedy::CheckAgain;
    }
}

// What to do when the server refused an access token (expired early, or revoked with the
// sign-in): check again, and sign in again if the provider will not renew it.
QString tokenRefusedAdvice(const QString& provider) {
    // Both %1 take the same argument, so an empty provider reads "the next check asks the provider
    // for a new token; if the provider will not give one...".
    return QStringLiteral("the next check asks %1 for a new token; if %1 will not give one (the "
                          "sign-in was revoked), sign in again: press Enter on the account's row "
                          "in the mail list (or "
                          "choose "
                          "the account on the Configure Usernames page and press \"Sign-In...\")")
        .arg(provider.isEmpty() ? QStringLiteral("the provider") : provider);
}

// `description` is the socket's own account of the failure. Some kinds show it, some ignore it,
// and Tls and Network are built around it.
QString connectionWords(Socket::Failure failure, const QString& description, const QString& server,
                        int port) {
    switch (failure) {
    case Socket::Failure::Refused:
        return QStringLiteral("Connection refused: no POP3 server answers at %1, port %2")
            .arg(server)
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
    // Network, like any value outside the cases, falls through to the generic "Connection failed:"
    // sentence with the description after it.
    case Socket::Failure::Network:
        break;
    }
    return QStringLiteral("Connection failed: ") + description;
}

// Joins with " - " only when there is a hint, so an empty hint leaves the words untouched.
QString withHint(QString words, const QString& hint) {
    if (!hint.isEmpty())
        words += QStringLiteral(" - ") + hint;
    return words;
}

} // namespace

AccountFailure::AccountFailure(Kind kind, Remedy remedy, QString words, QString serverText,
                               Step step)
    : m_kind(kind)
    , m_remedy(remedy)
    , m_words(std::move(words))
    , m_serverText(std::move(serverText))
    , m_step(step) {}

AccountFailure AccountFailure::ofConnection(Socket::Failure failure, const QString& description,
                                            const QString& server, int port, Remedy remedy,
                                            const QString& advice) {
    // Only a TLS failure counts as a secure-connection failure; every other socket failure is a
    // plain connection failure. The description is also kept as the server text.
    const Kind kind = failure == Socket::Failure::Tls ? Kind::SecureConnection : Kind::Connection;
    return {kind, remedy, withHint(connectionWords(failure, description, server, port), advice),
            description};
}

AccountFailure AccountFailure::connectTimedOut(const QString& server, int seconds,
                                               bool handshaking) {
    // A timeout during the handshake says the TCP connection was made but TLS never finished,
    // which is a different trouble from no answer at all.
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
    // Reuses noAnswer's sentence and extends it. For 30 seconds and port 995 it reads "No answer
    // from the server within 30 seconds: it sent no greeting at all; port 995 may expect TLS from
    // the start...", with UseTls as the remedy.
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

AccountFailure AccountFailure::notPop3(const QString& reply) {
    return {Kind::NotPop3, Remedy::CheckAgain,
            QStringLiteral("The server sent a reply that is not POP3: ") + reply, reply};
}

AccountFailure AccountFailure::countUnreadable(const QString& reply) {
    return {Kind::NotPop3, Remedy::CheckAgain,
            QStringLiteral("The server's message count could not be read: ") + reply, reply,
            Step::Stat};
}

AccountFailure AccountFailure::saslUnended() {
    return {Kind::NotPop3, Remedy::CheckAgain,
            QStringLiteral("The server's log-on exchange (AUTH) did not end"), QString(),
            Step::Auth};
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

AccountFailure AccountFailure::refused(Step step, const QString& replyLine, const QString& hint,
                                       int loginDelaySeconds) {
    // The reply's "-ERR" is dropped and the rest trimmed, so the code search below sees "[IN-USE]
    // ..." at the very start.
    const QString text = serverWords(replyLine);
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
    };
    // The code must equal a table entry exactly, after responseCode has uppercased it. The first
    // match wins, and its lead replaces the step's wording and the hint.
    for (const auto& cause : kCauses) {
        if (code == QLatin1String(cause.code))
            return {cause.kind, Remedy::CheckAgain, QLatin1String(cause.lead) + text, text, step};
    }
    // LOGIN-DELAY gets its own sentence because its advice depends on the delay the server
    // announced, not on a fixed lead.
    if (code == QLatin1String("LOGIN-DELAY")) {
        // Seconds round up to whole minutes, so 90 seconds gives (90 + 59) / 60 = 2 and 60 seconds
        // gives 1. Zero or less, meaning no known delay, gives the general advice to wait.
        const QString when =
            loginDelaySeconds > 0
                ? QStringLiteral("it allows one every %1 minutes: check again in %1 minutes")
                      .arg((loginDelaySeconds + 59) / 60)
                : QStringLiteral("wait a while, then check again");
        return {Kind::LoginTooSoon, Remedy::CheckAgain,
                QStringLiteral("The server refused a log-on so soon after the last one "
                               "(LOGIN-DELAY); ") +
                    when + QStringLiteral(": ") + text,
                text, step};
    }
    // No response code matched, so the step decides both the lead and the remedy, and only this
    // path appends the caller's hint.
    return {Kind::Refused, remedyOfRefusal(step), withHint(refusedAt(step) + text, hint), text,
            step};
}

QString AccountFailure::responseCode(const QString& serverWords) {
    // "[CODE]" or "[CODE/SUB/...]" at the start of the text (RFC 2449, section 8); the code's
    // own words are case-insensitive.
    if (!serverWords.startsWith(QLatin1Char('[')))
        return {};
    // The first ']' closes the code. "[]" puts it at 1 and yields no code; a '[' with no ']' gives
    // -1 and likewise no code.
    const qsizetype end = serverWords.indexOf(QLatin1Char(']'));
    if (end < 2)
        return {};
    // "[in-use] busy" gives "IN-USE". "[SYS/TEMP extra]" gives "SYS/TEMP", because only the text
    // before the first space is kept.
    const QString code = serverWords.mid(1, end - 1).trimmed().toUpper();
    // Anything inside the brackets beyond the code (RFC 2449 allows none) is not part of it.
    return code.section(QLatin1Char(' '), 0, 0);
}

// `retr` picks which command the sentence names; the step is Message either way.
AccountFailure AccountFailure::messageRefused(bool retr, const QString& replyLine) {
    const QString text = serverWords(replyLine);
    return {Kind::Refused, Remedy::CheckAgain,
            (retr ? QStringLiteral("The server refused the RETR command: ")
                  : QStringLiteral("The server refused the TOP command: ")) +
                text,
            text, Step::Message};
}

AccountFailure AccountFailure::signInRefused(const QString& replyLine, const QString& detail,
                                             const QString& provider) {
    const QString text = serverWords(replyLine);
    // The detail is appended first and the token advice second, each after its own " - ". An empty
    // detail is skipped, so the advice then follows the server's words directly.
    return {Kind::SignInRefused, Remedy::SignIn,
            withHint(withHint(QStringLiteral("The server refused the sign-in (OAuth2): ") + text,
                              detail),
                     tokenRefusedAdvice(provider)),
            text, Step::Auth};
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

AccountFailure AccountFailure::apopWithoutSecret() {
    return {Kind::ApopImpossible, Remedy::ChangePassword,
            QStringLiteral("APOP log-on not possible: no shared secret is set")};
}

AccountFailure AccountFailure::apopWithoutTimestamp() {
    return {Kind::ApopImpossible, Remedy::MendAccount,
            QStringLiteral("APOP log-on not possible: the server's greeting has no timestamp")};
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

// True when accepting the presented certificate would let the next check through: an unvouched
// certificate, a changed one, or no named trouble. A certificate out of its dates or refused for
// another reason stays refused whatever the user trusts.
bool AccountFailure::trustCanHelp(Socket::CertificateTrouble trouble) {
    switch (trouble) {
    case Socket::CertificateTrouble::None:
    case Socket::CertificateTrouble::Unvouched:
    case Socket::CertificateTrouble::Changed:
        return true;
    case Socket::CertificateTrouble::OutOfDate:
    case Socket::CertificateTrouble::Other:
        break;
    }
    // Reached by OutOfDate, Other, and any value outside the cases.
    return false;
}

QString AccountFailure::certificateAdvice(Socket::CertificateTrouble trouble,
                                          const QByteArray& presented) {
    // The same instructions end both the plain "trust anyway" advice and the warning about a
    // changed certificate.
    const QString trustButton = QStringLiteral(
        "press Enter on the account's row in the mail list (or choose the account on "
        "the Configure Usernames "
        "page and press \"Trust This Certificate\")");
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
        // The presented certificate (DER) is read again here so the user sees the dates it is
        // valid between. Those dates also show whether the computer's clock could be at fault.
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

// The "-ERR" prefix is matched case-sensitively. "-ERR [IN-USE] busy" gives "[IN-USE] busy", a
// bare "-ERR" gives "(no reason given)", and a line without the prefix is only trimmed.
QString AccountFailure::serverWords(const QString& replyLine) {
    QString text = replyLine;
    if (text.startsWith(QLatin1String("-ERR")))
        text = text.mid(4);
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("(no reason given)") : text;
}

} // namespace mervantic
