#pragma once

#include "finder/Finding.h"
#include "finder/ServerProbe.h"
#include "platform/ClientSocket.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

namespace mervantic {

class DnsResolver;

// Finds how to reach an address's mailbox by POP3, from what the program and the domain say, in
// order of trust: the program's table of providers; the domain's autoconfiguration document
// (over HTTPS only); its DNS service records (_pop3s before _pop3); its mail exchangers when a
// known provider runs them; and last, the names pop., pop3. and mail. tried on 995 and 110.
// Everything runs side by side beside the window; what is found is said as it comes, and the
// search ends as soon as nothing still running could give a better answer, or at its deadline.
// Nothing secret is sent: the servers tried are asked CAPA only.
class AccountFinder : public QObject {
    Q_OBJECT

public:
    struct Setup {
        // How servers are reached: the authorities trusted and where names are looked up.
        TlsPolicy tls;
        // How long one server tried, one document, may take.
        int probeTimeoutMs = 2500;
        // When the search ends whatever is still running.
        int deadlineMs = 2900;
    };

    explicit AccountFinder(Setup setup, QObject* parent = nullptr);
    ~AccountFinder() override;

    // Starts the search for `address`; a search still running is cancelled. False, with why,
    // for what is not an e-mail address.
    bool find(const QString& address, QString* why = nullptr);
    // Stops the search; finished() follows with what was found so far.
    void cancel();
    bool running() const { return m_running; }

    // What was found so far, best first.
    const std::vector<Finding>& findings() const { return m_findings; }

    // The domain of `address` as names are looked up (IDNA, lower case, no final dot); empty
    // when it is no address.
    static QString domainOf(const QString& address);
    // The address as typed, less blanks around it and a final dot; empty when it cannot be an
    // address (control characters, direction marks, blanks within, no name or domain).
    static QString typedAddress(const QString& address);

Q_SIGNALS:
    // One line of the search's progress, to show as it comes ("No autoconfiguration at ...").
    void progress(const QString& line);
    void found(const mervantic::Finding& finding);
    // The search is over: the best finding, when there is one.
    void finished(const std::optional<mervantic::Finding>& best);

private:
    void fromTable();
    void fetchAutoconfig(const QString& host, const QString& path, int rank);
    // Fetches the document at `url` (by its host's name) after `moves` moves.
    void fetch(const QUrl& url, int rank, int moves);
    void request(const QUrl& direct, const QUrl& named, int rank, int moves);
    // A reply that moves the document elsewhere: followed, or said; false for any other reply.
    bool followMove(QNetworkReply* reply, const QUrl& named, const QString& shownUrl, int rank,
                    int moves);
    void onAutoconfig(QNetworkReply* reply, const QString& shownUrl, int rank);
    void lookUpServiceRecords(const QString& service, Security security, int rank,
                              Protocol protocol = Protocol::Pop3);
    void lookUpMailExchangers(int rank);
    void tryServerNames(int firstRank);
    void onProbe(int rank, const QString& host, int port, Protocol protocol,
                 const ServerProbe::Result& result);
    // A source ranked `rank` has said all it will say.
    void done(int rank);
    void add(Finding finding, int rank);
    // The domain said the service on this port is not offered: no server guessed there.
    void refuseService(int port);
    // A callback that runs only while this search is the current one.
    template <typename F> auto forThisSearch(F f);
    // Ends the search when nothing ranked before the best finding is still running.
    void finishIfSettled();
    void finish();
    Finding base(Finding::Source source, const QString& where) const;

    Setup m_setup;
    QNetworkAccessManager m_network;
    DnsResolver* m_resolver = nullptr;
    QTimer m_deadline;
    QString m_address;
    QString m_domain;
    // The domain as the user typed it.
    QString m_shownDomain;
    bool m_running = false;
    quint64 m_search = 0;
    // The ranks of the sources still running (lower is more trusted).
    QList<int> m_pending;
    std::vector<Finding> m_findings;
    // Each finding's rank (lower is better), in the same order.
    std::vector<int> m_ranks;
    // The ports of the services the domain said it does not offer.
    QList<int> m_refusedPorts;
    // What runs for the search: requests and probes, stopped when it ends.
    std::vector<QPointer<QObject>> m_work;
};

} // namespace mervantic
