/*
 * Turns a POP3 server's refusals and the conversation's dead ends into AccountFailure values for
 * the user. refused pairs the step a refusal came at with a lead-in sentence and a remedy, then
 * adds the server's own words. The other functions build one failure each, with a fixed kind and
 * remedy. serverWords is the one place a reply line is reduced to its reason, so every failure
 * that quotes the server shows it the same way.
 */
#include "pop3/Pop3Failures.h"

namespace mervantic::pop3 {

namespace {

// What a refusal at this step means to the user, before the server's own words.
QString refusedAt(Step step) {
    // Pass and Auth share one wording: to the user both are a refused password, whatever mechanism
    // carried it.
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
    // Reached only for a value outside the listed steps; the failure then starts with the server's
    // words alone.
    return {};
}

// What would mend a refusal: another password for a refused log-on, another security for a
// refused STARTTLS, the account's record for a refused user name, else another try.
Remedy remedyOfRefusal(Step step) {
    // Greeting, Capa, Stat, Message, Uidl, Dele and Quit all fall to the default: another check is
    // the only remedy offered.
    switch (step) {
    case Step::Pass:
    case Step::Apop:
    case Step::Auth:
        return Remedy::ChangePassword;
    case Step::User:
        return Remedy::MendAccount;
    case Step::Stls:
        return Remedy::ChooseSecurity;
    default:
        return Remedy::CheckAgain;
    }
}

} // namespace

AccountFailure refused(Step step, const QString& replyLine, const QString& hint,
                       int loginDelaySeconds) {
    // For example, refused(Step::Pass, "-ERR bad", {}, 0) passes the lead-in "Wrong user name or
    // password: ", Remedy::ChangePassword and the words "bad" on to AccountFailure::refused, with
    // no hint and no delay.
    return AccountFailure::refused(refusedAt(step), remedyOfRefusal(step), serverWords(replyLine),
                                   hint, loginDelaySeconds);
}

AccountFailure messageRefused(bool retr, const QString& replyLine) {
    const QString text = serverWords(replyLine);
    // The server's words go in twice: after the lead-in for the user, and alone as the failure's
    // last field.
    return AccountFailure{AccountFailure::Kind::Refused, Remedy::CheckAgain,
                          (retr ? QStringLiteral("The server refused the RETR command: ")
                                : QStringLiteral("The server refused the TOP command: ")) +
                              text,
                          text};
}

AccountFailure signInRefused(const QString& replyLine, const QString& detail,
                             const QString& provider) {
    return AccountFailure::signInRefused(serverWords(replyLine), detail, provider);
}

AccountFailure notPop3(const QString& reply) {
    // The reply is expected already masked by the caller; it is quoted here as given.
    return AccountFailure{AccountFailure::Kind::NotUnderstood, Remedy::CheckAgain,
                          QStringLiteral("The server sent a reply that is not POP3: ") + reply,
                          reply};
}

AccountFailure countUnreadable(const QString& reply) {
    return AccountFailure{AccountFailure::Kind::NotUnderstood, Remedy::CheckAgain,
                          QStringLiteral("The server's message count could not be read: ") + reply,
                          reply};
}

AccountFailure saslUnended() {
    return AccountFailure{AccountFailure::Kind::NotUnderstood, Remedy::CheckAgain,
                          QStringLiteral("The server's log-on exchange (AUTH) did not end")};
}

AccountFailure apopWithoutSecret() {
    return AccountFailure{AccountFailure::Kind::LogOnImpossible, Remedy::ChangePassword,
                          QStringLiteral("APOP log-on not possible: no shared secret is set")};
}

AccountFailure apopWithoutTimestamp() {
    return AccountFailure{
        AccountFailure::Kind::LogOnImpossible, Remedy::MendAccount,
        QStringLiteral("APOP log-on not possible: the server's greeting has no timestamp")};
}

// Only an upper-case "-ERR" at the very start is removed, and surrounding blanks are trimmed:
// "-ERR  locked " gives "locked", and a bare "-ERR" gives "(no reason given)".
QString serverWords(const QString& replyLine) {
    QString text = replyLine;
    if (text.startsWith(QLatin1String("-ERR")))
        text = text.mid(4);
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("(no reason given)") : text;
}

} // namespace mervantic::pop3
