#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace mervantic::test {

// A real name server (Debian's dnsmasq) on a loopback address of its own, port 53, answering
// for the names a test gives it and saying that no other name under its domains exists. It
// needs the right to use port 53 (root, as the tests run in CI).
class DnsServer {
public:
    struct Records {
        // "name,address" A records.
        QStringList hosts;
        // "_pop3s._tcp.example.test,pop.example.test,995" service records.
        QStringList services;
        // "example.test,mx.example.test,10" mail exchangers.
        QStringList mailExchangers;
        // The domains it answers for alone: an unknown name under one does not exist.
        QStringList localDomains = {QStringLiteral("test")};
    };

    DnsServer(QHostAddress address, Records records);
    ~DnsServer();
    DnsServer(const DnsServer&) = delete;
    DnsServer& operator=(const DnsServer&) = delete;

    // Starts it and waits until it answers; false (with why()) when it cannot run here.
    bool start();
    QString why() const { return m_why; }
    const QHostAddress& address() const { return m_address; }

private:
    QHostAddress m_address;
    Records m_records;
    QProcess m_process;
    QString m_why;
};

// A loopback address of the 127/8 block no other test run is likely to use, for servers that
// need their usual ports (53, 443, 995, 110): 127.<a>.<b>.<host>.
QHostAddress privateLoopback(int host);

} // namespace mervantic::test
