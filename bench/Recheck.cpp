// What a user far from the server waits for: the real program, in its real window on a private
// X server, checking one account on a local Dovecot through a proxy that delays every piece of
// data by half a round trip each way (see DelayingProxy): the first check of a mailbox, a
// re-check with nothing new and one with ten new messages, at 20 and 50 ms round trip, over
// plain POP3 and STARTTLS. Beside each figure: the round trips the proxy counted and the least a
// check can do with (connect, CAPA, log-on, STAT, UIDL, QUIT; STARTTLS adds its own), and for the
// first check the minimal serial C client through the same proxy (TOP n 2 for every message).
// The goal of a re-check: within 15 round trips and 100 ms with nothing new, within 25 and 100 ms
// with ten new messages.
// The program's own start-up is measured apart and taken off, so that the figures are the check's:
// a start with the same files (the header and seen memories of the mailbox loaded as they are
// for the re-check) to a completed check of an empty mailbox on loopback over the same transport
// (the TLS library's context, made once a process, is the start's). A re-check in a running
// program loads nothing, so the figures lean, if anything, to the slow side.
// Each re-check's figure is the median of its rounds; each round of "10 new" has ten new messages.
//
// Usage: recheck <program> [--rtt 20,50] [--rounds 3] [--rechecks] [sizes...]   (sizes default to
//        1000 10000; a round trip of 0 is loopback through the proxy; --rechecks: the first check
//        is made on loopback, unmeasured, and only the re-checks go through the delay)
#include "DelayingProxy.h"
#include "DovecotServer.h"
#include "ProgramHome.h"
#include "ProgramRun.h"
#include "RealisticMail.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace mervantic;

