/*
 * Answers DNS questions with QDnsLookup, or QHostInfo when no name server is set. Each call makes
 * a lookup owned by the resolver and connects its finished signal with the resolver as context, so
 * a destroyed resolver answers nothing. The handler converts and sorts the records, schedules the
 * lookup's deletion and then calls `answered`. addresses is addressesOrWhy with the reason
 * dropped.
 */
#include "platform/DnsResolver.h"

#include <QDnsLookup>
#include <QHostInfo>

#include <algorithm>

namespace mervantic {

namespace {

// "mail.example.org." becomes "mail.example.org"; a name without the dot is returned as it is.
QString withoutFinalDot(QString name) {
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

} // namespace

DnsResolver::DnsResolver(QHostAddress nameServer, QObject* parent)
    : QObject(parent)
    , m_nameServer(std::move(nameServer)) {}

// An unset or unparsable variable gives a null address, which means the system's name server.
QHostAddress DnsResolver::nameServerFromEnvironment() {
    return QHostAddress(qEnvironmentVariable("MERVANTIC_NAMESERVER"));
}

namespace {

// One question to the name server; the lookup goes with its answer (or with the resolver).
QDnsLookup* ask(QObject* owner, QDnsLookup::Type type, const QString& name,
                const QHostAddress& server) {
    // Parented to `owner`, so a lookup whose answer never comes is still deleted along with the
    // resolver; with a null server Qt's default resolver is used.
    auto* lookup = new QDnsLookup(type, name, owner);
    if (!server.isNull())
        lookup->setNameserver(server);
    return lookup;
}

} // namespace

void DnsResolver::services(const QString& name, std::function<void(QList<Service>)> answered) {
    QDnsLookup* lookup = ask(this, QDnsLookup::SRV, name, m_nameServer);
    connect(lookup, &QDnsLookup::finished, this, [lookup, answered = std::move(answered)] {
        QList<Service> found;
        // Any error gives an empty list, never a partial one.
        if (lookup->error() == QDnsLookup::NoError) {
            for (const QDnsServiceRecord& record : lookup->serviceRecords())
                found.append({withoutFinalDot(record.target()), record.port(), record.priority(),
                              record.weight()});
        }
        // Lowest priority first, and within one priority the heaviest weight first; stable, so
        // equal records keep the server's order. Example: (10,5), (0,1), (10,60) become (0,1),
        // (10,60), (10,5).
        std::stable_sort(found.begin(), found.end(), [](const Service& a, const Service& b) {
            return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
        });
        // deleteLater, not delete: this runs inside the lookup's own finished signal.
        lookup->deleteLater();
        answered(found);
    });
    lookup->lookup();
}

void DnsResolver::mailExchangers(const QString& domain, std::function<void(QStringList)> answered) {
    QDnsLookup* lookup = ask(this, QDnsLookup::MX, domain, m_nameServer);
    connect(lookup, &QDnsLookup::finished, this, [lookup, answered = std::move(answered)] {
        QList<QDnsMailExchangeRecord> records;
        if (lookup->error() == QDnsLookup::NoError)
            records = lookup->mailExchangeRecords();
        // Lowest preference first; equal preferences keep the server's order.
        std::stable_sort(records.begin(), records.end(),
                         [](const QDnsMailExchangeRecord& a, const QDnsMailExchangeRecord& b) {
                             return a.preference() < b.preference();
                         });
        QStringList hosts;
        for (const QDnsMailExchangeRecord& record : records)
            hosts.append(withoutFinalDot(record.exchange()));
        lookup->deleteLater();
        answered(hosts);
    });
    lookup->lookup();
}

void DnsResolver::addresses(const QString& host,
                            std::function<void(QList<QHostAddress>)> answered) {
    addressesOrWhy(host, [answered = std::move(answered)](const QList<QHostAddress>& found,
                                                          const QString&) { answered(found); });
}

namespace {

// Why a question found nothing, where the name server did not simply say there is no such name.
QString lookupTrouble(QDnsLookup::Error error) {
    // NoError and NotFoundError both give an empty reason, which callers read as "no such name".
    // The return after the switch covers values outside the listed ones.
    switch (error) {
    case QDnsLookup::NoError:
    case QDnsLookup::NotFoundError:
        return {};
    case QDnsLookup::ServerFailureError:
        return QStringLiteral("the name server failed (SERVFAIL)");
    case QDnsLookup::ServerRefusedError:
        return QStringLiteral("the name server refused the question");
    case QDnsLookup::ResolverError:
        return QStringLiteral("the name server did not answer");
    case QDnsLookup::InvalidReplyError:
        return QStringLiteral("the name server's answer could not be read");
    case QDnsLookup::InvalidRequestError:
        return QStringLiteral("it is no name that can be looked up");
    case QDnsLookup::OperationCancelledError:
        return QStringLiteral("the question was cancelled");
    }
    return QStringLiteral("the name server could not answer");
}

} // namespace

void DnsResolver::addressesOrWhy(const QString& host,
                                 std::function<void(QList<QHostAddress>, QString)> answered) {
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        QMetaObject::invokeMethod(
            this, [literal, answered = std::move(answered)] { answered({literal}, {}); },
            Qt::QueuedConnection);
        return;
    }
    if (m_nameServer.isNull()) {
        QHostInfo::lookupHost(host, this, [answered = std::move(answered)](const QHostInfo& info) {
            QList<QHostAddress> found = info.addresses();
            // IPv4 first, keeping the resolver's order within each family.
            std::stable_partition(found.begin(), found.end(), [](const QHostAddress& a) {
                return a.protocol() == QAbstractSocket::IPv4Protocol;
            });
            // Success and "host not found" carry no reason; any other error passes on QHostInfo's
            // text.
            const bool unknown =
                info.error() == QHostInfo::NoError || info.error() == QHostInfo::HostNotFound;
            answered(found, unknown ? QString() : info.errorString());
        });
        return;
    }
    // With a name server of its own only A records are asked, so only IPv4 addresses come back
    // this way.
    QDnsLookup* lookup = ask(this, QDnsLookup::A, host, m_nameServer);
    connect(lookup, &QDnsLookup::finished, this, [lookup, answered = std::move(answered)] {
        QList<QHostAddress> found;
        if (lookup->error() == QDnsLookup::NoError) {
            for (const QDnsHostAddressRecord& record : lookup->hostAddressRecords())
                found.append(record.value());
        }
        const QString why = lookupTrouble(lookup->error());
        lookup->deleteLater();
        answered(found, why);
    });
    lookup->lookup();
}

} // namespace mervantic
