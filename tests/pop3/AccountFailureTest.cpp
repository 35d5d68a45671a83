/*
 * Checks, from a table of cases, the four things an AccountFailure reports: its kind, its remedy,
 * the server's own text and the words a user reads. The failures come from the pop3 helpers for a
 * refused step, message or sign-in, and from AccountFailure's makers for connections, silent
 * servers and secrets not to be had. For a refused step the server's line is kept without its
 * "-ERR" status, and the words put the program's sentence first, then the server's text after a
 * colon, then any provider hint after a dash. A second test drives AccountOutcome: only the first
 * failure is kept, and none once the run is complete.
 */
#include "Printers.h"
#include "check/AccountOutcome.h"
#include "pop3/Pop3Failures.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

using Kind = AccountFailure::Kind;

// A failure keeps what came from outside apart from the words made of it, so that the server's
// own text can be told from the program's, and its kind and remedy follow the step refused.
TEST(AccountFailure, KeepsTheServersTextApartFromItsWords) {
    // One row of the table: a failure already built, and what each of its four accessors must give
    // back; the name only labels the row in a failure report.
    const struct {
        const char* name;
        AccountFailure failure;
        Kind kind;
        // The remedy follows the step refused as well as the code: the same bare refusal asks to
        // change the password at PASS, to mend the account at USER and to choose the security at
        // STLS.
        Remedy remedy;
        // What the server said with its "-ERR" status taken off, "(no reason given)" when nothing
        // followed it, and the detail passed in for a connection failure, empty when none was.
        QString serverText;
        // For the LOGIN-DELAY case with 900 given, the words say 15 minutes both times: 900
        // seconds / 60 = 15; without a delay they say only to wait a while.
        QString words;
    } cases[] = {
        {"a refused password", pop3::refused(Step::Pass, QStringLiteral("-ERR [AUTH] no")),
         Kind::Refused, Remedy::ChangePassword, QStringLiteral("[AUTH] no"),
         QStringLiteral("Wrong user name or password: [AUTH] no")},
        // A response code that names another cause than the password is that cause.
        {"a mailbox another session holds",
         pop3::refused(Step::Pass,
                       QStringLiteral("-ERR [IN-USE] Mailbox is locked by another POP3 session")),
         Kind::MailboxInUse, Remedy::CheckAgain,
         QStringLiteral("[IN-USE] Mailbox is locked by another POP3 session"),
         QStringLiteral("Another program is using this mailbox (the server says IN-USE): close "
                        "the other mail program or wait until it is done, then check again: "
                        "[IN-USE] Mailbox is locked by another POP3 session")},
        {"a log-on too soon, the delay listed",
         pop3::refused(Step::Pass, QStringLiteral("-ERR [LOGIN-DELAY] wait"), {}, 900),
         Kind::LoginTooSoon, Remedy::CheckAgain, QStringLiteral("[LOGIN-DELAY] wait"),
         QStringLiteral("The server refused a log-on so soon after the last one (LOGIN-DELAY); "
                        "it allows one every 15 minutes: check again in 15 minutes: "
                        "[LOGIN-DELAY] wait")},
        {"a log-on too soon, in small letters, no delay listed",
         pop3::refused(Step::Apop, QStringLiteral("-ERR [login-delay] wait")), Kind::LoginTooSoon,
         Remedy::CheckAgain, QStringLiteral("[login-delay] wait"),
         QStringLiteral("The server refused a log-on so soon after the last one (LOGIN-DELAY); "
                        "wait a while, then check again: [login-delay] wait")},
        {"a passing trouble of the server",
         pop3::refused(Step::Auth, QStringLiteral("-ERR [SYS/TEMP] try later")),
         Kind::ServerTroubleTemporary, Remedy::CheckAgain, QStringLiteral("[SYS/TEMP] try later"),
         QStringLiteral("The server has a passing problem (SYS/TEMP), not one of this account's: "
                        "check again later: [SYS/TEMP] try later")},
        {"a lasting trouble of the server",
         pop3::refused(Step::Pass, QStringLiteral("-ERR [SYS/PERM] disabled")),
         Kind::ServerTroublePermanent, Remedy::CheckAgain, QStringLiteral("[SYS/PERM] disabled"),
         QStringLiteral("The server has a lasting problem with this mailbox (SYS/PERM), not a "
                        "wrong password: ask the mail provider: [SYS/PERM] disabled")},
        {"a code it does not know is the password's",
         pop3::refused(Step::Pass, QStringLiteral("-ERR [X-ODD] no")), Kind::Refused,
         Remedy::ChangePassword, QStringLiteral("[X-ODD] no"),
         QStringLiteral("Wrong user name or password: [X-ODD] no")},
        {"a refused user name, with the provider's hint",
         pop3::refused(Step::User, QStringLiteral("-ERR who?"), QStringLiteral("do X")),
         Kind::Refused, Remedy::MendAccount, QStringLiteral("who?"),
         QStringLiteral("The server refused the user name: who? - do X")},
        {"a refused STARTTLS", pop3::refused(Step::Stls, QStringLiteral("-ERR")), Kind::Refused,
         Remedy::ChooseSecurity, QStringLiteral("(no reason given)"),
         QStringLiteral("The server refused STARTTLS (no password was sent): (no reason given)")},
        {"a refused TOP", pop3::messageRefused(false, QStringLiteral("-ERR gone")), Kind::Refused,
         Remedy::CheckAgain, QStringLiteral("gone"),
         QStringLiteral("The server refused the TOP command: gone")},
        {"a refused token",
         pop3::signInRefused(QStringLiteral("-ERR nope"), QString(), QStringLiteral("Google")),
         Kind::SignInRefused, Remedy::SignIn, QStringLiteral("nope"),
         QStringLiteral("The server refused the sign-in (OAuth2): nope - the next check asks "
                        "Google for a new token; if Google will not give one (the sign-in was "
                        "revoked), sign in again: press Enter on the account's row in the mail "
                        "list (or choose the account on the Configure Usernames page and press "
                        "\"Sign-In...\")")},
        {"no such host",
         AccountFailure::ofConnection(Socket::Failure::HostNotFound, QString(),
                                      QStringLiteral("pop.invalid"), 110, QStringLiteral("POP3"),
                                      Remedy::CheckServer),
         Kind::Connection, Remedy::CheckServer, QString(),
         QStringLiteral("No such host: pop.invalid")},
        // The name server failed: whether the host exists is not known.
        // The words name the account's protocol, whichever it is.
        {"refused, on an IMAP port",
         AccountFailure::ofConnection(Socket::Failure::Refused, QString(),
                                      QStringLiteral("mail.example.org"), 143,
                                      QStringLiteral("IMAP"), Remedy::CheckServer),
         Kind::Connection, Remedy::CheckServer, QString(),
         QStringLiteral(
             "Connection refused: no IMAP server answers at mail.example.org, port 143")},
        {"a name not looked up",
         AccountFailure::ofConnection(
             Socket::Failure::HostNotFound, QStringLiteral("the name server failed (SERVFAIL)"),
             QStringLiteral("pop.example.org"), 110, QStringLiteral("POP3"), Remedy::CheckAgain),
         Kind::Connection, Remedy::CheckAgain, QStringLiteral("the name server failed (SERVFAIL)"),
         QStringLiteral("The name pop.example.org could not be looked up: the name server failed "
                        "(SERVFAIL)")},
        {"a certificate refused, with advice",
         AccountFailure::ofConnection(
             Socket::Failure::Tls, QStringLiteral("self-signed"), QStringLiteral("pop.example.org"),
             995, QStringLiteral("POP3"), Remedy::TrustCertificate, QStringLiteral("trust it")),
         Kind::SecureConnection, Remedy::TrustCertificate, QStringLiteral("self-signed"),
         QStringLiteral("Secure connection failed: self-signed - trust it")},
        {"a silent TLS port", AccountFailure::noGreeting(5, 995), Kind::NoGreeting, Remedy::UseTls,
         QString(),
         QStringLiteral("No answer from the server within 5 seconds: it sent no greeting at all; "
                        "port 995 may expect TLS from the start (choose TLS as the account's "
                        "security)")},
        {"a locked keyring",
         AccountFailure::secretUnavailable(QStringLiteral("The keyring is locked"), false),
         Kind::SecretUnavailable, Remedy::CheckAgain, QStringLiteral("The keyring is locked"),
         QStringLiteral("The keyring is locked")},
        {"no token", AccountFailure::secretUnavailable(QStringLiteral("Sign in first"), true),
         Kind::SecretUnavailable, Remedy::SignIn, QStringLiteral("Sign in first"),
         QStringLiteral("Sign in first")},
    };
    // Every case is held to all four accessors, so a wrong kind, remedy, text or wording each
    // shows as its own failure under the case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.failure.kind(), c.kind);
        EXPECT_EQ(c.failure.remedy(), c.remedy);
        EXPECT_EQ(c.failure.serverText(), c.serverText);
        EXPECT_EQ(c.failure.words(), c.words);
    }
}

// The first thing that went wrong is the one told; once every message was read, nothing is.
TEST(AccountFailure, AnOutcomeKeepsTheFirstFailureAndNoneAfterCompletion) {
    // A fresh outcome has no failure and is not complete, so the first fail is taken and returns
    // true.
    AccountOutcome outcome;
    EXPECT_TRUE(outcome.fail(AccountFailure::closedByServer()));
    // A later failure is refused with false and does not replace the first: the first thing that
    // went wrong stays the one told.
    EXPECT_FALSE(outcome.fail(AccountFailure::noAnswer(5)));
    ASSERT_TRUE(outcome.failed());
    // Read only after failed() was asserted, so the kept failure is there to dereference.
    EXPECT_EQ(outcome.failure->kind(), Kind::ClosedByServer);

    // Reset must drop the kept failure: failed() is expected false below although a failure was
    // kept before.
    outcome.reset();
    // With complete set, fail takes nothing and returns false, so a run that read every message
    // reports no failure.
    outcome.complete = true;
    EXPECT_FALSE(outcome.fail(AccountFailure::closedByServer()));
    EXPECT_FALSE(outcome.failed());
}

} // namespace
} // namespace mervantic
