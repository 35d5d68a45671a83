// What the user waits for: the real program, in its real window on a private X server, checking
// one account of N messages on a local Dovecot, from its start to the caption that says the
// check is complete; beside it, on the same mailbox, the least a serial client can do (a minimal
// client in C: TOP n 2 one command at a time, each reply read to its end and dropped; over TLS
// through OpenSSL, verifying the certificate as the program does) and Python's poplib running
// the same loop (plain only). Two mailboxes: realistic mail (see RealisticMail) and the small
// messages many users have (see SmallMail); each over plain POP3, implicit TLS and STARTTLS.
// The cost per message is the slope between two mailbox sizes, so that start-up and the
// program's fixed pauses cancel out; each figure is the best of the rounds. Peak resident memory
// is read from the kernel at the end of the check.
//
// Usage: window_throughput <program> [rounds] [sizes...]   (sizes default to 2000 10000)
//        window_throughput <program> only <realistic|small|plain> <plain|tls|starttls> [rounds]
//            [sizes...]                                        one mailbox, one transport
//        window_throughput <program> limit                     the list at its limit
#include "BenchMail.h"
#include "DovecotServer.h"
#include "ProgramHome.h"
#include "ProgramRun.h"
#include "RealisticMail.h"
#include "SmallMail.h"
#include "XvfbDisplay.h"
#include "mail/SeenMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace mervantic;

namespace {

const char* const kPoplib = R"(
import poplib, sys
box = poplib.POP3('127.0.0.1', int(sys.argv[1]))
box.user(sys.argv[2])
box.pass_('pw')
count = box.stat()[0]
for n in range(1, count + 1):
    box.top(n, 2)
box.quit()
)";

double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// How the account is reached: the program's security choice, and the C client's mode.
struct Transport {
    const char* name;
    const char* security; // as the connection settings file names it
    const char* clientMode;
};
const Transport kPlain{"plain", "None", "plain"};
const Transport kTls{"tls", "TLS", "tls"};
const Transport kStartTls{"starttls", "STARTTLS", "starttls"};

struct Mailbox {
    const char* name;
    QByteArray (*message)(int n);
};
const Mailbox kRealistic{"realistic", &bench::RealisticMail::message};
const Mailbox kSmall{"small", &bench::SmallMail::message};
const Mailbox kShortAscii{"plain", &bench::benchMessage};

struct WindowRun {
    // The messages the check listed, as the seen memory it wrote keeps them.
    qsizetype listed = 0;
    double ms = 0;
    double cpuMs = 0;
    long peakKb = 0;
};

class Bench {
public:
    Bench(QString program, test::DovecotServer& server, test::XvfbDisplay& display)
        : m_program(std::move(program))
        , m_server(server)
        , m_display(display) {
        // The test authority that signed the server's certificate, trusted by the program and
        // the C client alike as OpenSSL programs trust a private one.
        QFile authority(m_folder.filePath(QStringLiteral("authority.pem")));
        if (authority.open(QIODevice::WriteOnly)) {
            for (const QSslCertificate& certificate : m_server.authority())
                authority.write(certificate.toPem());
        }
        m_authority = authority.fileName();
    }

    int portFor(const Transport& transport) const {
        return &transport == &kTls ? m_server.tlsPort() : m_server.port();
    }