namespace {

struct Transport {
    const char* name;
    const char* security;
    const char* clientMode;
    // The round trips a check cannot do without: the connection and greeting, CAPA, USER, PASS,
    // STAT, UIDL, QUIT; STARTTLS adds STLS, the handshake and CAPA again.
    int leastRoundTrips;
};
const Transport kPlain{"plain", "None", "plain", 7};
const Transport kStartTls{"starttls", "STARTTLS", "starttls", 11};

// Runs the C client through the proxy, with the event loop of the proxy turning meanwhile.
double serialClientMs(int port, const QString& user, const Transport& transport,
                      const QString& authority) {
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSL_CERT_FILE"), authority);
    client.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    QEventLoop waiting;
    QObject::connect(&client, &QProcess::finished, &waiting, &QEventLoop::quit);
    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pop3_serial"),
                 {QString::number(port), user, QStringLiteral("pw"),
                  QString::fromLatin1(transport.clientMode), QStringLiteral("localhost")});
    waiting.exec();
    if (client.exitCode() != 0)
        std::fprintf(stderr, "pop3_serial failed: %s\n", client.readAllStandardError().constData());
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The start-up of the program with the data files of `source` (its memories of every mailbox),
// its one account an empty mailbox on loopback with `security`: the median of `rounds` starts to
// a completed check.
double startupWithFilesOf(const test::ProgramHome& source, const QString& program, int port,
                          const char* security, test::XvfbDisplay& display,
                          const QString& authorityFile, int rounds) {
    std::vector<double> starts;
    for (int round = 0; round < rounds; ++round) {
        const test::ProgramHome home;
        const QDir from(source.dataFolder());
        for (const QString& name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), QDir(home.dataFolder()).filePath(name));
        bench::writeOneAccountHome(home, QStringLiteral("empty"), QStringLiteral("localhost"), port,
                                   security);
        starts.push_back(bench::runUntilChecked(program, home, display, authorityFile).ms);
    }
    return median(starts);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: recheck <program> [sizes...]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    std::vector<int> sizes;
    std::vector<int> roundTrips{20, 50};
    bool rechecksOnly = false;
    int rounds = 3;
    for (int i = 2; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, atoi(argv[++i]));
            continue;
        }
        if (QByteArray(argv[i]) == "--rechecks") {
            rechecksOnly = true;
            continue;
        }
        if (QByteArray(argv[i]) == "--rtt" && i + 1 < argc) {
            roundTrips.clear();
            for (const QByteArray& rtt : QByteArray(argv[++i]).split(','))
                roundTrips.push_back(rtt.toInt());
            continue;
        }
        sizes.push_back(atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 10000};

    test::DovecotServer server(test::DovecotServer::Setup{QStringLiteral("yes"), false, false});
    if (!server.start()) {
        std::fprintf(stderr, "cannot start Dovecot: %s\n", qPrintable(server.why()));
        return 1;
    }
    test::XvfbDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", qPrintable(display.why()));
        return 1;
    }
    QTemporaryDir folder;
    QFile authority(folder.filePath(QStringLiteral("authority.pem")));
    if (authority.open(QIODevice::WriteOnly)) {
        for (const QSslCertificate& certificate : server.authority())
            authority.write(certificate.toPem());
        authority.close();
    }
    const QString authorityFile = authority.fileName();

    server.addUser(QStringLiteral("empty"), QStringLiteral("pw"));
    double emptyStartupMs = 0;
    {
        const test::ProgramHome home;
        emptyStartupMs = startupWithFilesOf(home, program, server.port(), "None", display,
                                            authorityFile, rounds);
        std::printf("the program's start-up to a completed check of an empty mailbox on loopback, "
                    "with no memories: %.0f ms (taken off the first check)\n",
                    emptyStartupMs);
    }
    std::printf("\n%-9s %-9s %4s  %-22s %10s %8s %8s %14s %10s\n", "messages", "transport", "rtt",
                "check", "ms", "trips", "least", "goal ms", "C client");
    std::printf("(ms: the check's own, the start-up with the same files taken off)\n");
    for (const int count : sizes) {
        const QString user = QStringLiteral("far%1").arg(count);
        server.addUser(user, QStringLiteral("pw"));
        for (int n = 1; n <= count; ++n)
            server.deliver(user, bench::RealisticMail::message(n));
        for (const Transport* transport : {&kPlain, &kStartTls}) {
            for (const int rtt : roundTrips) {
                // The same port at every delay: the mailbox is known by its server and port.
                auto proxy =
                    std::make_unique<test::DelayingProxy>(server.port(), rechecksOnly ? 0 : rtt);
                const int proxyPort = proxy->port();
                const test::ProgramHome home;
                bench::writeOneAccountHome(home, user, QStringLiteral("localhost"), proxyPort,
                                           transport->security);
                double startupMs = emptyStartupMs;
                // A round of a re-check: what the server holds made ready, then the program run.
                const auto row = [&](const char* check, int newMessages, double anchorMs, int times,
                                     const std::function<void()>& prepare) {
                    std::vector<double> runs;
                    bench::ProgramRun run;
                    for (int round = 0; round < times; ++round) {
                        prepare();
                        proxy->resetCount();
                        // The caption then names this check alone.
                        bench::writeSettings(home);
                        run = bench::runUntilChecked(program, home, display, authorityFile);
                        runs.push_back(run.ms);
                    }
                    const int least = transport->leastRoundTrips + newMessages;
                    // The goal of a re-check: 15 round trips and 100 ms with nothing new, 25 and
                    // 100 ms with ten new; the first check has none.
                    const double goal = newMessages == count ? 0.0
                                        : newMessages == 0   ? 15.0 * rtt + 100.0
                                                             : 25.0 * rtt + 100.0;
                    const double ms = median(runs) - startupMs;
                    const QByteArray goalText =
                        goal > 0 ? QByteArray::number(goal, 'f', 0) : QByteArray("-");
                    std::printf("%-9d %-9s %4d  %-22s %10.0f %8d %8d %14s", count, transport->name,
                                rtt, check, ms, proxy->roundTrips(), least, goalText.constData());
                    if (anchorMs > 0)
                        std::printf(" %9.0f", anchorMs);
                    std::printf("%s\n", run.checked ? "" : "  (no completed check)");
                    std::fflush(stdout);
                };
                const auto nothing = [] {};
                if (rechecksOnly) {
                    bench::writeSettings(home);
                    bench::runUntilChecked(program, home, display, authorityFile);
                } else {
                    proxy->resetCount();
                    const double anchor =
                        serialClientMs(proxyPort, user, *transport, authorityFile);
                    row("first", count, anchor, 1, nothing);
                }
                startupMs = startupWithFilesOf(home, program, server.port(), transport->security,
                                               display, authorityFile, rounds);
                if (rechecksOnly) {
                    proxy.reset();
                    proxy = std::make_unique<test::DelayingProxy>(server.port(), rtt, proxyPort);
                }
                row("again, nothing new", 0, 0, rounds, nothing);
                int added = 0;
                row("again, 10 new", 10, 0, rounds, [&] {
                    for (int n = 1; n <= 10; ++n)
                        server.deliver(user, bench::RealisticMail::message(count + ++added));
                });
                for (int n = 0; n < added; ++n)
                    server.remove(user, count + 1);
            }
        }
    }
    return 0;
}
