#pragma once

#include "mail/FailureRemedy.h"
#include "platform/Socket.h"

#include <QString>

namespace mervantic {

// Why an account could not be checked, as a kind the program can act on, the outside text that
// came with it (the server's own words, the system's description of a broken connection, the
// keyring's or provider's answer) and what would mend it. The words the user reads, on the
// failure row and in the log, are made from the factories below, and from a protocol's own
// for what only its conversation can meet; the failure row keeps the whole of it.
class AccountFailure {
public:
    enum class Kind : quint8 {
        // The connection could not be made or broke (refused, no such host, unreachable, reset).
        Connection,
        // The secure connection could not be set up (a refused certificate among others).
        SecureConnection,
        // No answer while connecting, while the TLS handshake went on, or while conversing.
        TimedOut,
        // Not a byte since the connection, on a port that may expect TLS from the start.
        NoGreeting,
        // A reply that came too slowly, or went on past any message's length.
        ReplyTooSlow,
        ReplyTooLong,
        ClosedByServer,
        // A reply not in the account's protocol, a message count that is not a number, a log-on
        // exchange that did not end.
        NotUnderstood,
        // STARTTLS was wanted and not offered: no password was sent.
        StartTlsMissing,
        // The server refused a command.
        Refused,
        // The log-on was refused for what the server's response code names (RFC 2449, 3206),
        // none of them a wrong password: another session holds the mailbox (IN-USE), the last
        // log-on was too recent (LOGIN-DELAY), the server has a passing problem (SYS/TEMP) or a
        // lasting one with this mailbox (SYS/PERM).
        MailboxInUse,
        LoginTooSoon,
        ServerTroubleTemporary,
        ServerTroublePermanent,
        // The server refused the OAuth2 access token.
        SignInRefused,
        // The password in the keyring or the access token could not be had.
        SecretUnavailable,
        // The account's settings file could not be read: its security is not known.
        SecurityUnknown,
        // The account's own record is damaged.
        AccountDamaged,
        // The log-on the account chose cannot be made (APOP without a secret or without the
        // greeting's timestamp).
        LogOnImpossible,
        // The mail list is full: the rest of the mailbox is not listed.
        ListFull,
        // The conversation ended before every message was read, without a word why.
        EndedEarly,
        // Said by the last run, before the program was started again.
        Remembered,
    };

    Kind kind() const { return m_kind; }
    Remedy remedy() const { return m_remedy; }
    // The outside text that came with the failure, as it came (secrets masked); empty when
    // nothing came.
    const QString& serverText() const { return m_serverText; }
    // The sentence for the failure row and the log.
    const QString& words() const { return m_words; }

    // A connection that could not be made or broke: nothing listens there, no such host, no way
    // to it, a reset, a secure connection that could not be set up, to a server of `protocol`
    // ("POP3"). `advice` says what the user can do about a refused certificate (empty when
    // nothing).
    static AccountFailure ofConnection(Socket::Failure failure, const QString& description,
                                       const QString& server, int port, const QString& protocol,
                                       Remedy remedy, const QString& advice = {});
    // No answer within the time-out, while connecting (the TLS handshake included) or
    // conversing.
    static AccountFailure connectTimedOut(const QString& server, int seconds, bool handshaking);
    static AccountFailure noAnswer(int seconds);
    static AccountFailure noGreeting(int seconds, int port);
    // A message reply slower than `leastBytes` in a time-out, or past the longest one taken
    // without its end; a one-line reply not complete within the time-out.
    static AccountFailure replyTooSlow(int seconds, qint64 leastBytes);
    static AccountFailure replyTooLong(qint64 longestBytes);
    static AccountFailure lineTooSlow(int seconds);
    static AccountFailure closedByServer();
    // The account's security is STARTTLS and the server does not offer it; or it offered it
    // before and no longer does (someone on the way may be taking it out).
    static AccountFailure startTlsNotOffered();
    static AccountFailure startTlsTakenOut();
    // An OAuth2 account on a connection that is not encrypted: its token was not sent.
    static AccountFailure tokenNeedsEncryption();
    // The server refused a command with `serverWords` (its own text, without the status that
    // says it refused); `lead` says what was refused and `remedy` what would mend it; `hint` is
    // what the user can do about a provider's common refusals (empty when nothing). A refusal
    // whose response code names another cause than the password is that cause;
    // `loginDelaySeconds` is the least time between log-ons the server listed (0: none).
    static AccountFailure refused(const QString& lead, Remedy remedy, const QString& serverWords,
                                  const QString& hint = {}, int loginDelaySeconds = 0);
    // The response code that begins the server's words ("IN-USE", "SYS/TEMP"), in capitals;
    // empty when there is none.
    static QString responseCode(const QString& serverWords);
    // The server refused the access token: `detail` is the SASL exchange's reason in plain words.
    static AccountFailure signInRefused(const QString& serverWords, const QString& detail,
                                        const QString& provider);
    // The secret could not be had (`why` as the keyring or the provider said it); `token` for an
    // OAuth2 access token, which only a new sign-in mends.
    static AccountFailure secretUnavailable(const QString& why, bool token);
    // No connection was made: the account's security is not known (`why` names the file and why).
    static AccountFailure securityUnknown(const QString& why);
    // The account's record could not be read whole (`damage` says what is wrong with it).
    static AccountFailure accountDamaged(const QString& damage);
    static AccountFailure listFull();
    static AccountFailure endedEarly();

    // Whether trusting a refused certificate would let the next connection through.
    static bool trustCanHelp(Socket::CertificateTrouble trouble);
    // What the user can do about a certificate the handshake refused.
    static QString certificateAdvice(Socket::CertificateTrouble trouble,
                                     const QByteArray& presented);
    // A failure a protocol's conversation met, in its own words.
    AccountFailure(Kind kind, Remedy remedy, QString words, QString serverText = {});
    // A failure row kept from the last run: its words and remedy, its kind no longer known.
    static AccountFailure remembered(const QString& words, Remedy remedy);

    bool operator==(const AccountFailure&) const = default;

private:
    Kind m_kind;
    Remedy m_remedy;
    QString m_words;
    QString m_serverText;
};

} // namespace mervantic