    // The minimal C client, built beside this benchmark.
    double serialClientMs(const QString& user, const Transport& transport = kPlain) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSL_CERT_FILE"), m_authority);
        client.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pop3_serial"),
                     {QString::number(portFor(transport)), user, QStringLiteral("pw"),
                      QString::fromLatin1(transport.clientMode), QStringLiteral("localhost")});
        client.waitForFinished(-1);
        if (client.exitCode() != 0)
            std::fprintf(stderr, "pop3_serial failed: %s\n",
                         client.readAllStandardError().constData());
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

    double poplibMs(const QString& user) {
        QProcess python;
        QElapsedTimer timer;
        timer.start();
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kPoplib),
                                                 QString::number(m_server.port()), user});
        python.waitForFinished(-1);
        if (python.exitCode() != 0)
            std::fprintf(stderr, "poplib failed: %s\n", python.readAllStandardError().constData());
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

    // The program checking one account on `port` (Dovecot's unless said otherwise).
    WindowRun windowRun(const QString& user, const Transport& transport = kPlain, int port = 0) {
        if (port == 0)
            port = portFor(transport);
        const test::ProgramHome home;
        // By the name the server's certificate holds, as a user names a server.
        bench::writeOneAccountHome(home, user, QStringLiteral("localhost"), port,
                                   transport.security);
        const bench::ProgramRun ran =
            bench::runUntilChecked(m_program, home, m_display, m_authority);
        WindowRun run;
        run.ms = ran.ms;
        run.cpuMs = ran.cpuMs;
        run.peakKb = ran.peakKb;
        QFile seenFile(home.dataFolder() + QStringLiteral("/mervseen.dat"));
        if (seenFile.open(QIODevice::ReadOnly)) {
            if (const std::optional<SeenMemory> seen = SeenMemory::fromBytes(seenFile.readAll()))
                run.listed = seen->messageCount();
        }
        return run;
    }

private:
    QString m_program;
    test::DovecotServer& m_server;
    test::XvfbDisplay& m_display;
    QTemporaryDir m_folder;
    QString m_authority;
};

// A server that claims two thousand million messages and answers each TOP with a tiny one, as
// fast as it can: the program fills its list to its limit, then stops reading.
class EndlessServer : public QObject {
public:
    EndlessServer() {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = m_listener.nextPendingConnection()) {
                peer->setParent(this);
                peer->write("+OK endless\r\n");
                connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    while (peer->canReadLine()) {
                        const QByteArray line = peer->readLine();
                        if (line.startsWith("TOP")) {
                            ++m_served;
                            peer->write("+OK\r\nSubject: s\r\n\r\n.\r\n");
                        } else if (line.startsWith("STAT")) {
                            peer->write("+OK 2000000000 1\r\n");
                        } else if (line.startsWith("CAPA")) {
                            // A list, if an empty one: the program waits for its end.
                            peer->write("+OK\r\n.\r\n");
                        } else {
                            peer->write("+OK\r\n");
                        }
                    }
                });
            }
        });
    }
    int port() const { return m_listener.serverPort(); }
    qint64 served() const { return m_served; }

private:
    QTcpServer m_listener;
    qint64 m_served = 0;
};

// One mailbox over one transport at each size: the table, then the cost of one more message.
struct Slope {
    std::string label;
    double window = 0;
    double serial = 0;
    double poplib = 0;
};

