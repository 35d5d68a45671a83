// IMAP servers that misbehave on purpose, over real loopback sockets: each ends its own account
// with why, in bounded time and memory, and sends nothing secret where it must not go.
#include "CheckerFixture.h"
#include "ScriptedServer.h"
#include "platform/ClientSocket.h"

#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace mervantic {
namespace {

using test::CheckerHarness;
using test::ScriptedServer;

// The address both the scripted servers' accounts and their AccountIds use.
const QString kHost = QStringLiteral("127.0.0.1");

// What a scripted server answers to a command (without its tag): the reply, in which "TAG"
// stands for the command's tag; nothing to leave the command unanswered.
using Answer = std::function<std::optional<QByteArray>(const QByteArray& command)>;

// A server that greets with `greeting` and answers each command line as `answer` says, and
// keeps every line it was sent.
void script(QTcpSocket* peer, QByteArray greeting, Answer answer, QList<QByteArray>* received) {
    // The greeting is written as soon as the connection is accepted, before any command arrives.
    peer->write(greeting);
    // The buffer must persist across readyRead calls, and the lambda captures it by value, so it
    // lives on the heap and is freed when the peer is destroyed.
    auto* pending = new QByteArray;
    QObject::connect(peer, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [=] {
        pending->append(peer->readAll());
        // Only complete CRLF lines are handled; a partial tail waits for the next readyRead. "a1
        // LOGIN u p\r\na2 EX" gives one line, and "a2 EX" stays buffered.
        for (qsizetype end = pending->indexOf("\r\n"); end >= 0; end = pending->indexOf("\r\n")) {
            const QByteArray line = pending->left(end);
            pending->remove(0, end + 2);
            received->append(line);
            // The tag is the text before the first space. For a line with no space, blank is -1,
            // so the tag is empty and mid(0) passes the whole line on as the command.
            const qsizetype blank = line.indexOf(' ');
            const QByteArray tag = blank < 0 ? QByteArray() : line.left(blank);
            const std::optional<QByteArray> reply = answer(line.mid(blank + 1));
            // Every "TAG" in the reply is replaced by the command's tag. For nullopt nothing is
            // written, and an empty reply writes nothing either, which leaves the command
            // unanswered.
            if (reply)
                peer->write(QByteArray(*reply).replace("TAG", tag));
        }
    });
}

// An IMAP server as the tests need one: it logs anyone on and has one unseen message, except
// where `changes` answers otherwise.
Answer usualServer(std::function<std::optional<QByteArray>(const QByteArray&)> changes = {}) {
    // changes is asked first, and any value it gives overrides the usual answer. When it returns
    // nullopt, the usual answers below apply.
    return [changes](const QByteArray& command) -> std::optional<QByteArray> {
        if (changes) {
            if (std::optional<QByteArray> changed = changes(command))
                return changed;
        }
        if (command.startsWith("CAPABILITY"))
            return "* CAPABILITY IMAP4rev1 UIDPLUS\r\nTAG OK done\r\n";
        if (command.startsWith("LOGIN"))
            return "TAG OK Logged in\r\n";
        if (command.startsWith("EXAMINE") || command.startsWith("SELECT"))
            return "* 1 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\nTAG OK [READ-ONLY] done\r\n";
        // The only unseen message has UID 4.
        if (command.startsWith("UID SEARCH"))
            return "* SEARCH 4\r\nTAG OK done\r\n";
        if (command.startsWith("UID FETCH"))
            return "* 1 FETCH (UID 4 BODY[HEADER] {36}\r\nSubject: One\r\nFrom: "
                   "a@example.org\r\n\r\n)\r\n"
                   "TAG OK done\r\n";
        if (command.startsWith("LOGOUT"))
            return "* BYE bye\r\nTAG OK done\r\n";
        // Any command not matched above gets a tagged BAD.
        return "TAG BAD what\r\n";
    };
}

struct Case {
    const char* name;
    QByteArray greeting;
    // nullopt from changes means the usual server's answer is used.
    std::function<std::optional<QByteArray>(const QByteArray&)> changes;
    Security security;
    // The failure row's words begin so.
    QString words;
    // No line the server received begins with this (the password's commands).
    QByteArray neverSent = {};
};

TEST(HostileImap, EachServerEndsItsOwnAccountWithWhy) {
    const QByteArray plainGreeting = "* OK [CAPABILITY IMAP4rev1 UIDPLUS] ready\r\n";
    // Each case ends the account either at a point in the conversation or on a capability the
    // greeting lacks; neverSent names the command that must not follow.
    const Case cases[] = {
        {"a POP3 server where IMAP was chosen",
         "+OK POP3 ready\r\n",
         {},
         Security::None,
         "The server does not speak IMAP: + OK POP3 ready",
         "LOGIN"},
        {"a server that says goodbye after the log-on", plainGreeting,
         [](const QByteArray& command) -> std::optional<QByteArray> {
             // A BYE takes the place of the tagged answer to EXAMINE.
             if (command.startsWith("EXAMINE"))
                 return QByteArray("* BYE Going down for maintenance\r\n");
             return std::nullopt;
         },
         Security::None, "The server ended the session: Going down for maintenance"},
        {"a literal of 4 GB announced", plainGreeting,
         [](const QByteArray& command) -> std::optional<QByteArray> {
             // The literal's announced size is 4294967296 bytes (2^32), but only a few bytes
             // follow. The expected row is a read failure, not a wait for that many bytes.
             if (command.startsWith("UID FETCH"))
                 return QByteArray("* 1 FETCH (UID 4 BODY[HEADER] {4294967296}\r\nSubject:");
             return std::nullopt;
         },
         Security::None, "The server's IMAP could not be read: "},
        {"an answer to a command never sent", plainGreeting,
         [](const QByteArray& command) -> std::optional<QByteArray> {
             // The tag zz9 belongs to no command the client sent.
             if (command.startsWith("EXAMINE"))
                 return QByteArray("zz9 OK done\r\n");
             return std::nullopt;
         },
         Security::None,
         "The server's IMAP could not be read: a response to a command never sent: zz9 OK done"},
        {"no STARTTLS where the account requires it",
         plainGreeting,
         {},
         Security::StartTls,
         "",
         "LOGIN"},
        {"logged on unasked over a plain connection the account would encrypt",
         "* PREAUTH [CAPABILITY IMAP4rev1] welcome\r\n",
         {},
         Security::StartTls,
         "",
         "EXAMINE"},
        {"no password taken on this connection, and no other way offered",
         "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] ready\r\n",
         {},
         Security::None,
         "The server takes no password on this connection (LOGINDISABLED)",
         "LOGIN"},
        {"a locked mailbox is not a wrong password", plainGreeting,
         [](const QByteArray& command) -> std::optional<QByteArray> {
             // A tagged NO with INUSE must be reported as a locked mailbox, not as a wrong
             // password.
             if (command.startsWith("LOGIN"))
                 return QByteArray("TAG NO [INUSE] Mailbox is locked by another session\r\n");
             return std::nullopt;
         },
         Security::None, "Another program is using this mailbox (the server says INUSE)"},
        {"a search that lists what is no UID", plainGreeting,
         [](const QByteArray& command) -> std::optional<QByteArray> {
             // "x" is not a number, so the search result cannot be read as UIDs.
             if (command.startsWith("UID SEARCH"))
                 return QByteArray("* SEARCH 4 x\r\nTAG OK done\r\n");
             return std::nullopt;
         },
         Security::None, "The server's IMAP could not be read: a search result that is no UID"},
    };
    // Each case gets a fresh server, harness and received list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> received;
        ScriptedServer server(
            [&](QTcpSocket* peer) { script(peer, c.greeting, usualServer(c.changes), &received); });
        ClientSocket socket;
        CheckerHarness harness(socket);
        harness.addAccount(QStringLiteral("Hostile"), QStringLiteral("user"),
                           QStringLiteral("secret-pw"), kHost, server.port());
        const AccountId id{QStringLiteral("user"), kHost, QString::number(server.port())};
        harness.connections.setProtocol(id, Protocol::Imap);
        harness.connections.setSecurity(id, c.security);
        ASSERT_TRUE(harness.runCheck());
        ASSERT_EQ(harness.mail.count(), 1);
        const MailItem& row = harness.mail.at(1);
        EXPECT_FALSE(row.isMessage()) << row.subject().toStdString();
        // Both StartTls cases, the one without STARTTLS and the unasked PREAUTH, must fail with
        // the same kind as startTlsNotOffered. Their words are empty, so the startsWith check
        // passes for any subject.
        if (c.security == Security::StartTls) {
            EXPECT_EQ(row.failure()->kind(), AccountFailure::startTlsNotOffered().kind());
        }
        EXPECT_TRUE(row.subject().startsWith(c.words))
            << row.subject().toStdString() << "\n"
            << harness.view.lines().join('\n').toStdString();
        // Each received line is checked with its tag stripped. Cases with an empty neverSent skip
        // these checks.
        for (const QByteArray& line : received) {
            if (!c.neverSent.isEmpty()) {
                EXPECT_FALSE(line.mid(line.indexOf(' ') + 1).startsWith(c.neverSent))
                    << line.toStdString();
                EXPECT_FALSE(line.contains("secret-pw")) << line.toStdString();
            }
        }
    }
}

