#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace mervantic {

// Asks the domain name system: the service records (SRV) and mail exchangers (MX) of a domain,
// and the addresses of a host. Without a name server of its own it asks the system's (and a
// host's addresses as the system finds them, hosts file included); with one, it asks that server
// only, so that a private server (a test's, a company's) can answer for names no public server
// knows. Answers come on the event loop, never from inside the call; a resolver destroyed first
// answers nothing.
class DnsResolver : public QObject {
    Q_OBJECT

public:
    struct Service {
        QString target;
        int port = 0;
        int priority = 0;
        int weight = 0;
    };

    explicit DnsResolver(QHostAddress nameServer = {}, QObject* parent = nullptr);

    // The name server every question goes to; null: the system's.
    const QHostAddress& nameServer() const { return m_nameServer; }

    // The SRV records of `name` ("_pop3s._tcp.example.org"), lowest priority first; none when
    // there are none or the answer did not come.
    void services(const QString& name, std::function<void(QList<Service>)> answered);
    // The mail exchangers of `domain`, most preferred first, without their final dot.
    void mailExchangers(const QString& domain, std::function<void(QStringList)> answered);
    // The addresses of `host`, IPv4 first; none when it has none.
    void addresses(const QString& host, std::function<void(QList<QHostAddress>)> answered);
    // The same, with why there are none when the name was not simply unknown: "the name server
    // failed (SERVFAIL)", "the name server did not answer"...; empty when the name server said
    // there is no such host.
    void addressesOrWhy(const QString& host,
                        std::function<void(QList<QHostAddress>, QString)> answered);

    // The name server named by MERVANTIC_NAMESERVER (an IPv4 or IPv6 address), else none: how a
    // test or an administrator points the program at a server of their own.
    static QHostAddress nameServerFromEnvironment();

private:
    QHostAddress m_nameServer;
};

} // namespace mervantic
