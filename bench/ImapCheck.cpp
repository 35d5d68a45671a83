// An IMAP account as the user meets it, against a local Dovecot through a proxy that delays every
// piece of data by half a round trip each way (see DelayingProxy), at 0 (loopback through the
// proxy), 20 and 50 ms round trip: an inbox of 10,000 realistic messages of which 100 are
// unseen. For each: the first check, a re-check with nothing new, a re-check with ten new
// messages (the commands sent and the round trips counted), beside the minimal serial C client
// (imap_serial) doing the least any client can for the first check; then, with the inbox watched
// by IDLE, the time from a message's delivery into the maildir to its row in the list (the
// median of the rounds).
//
// Usage: imap_check [--rtt 0,20,50] [--rounds 5] [--messages 10000] [--unseen 100]
#include "CheckerFixture.h"
#include "CuttingProxy.h"
#include "DelayingProxy.h"
#include "DovecotServer.h"
#include "RealisticMail.h"
#include "platform/ClientSocket.h"
#include "session/InboxWatches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mervantic;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double clientMs(int port, const QString& user) {
    QProcess client;
    QElapsedTimer timer;
    timer.start();
    QEventLoop waiting;
    QObject::connect(&client, &QProcess::finished, &waiting, &QEventLoop::quit);
    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/imap_serial"),
                 {QString::number(port), user, QStringLiteral("pw")});
    waiting.exec();
    if (client.exitCode() != 0)
        std::fprintf(stderr, "imap_serial failed\n");
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QString option(const QStringList& arguments, const char* name, const char* fallback) {
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QLatin1String(fallback);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QList<int> trips;
    for (const QString& rtt : option(arguments, "--rtt", "0,20,50").split(QLatin1Char(',')))
        trips << rtt.toInt();
    const int rounds = option(arguments, "--rounds", "5").toInt();
    const int messages = option(arguments, "--messages", "10000").toInt();
    const int unseen = option(arguments, "--unseen", "100").toInt();

    test::DovecotServer server(test::DovecotServer::Setup{
        .ssl = QStringLiteral("no"),
        .extraConfiguration = QStringLiteral("mailbox_idle_check_interval = 1 secs\n"),
        .imap = true});
    if (!server.start()) {
        std::fprintf(stderr, "cannot start Dovecot: %s\n", qPrintable(server.why()));
        return 1;
    }
    std::printf("inbox: %d messages, %d unseen; %d rounds\n", messages, unseen, rounds);
    std::printf("%-5s %-18s %10s %8s %12s %10s\n", "rtt", "what", "ms", "trips", "commands",
                "client ms");
    int delivered = 0;
    for (const int rtt : trips) {
        const QString user = QStringLiteral("bench%1").arg(rtt);
        server.addUser(user, QStringLiteral("pw"));
        for (int n = 1; n <= messages; ++n)
            server.deliver(user, bench::RealisticMail::message(++delivered),
                           n <= messages - unseen);
        test::DelayingProxy far(server.imapPort(), rtt);
        test::CuttingProxy recorder(far.port(), "never sent", test::CuttingProxy::Cut::Reset);
        recorder.setArmed(false);
        // Dovecot builds its index once, unmeasured.
        clientMs(server.imapPort(), user);

        const auto check = [&](const char* what, std::vector<double> client) {
            std::vector<double> times;
            int roundTrips = 0;
            qsizetype commands = 0;
            for (int round = 0; round < rounds; ++round) {
                if (std::string(what) == "recheck, 10 new")
                    for (int n = 0; n < 10; ++n)
                        server.deliver(user, bench::RealisticMail::message(++delivered));
                ClientSocket socket;
                test::CheckerHarness harness(socket);
                const AccountId id{user, QStringLiteral("127.0.0.1"),
                                   QString::number(recorder.port())};
                harness.addAccount(user, user, QStringLiteral("pw"), id.server, recorder.port());
                harness.connections.setProtocol(id, Protocol::Imap);
                harness.connections.setSecurity(id, Security::None);
                // A re-check knows the headers the first check read.
                static HeaderMemory known;
                if (std::string(what) != "first check")
                    harness.mail.headerMemory() = known;
                far.resetCount();
                recorder.forgetCommands();
                QElapsedTimer timer;
                timer.start();
                harness.checker.checkMailButton();
                test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }, 600000,
                                1);
                times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                roundTrips = far.roundTrips();
                commands = recorder.commands().size();
                known = harness.mail.headerMemory();
            }
            std::printf("%-5d %-18s %10.1f %8d %12lld %10s\n", rtt, what, median(times), roundTrips,
                        static_cast<long long>(commands),
                        client.empty() ? "" : qPrintable(QString::number(median(client), 'f', 1)));
        };
        std::vector<double> client;
        for (int round = 0; round < rounds; ++round)
            client.push_back(clientMs(far.port(), user));
        check("first check", client);
        check("recheck, nothing", {});
        check("recheck, 10 new", {});

        // IDLE: delivery to row.
        ClientSocket socket;
        test::CheckerHarness harness(socket);
        const AccountId id{user, QStringLiteral("127.0.0.1"), QString::number(far.port())};
        harness.addAccount(user, user, QStringLiteral("pw"), id.server, far.port());
        harness.connections.setProtocol(id, Protocol::Imap);
        harness.connections.setSecurity(id, Security::None);
        harness.checker.checkMailButton();
        test::waitUntil([&] { return harness.checker.phase() == RunPhase::Idle; }, 600000, 1);
        InboxWatches watches({harness.clock, harness.options, harness.accounts, harness.connections,
                              [] { return std::unique_ptr<Socket>(new ClientSocket); }});
        watches.setChecker(&harness.checker);
        watches.follow();
        test::waitUntil([&] { return watches.watchOf(id) && watches.watchOf(id)->idling(); });
        std::vector<double> delays;
        for (int round = 0; round < rounds; ++round) {
            const int before = harness.mail.count();
            QElapsedTimer timer;
            timer.start();
            server.deliver(user, bench::RealisticMail::message(++delivered));
            test::waitUntil(
                [&] {
                    return harness.mail.count() > before &&
                           harness.checker.phase() == RunPhase::Idle;
                },
                60000, 1);
            delays.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            test::waitUntil([&] { return watches.watchOf(id)->idling(); });
        }
        std::printf("%-5d %-18s %10.1f\n", rtt, "IDLE: delivery->row", median(delays));
    }
    return 0;
}