// A server that answers a command with responses without end is stopped at the longest answer
// any server may give, and one that stops answering at the time-out.
TEST(HostileImap, AFloodAndAStallEndTheAccount) {
    // One pass with a server that floods, one with a server that stalls.
    for (const bool flood : {true, false}) {
        SCOPED_TRACE(flood ? "flood" : "stall");
        ScriptedServer server([&](QTcpSocket* peer) {
            // Each connection gets its own heap list, freed with the peer; the test never reads
            // it.
            QList<QByteArray>* received = new QList<QByteArray>;
            QObject::connect(peer, &QObject::destroyed, [received] { delete received; });
            script(
                peer, "* OK [CAPABILITY IMAP4rev1] ready\r\n",
                usualServer([peer, flood](const QByteArray& command) -> std::optional<QByteArray> {
                    // Only UID SEARCH is changed. Returning an empty reply writes nothing, so the
                    // search never gets a tagged answer in either mode.
                    if (!command.startsWith("UID SEARCH"))
                        return std::nullopt;
                    if (!flood)
                        return QByteArray();
                    // The timer is a child of the peer, so it is deleted with the peer. An
                    // interval of 0 makes it fire on every pass of the event loop.
                    auto* timer = new QTimer(peer);
                    QObject::connect(timer, &QTimer::timeout, peer, [peer] {
                        // Writes only while less than 1 MiB is queued, so the server's memory
                        // stays bounded. Each untagged line is 1007 bytes: 5 for "* OK ", 1000
                        // 'x', 2 for CRLF.
                        if (peer->bytesToWrite() < 1024 * 1024)
                            peer->write(QByteArray(1000, 'x').prepend("* OK ").append("\r\n"));
                    });
                    timer->start(0);
                    return QByteArray();
                }),
                received);
        });
        ClientSocket socket;
        // serverTimeoutMs is read against the harness's clock, which this test controls.
        CheckerHarness harness(socket, test::tickingEvery(10));
        harness.options.serverTimeoutMs = 5000;
        harness.addAccount(QStringLiteral("Hostile"), QStringLiteral("user"), QStringLiteral("pw"),
                           kHost, server.port());
        const AccountId id{QStringLiteral("user"), kHost, QString::number(server.port())};
        harness.connections.setProtocol(id, Protocol::Imap);
        harness.connections.setSecurity(id, Security::None);
        harness.checker.checkMailButton();
        const bool ended = test::waitUntil(
            [&] {
                // In the stall case each evaluation of the predicate advances the harness clock by
                // 1000 ms, so the 5000 ms time-out is reached after about five evaluations without
                // waiting in real time.
                if (!flood)
                    harness.clock.advance(1000);
                return harness.checker.phase() == RunPhase::Idle;
            },
            60000);
        ASSERT_TRUE(ended);
        ASSERT_EQ(harness.mail.count(), 1);
        const MailItem& row = harness.mail.at(1);
        EXPECT_FALSE(row.isMessage());
        // The flood must end as a reply too long, the stall as a time-out.
        EXPECT_EQ(row.failure()->kind(),
                  flood ? AccountFailure::Kind::ReplyTooLong : AccountFailure::Kind::TimedOut)
            << row.subject().toStdString();
    }
}

} // namespace
} // namespace mervantic
