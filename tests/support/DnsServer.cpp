/*
 * Starts dnsmasq as a child process on one loopback address, port 53, with no configuration file,
 * upstream resolvers or hosts file, so it answers only from the records a test passes on its
 * command line. start() turns each record list into dnsmasq options, launches it and asks for an A
 * record until an answer comes. privateLoopback chooses that address once per test program.
 */
#include "DnsServer.h"

#include <QDnsLookup>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace mervantic::test {

// a and b are each 1 to 250 and host is ORed into the low byte, so only host 0 to 255 keeps them
// intact; a = 5, b = 9, host 2 give 127.5.9.2.
QHostAddress privateLoopback(int host) {
    // One block per test program, chosen at random.
    static const quint32 block = [] {
        const quint32 a = 1 + QRandomGenerator::global()->bounded(250);
        const quint32 b = 1 + QRandomGenerator::global()->bounded(250);
        return (127u << 24) | (a << 16) | (b << 8);
    }();
    return QHostAddress(block | static_cast<quint32>(host));
}

DnsServer::DnsServer(QHostAddress address, Records records)
    : m_address(std::move(address))
    , m_records(std::move(records)) {}

DnsServer::~DnsServer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DnsServer::start() {
    QString dnsmasq = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"));
    if (dnsmasq.isEmpty())
        dnsmasq = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"),
                                                 {QStringLiteral("/usr/sbin")});
    if (dnsmasq.isEmpty()) {
        m_why = QStringLiteral("dnsmasq is not installed");
        return false;
    }
    // --bind-interfaces with --listen-address keeps it on this one address, so other servers may
    // use port 53 elsewhere in 127/8; an empty --pid-file writes none and log-facility - logs to
    // the merged output.
    QStringList arguments{QStringLiteral("--keep-in-foreground"),
                          QStringLiteral("--conf-file=/dev/null"),
                          QStringLiteral("--no-resolv"),
                          QStringLiteral("--no-hosts"),
                          QStringLiteral("--no-poll"),
                          QStringLiteral("--bind-interfaces"),
                          QStringLiteral("--port=53"),
                          QStringLiteral("--listen-address=") + m_address.toString(),
                          QStringLiteral("--pid-file="),
                          QStringLiteral("--log-facility=-"),
                          QStringLiteral("--user=root")};
    for (const QString& host : m_records.hosts)
        arguments << QStringLiteral("--host-record=") + host;
    for (const QString& service : m_records.services)
        arguments << QStringLiteral("--srv-host=") + service;
    for (const QString& exchanger : m_records.mailExchangers)
        arguments << QStringLiteral("--mx-host=") + exchanger;
    // An unknown name under these domains is answered as not found rather than sent elsewhere.
    for (const QString& domain : m_records.localDomains)
        arguments << QStringLiteral("--local=/") + domain + QLatin1Char('/');
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(dnsmasq, arguments);
    if (!m_process.waitForStarted(10000)) {
        m_why = QStringLiteral("dnsmasq did not start: ") + m_process.errorString();
        return false;
    }
    // Ready once it answers a question.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (m_process.state() != QProcess::Running)
            break;
        QDnsLookup probe(QDnsLookup::A, QStringLiteral("ready.test"), m_address);
        QEventLoop loop;
        QObject::connect(&probe, &QDnsLookup::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        probe.lookup();
        loop.exec();
        if (probe.isFinished() &&
            (probe.error() == QDnsLookup::NoError || probe.error() == QDnsLookup::NotFoundError))
            return true;
        QThread::msleep(50);
    }
    m_why =
        QStringLiteral("dnsmasq did not answer: ") + QString::fromLocal8Bit(m_process.readAll());
    return false;
}

} // namespace mervantic::test
