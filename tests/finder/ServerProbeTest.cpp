// The probe of a server the search tries by name, through a scripted socket: what it reads of a
// greeting and a capability list, read as a check reads them, and that it sends nothing but
// CAPA and QUIT.

#include "finder/ServerProbe.h"

#include "EventLoop.h"
#include "ScriptedSocket.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace mervantic::test {
namespace {

using Outcome = ServerProbe::Outcome;

struct Case {
    const char* name;
    Script script;
    Outcome outcome;
    bool offersStartTls;
};

// Probes a scripted server at `port` in `protocol`, and expects the case's outcome, nothing sent
// but the lines `allowed`.
void expectProbe(const Case& c, int port, Protocol protocol, const QStringList& allowed) {
    SCOPED_TRACE(c.name);
    auto socket = std::make_unique<ScriptedSocket>();
    ScriptedSocket& scripted = *socket;
    scripted.addScript(port, c.script);
    ServerProbe probe(std::move(socket), 5000);
    std::optional<ServerProbe::Result> found;
    QObject::connect(&probe, &ServerProbe::finished,
                     [&found](const ServerProbe::Result& result) { found = result; });
    probe.start(QStringLiteral("mail.example.org"), port, false, protocol);
    ASSERT_TRUE(waitUntil([&found] { return found.has_value(); }));
    EXPECT_EQ(found->outcome, c.outcome);
    EXPECT_EQ(found->offersStartTls, c.offersStartTls);
    EXPECT_TRUE(scripted.unexpected().isEmpty()) << scripted.unexpected().join(' ').toStdString();
    for (const QString& line : scripted.sent())
        EXPECT_TRUE(allowed.contains(line)) << line.toStdString();
}

TEST(ServerProbe, ReadsTheGreetingAndTheCapabilitiesAsACheckDoes) {
    const Case cases[] = {
        {"STLS listed, in small letters",
         Script()
             .serve("+OK POP3 ready\r\n")
             .expect("CAPA")
             .serve("+OK Capability list follows\r\nUSER\r\nstls\r\nSASL PLAIN\r\n.\r\n")
             .expect("QUIT"),
         Outcome::Speaks, true},
        {"STLS not listed, though named on another line",
         Script()
             .serve("+OK POP3 ready\r\n")
             .expect("CAPA")
             .serve("+OK\r\nUSER\r\nX-NO STLS\r\nIMPLEMENTATION STLS-less\r\n.\r\n")
             .expect("QUIT"),
         Outcome::Speaks, false},
        {"CAPA refused",
         Script().serve("+OK\r\n").expect("CAPA").serve("-ERR what?\r\n").expect("QUIT"),
         Outcome::Speaks, false},
        {"the list in pieces",
         Script()
             .serve("+OK\r\n")
             .expect("CAPA")
             .serveSplit("+OK\r\nST\r\nSTLS\r\n.\r\n", {3, 9, 12})
             .expect("QUIT"),
         Outcome::Speaks, true},
        {"an IMAP server", Script().serve("* OK IMAP4rev1 ready\r\n"), Outcome::OtherProtocol,
         false},
    };
    for (const Case& c : cases)
        expectProbe(c, 110, Protocol::Pop3, {QStringLiteral("CAPA"), QStringLiteral("QUIT")});
}

// An IMAP server is asked for its capabilities and said goodbye to, and nothing else.
TEST(ServerProbe, ReadsAnImapServersGreetingAndCapabilities) {
    const Case cases[] = {
        {"STARTTLS in the greeting's list",
         Script()
             .serve("* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n")
             .expect("p1 CAPABILITY")
             .serve("* CAPABILITY IMAP4rev1 STARTTLS\r\np1 OK done\r\n")
             .expect("p2 LOGOUT"),
         Outcome::Speaks, true},
        {"no STARTTLS, though a word holds it",
         Script()
             .serve("* OK ready\r\n")
             .expect("p1 CAPABILITY")
             .serve("* CAPABILITY IMAP4rev1 X-STARTTLS-LATER\r\np1 OK done\r\n")
             .expect("p2 LOGOUT"),
         Outcome::Speaks, false},
        {"a POP3 server", Script().serve("+OK POP3 ready\r\n"), Outcome::OtherProtocol, false},
    };
    for (const Case& c : cases)
        expectProbe(c, 143, Protocol::Imap,
                    {QStringLiteral("p1 CAPABILITY"), QStringLiteral("p2 LOGOUT")});
}

} // namespace
} // namespace mervantic::test