std::vector<Slope> measure(Bench& bench, test::DovecotServer& server, const Mailbox& mailbox,
                           const Transport& transport, int rounds, const std::vector<int>& sizes) {
    const bool plain = &transport == &kPlain;
    std::printf("\n%s mailbox, %s\n", mailbox.name, transport.name);
    std::printf("%-9s %12s %12s %12s %16s %14s\n", "messages", "window ms", "C client ms",
                "poplib ms", "window CPU ms", "window peak MB");
    std::map<int, double> windowMs;
    std::map<int, double> poplibMs;
    std::map<int, double> serialMs;
    std::map<int, double> windowCpuMs;
    for (const int count : sizes) {
        const QString user =
            QStringLiteral("%1%2").arg(QString::fromLatin1(mailbox.name)).arg(count);
        // Each mailbox is filled once and read over every transport.
        static std::set<QString> filled;
        if (filled.insert(user).second) {
            server.addUser(user, QStringLiteral("pw"));
            for (int n = 1; n <= count; ++n)
                server.deliver(user, mailbox.message(n));
        }
        bench.serialClientMs(user, transport); // Dovecot builds its index once
        std::vector<double> window;
        std::vector<double> serial;
        std::vector<double> poplib;
        std::vector<double> cpu;
        long peakKb = 0;
        for (int round = 0; round < rounds; ++round) {
            serial.push_back(bench.serialClientMs(user, transport));
            if (plain)
                poplib.push_back(bench.poplibMs(user));
            const WindowRun run = bench.windowRun(user, transport);
            if (run.listed != count)
                std::fprintf(stderr, "the window listed %lld of %d messages\n",
                             static_cast<long long>(run.listed), count);
            window.push_back(run.ms);
            cpu.push_back(run.cpuMs);
            peakKb = std::max(peakKb, run.peakKb);
        }
        windowMs[count] = best(window);
        serialMs[count] = best(serial);
        poplibMs[count] = plain ? best(poplib) : 0;
        windowCpuMs[count] = best(cpu);
        std::printf("%-9d %12.0f %12.0f %12.0f %16.0f %14.1f\n", count, windowMs[count],
                    serialMs[count], poplibMs[count], windowCpuMs[count],
                    static_cast<double>(peakKb) / 1024.0);
        std::fflush(stdout);
    }
    std::vector<Slope> slopes;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const int a = sizes[i - 1];
        const int b = sizes[i];
        const auto slopeUs = [a, b](std::map<int, double>& ms) {
            return (ms[b] - ms[a]) * 1000.0 / (b - a);
        };
        Slope slope{std::string(mailbox.name) + ", " + transport.name + ", " + std::to_string(a) +
                        " -> " + std::to_string(b),
                    slopeUs(windowMs), slopeUs(serialMs), plain ? slopeUs(poplibMs) : 0};
        std::printf("per message: C client %.1f us, window %.1f us (%.2fx the C client)",
                    slope.serial, slope.window, slope.window / slope.serial);
        if (plain)
            std::printf(", poplib %.1f us (window %.2fx poplib)", slope.poplib,
                        slope.window / slope.poplib);
        std::printf("; window CPU %.1f us\n", slopeUs(windowCpuMs));
        slopes.push_back(slope);
    }
    return slopes;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_throughput <program> [rounds] [sizes...]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    std::vector<Mailbox> mailboxes{kRealistic, kSmall};
    std::vector<const Transport*> transports{&kPlain, &kTls, &kStartTls};
    int first = 2;
    if (argc > 4 && QByteArray(argv[2]) == "only") {
        const QByteArray box = argv[3];
        const QByteArray way = argv[4];
        mailboxes = {box == "small" ? kSmall : box == "plain" ? kShortAscii : kRealistic};
        transports = {way == "tls" ? &kTls : way == "starttls" ? &kStartTls : &kPlain};
        first = 5;
    }
    const bool limit = argc > 2 && QByteArray(argv[2]) == "limit";
    const int rounds = argc > first && !limit ? std::max(1, atoi(argv[first])) : 3;
    std::vector<int> sizes;
    for (int i = first + 1; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {2000, 10000};

    // STARTTLS offered on the plain port, and a port of implicit TLS; plain logins allowed,
    // as the plain runs need them.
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
    Bench bench(program, server, display);
    if (limit) {
        EndlessServer endless;
        const WindowRun run = bench.windowRun(QStringLiteral("anyone"), kPlain, endless.port());
        std::printf("the list at its limit: %lld messages read in %.1f s, peak resident memory "
                    "%.1f MB\n",
                    static_cast<long long>(endless.served()), run.ms / 1000.0,
                    static_cast<double>(run.peakKb) / 1024.0);
        return 0;
    }
    std::vector<Slope> all;
    for (const Mailbox& mailbox : mailboxes) {
        for (const Transport* transport : transports) {
            const std::vector<Slope> slopes =
                measure(bench, server, mailbox, *transport, rounds, sizes);
            all.insert(all.end(), slopes.begin(), slopes.end());
        }
    }
    std::printf("\nevery ratio, the window against the C client per message (best of %d):\n",
                rounds);
    for (const Slope& slope : all)
        std::printf("  %-36s %6.1f us / %6.1f us = %.2fx\n", slope.label.c_str(), slope.window,
                    slope.serial, slope.window / slope.serial);
    return 0;
}
