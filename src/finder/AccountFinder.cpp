/*
 * Looks for the mail server of an e-mail address along several paths at once and proposes the best
 * one it finds. find() first tries the provider table, and a hit there ends the search at once.
 * Without a hit, it starts two autoconfiguration fetches, four DNS service-record lookups, one
 * mail-exchanger lookup and ten server probes, each under a rank of its own. Every answer goes
 * through add(), which keeps the findings sorted by rank, and done(), which strikes its rank from
 * the pending list. The search ends when no pending rank could beat the best finding, at the time
 * limit, or on cancel(). Callbacks are tied to one search by forThisSearch(), so answers from an
 * older search change nothing.
 */
#include "finder/AccountFinder.h"

#include "finder/AutoconfigDocument.h"
#include "platform/ClientSocket.h"
#include "platform/DnsResolver.h"
#include "signin/Providers.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <algorithm>
#include <iterator>

namespace mervantic {

namespace {

// No autoconfiguration document comes near this.
constexpr qint64 kMostDocumentBytes = 256 * 1024;
// The moves from one address to another a fetch follows.
constexpr int kMostMoves = 5;

// A lower rank is proposed first. While a lower rank than the best finding is still pending, the
// search waits for it.
constexpr int kTableRank = 0;
constexpr int kAutoconfigRank = 10;
constexpr int kWellKnownRank = 11;
constexpr int kPop3sRecordRank = 20;
constexpr int kPop3RecordRank = 21;
// IMAP after POP3: an account the program has always checked is read the way it was.
constexpr int kImapsRecordRank = 22;
constexpr int kImapRecordRank = 23;
// The mail exchangers' provider guess ranks below every DNS service record.
constexpr int kExchangerRank = 30;
// The first of the ten guessed names. The probes take ranks 40 to 49.
constexpr int kGuessRank = 40;
// Why a document could not be had, in words of its own: the system's words name the address
// the host was found at and the query, which holds the user's address.
QString fetchTrouble(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("nothing listens there");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("no such host");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("no answer in time");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("its certificate is not trusted here, or the secure connection "
                              "failed");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("it moves to where it is not followed");
    default:
        return QStringLiteral("the document could not be fetched");
    }
}

// Added to the rank of a proposal without encryption.
constexpr int kUnprotectedPenalty = 1000;

// The names tried, on 995 (TLS) before 110 (plain, perhaps with STARTTLS).
const char* const kGuessPrefixes[] = {"pop.", "pop3.", "mail."};
// IMAP's names are tried after POP3's: an account is read the way the program has always read
// one where the domain offers both.
const char* const kImapGuessPrefixes[] = {"imap.", "mail."};
// 2 × (3 + 2) = 10 probes. find() lists exactly these ranks as pending, and tryServerNames() gives
// its probes the same ranks in the same count.
constexpr int kGuesses = 2 * (std::size(kGuessPrefixes) + std::size(kImapGuessPrefixes));

} // namespace

AccountFinder::AccountFinder(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_resolver(m_setup.tls.resolver) {
    // With no resolver in the setup, one is made with the environment's name server. Only when
    // that names a server is it also put into the setup's TLS part, which the probes' sockets are
    // built from.
    if (m_resolver == nullptr) {
        m_resolver = new DnsResolver(DnsResolver::nameServerFromEnvironment(), this);
        if (!m_resolver->nameServer().isNull())
            m_setup.tls.resolver = m_resolver;
    }
    // find() starts the deadline. When it fires, a running search ends with what has answered so
    // far.
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(m_setup.deadlineMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // A timeout that comes after the search has finished does nothing.
        if (!m_running)
            return;
        Q_EMIT progress(QStringLiteral("The search stopped at its time limit; what had not "
                                       "answered by then is left out"));
        finish();
    });
}

AccountFinder::~AccountFinder() {
    // m_running is cleared first, so that nothing the deletions below set off reaches a search
    // callback.
    m_running = false;
    for (const QPointer<QObject>& work : m_work)
        delete work.data();
}

QString AccountFinder::typedAddress(const QString& address) {
    QString trimmed = address.trimmed();
    // Nothing that is not seen or that steers what is: control characters, line breaks,
    // direction marks (U+202E would show "moc.elpmaxe" as "example.com"), blanks.
    for (const QChar c : trimmed) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || c.isSpace())
            return {};
    }
    // "jo@example.org." names the same domain as "jo@example.org".
    if (trimmed.endsWith(QLatin1Char('.')) && !trimmed.endsWith(QStringLiteral("..")))
        trimmed.chop(1);
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    // at is -1 when there is no "@", and 0 when the address starts with one. "jo@" has no domain.
    // All of these give an empty result.
    if (at < 1 || at == trimmed.size() - 1)
        return {};
    return trimmed;
}

QString AccountFinder::domainOf(const QString& address) {
    const QString typed = typedAddress(address);
    if (typed.isEmpty())
        return {};
    // A domain in the user's own script is looked up by its ASCII form (IDNA); one that has none
    // is no domain.
    const QString domain =
        QString::fromLatin1(QUrl::toAce(typed.mid(typed.lastIndexOf(QLatin1Char('@')) + 1)))
            .toLower();
    // A domain needs a dot, so "jo@localhost" is refused.
    if (!AutoconfigDocument::isHostName(domain) || !domain.contains(QLatin1Char('.')))
        return {};
    return domain;
}

template <typename F> auto AccountFinder::forThisSearch(F f) {
    // The search number is copied when the callback is made. An answer that arrives after the
    // search finished, or after a newer one started, is dropped.
    return [this, search = m_search, f = std::move(f)](auto&&... args) {
        if (m_running && search == m_search)
            f(std::forward<decltype(args)>(args)...);
    };
}

bool AccountFinder::find(const QString& address, QString* why) {
    // The earlier search reports "Search stopped" and its finished() before this one begins.
    if (m_running)
        cancel();
    const QString domain = domainOf(address);
    if (domain.isEmpty()) {
        if (why != nullptr)
            *why = QStringLiteral("This is not an e-mail address (name@domain)");
        return false;
    }
    // A new number makes every callback of the earlier search inert.
    ++m_search;
    // As the user typed it (the domain in its own script), less a final dot.
    m_address = typedAddress(address);
    m_shownDomain = m_address.mid(m_address.lastIndexOf(QLatin1Char('@')) + 1);
    m_domain = domain;
    m_findings.clear();
    m_ranks.clear();
    m_pending.clear();
    m_refusedPorts.clear();
    m_running = true;
    m_deadline.start();
    // The table comes before anything is pending. A table hit, or a provider with no POP3,
    // finishes the search here, so no lookup starts.
    fromTable();
    if (!m_running)
        return true;
    // Each path ends by calling done() with its own rank. Until then, its rank keeps a worse
    // finding from ending the search.
    m_pending = {kAutoconfigRank,  kWellKnownRank,  kPop3sRecordRank, kPop3RecordRank,
                 kImapsRecordRank, kImapRecordRank, kExchangerRank};
    for (int i = 0; i < kGuesses; ++i)
        m_pending.append(kGuessRank + i);
    // Only this fetch carries the address as a query; the well-known path is fetched without it.
    fetchAutoconfig(QStringLiteral("autoconfig.") + m_domain,
                    QStringLiteral("/mail/config-v1.1.xml"), kAutoconfigRank);
    fetchAutoconfig(m_domain, QStringLiteral("/.well-known/autoconfig/mail/config-v1.1.xml"),
                    kWellKnownRank);
    lookUpServiceRecords(QStringLiteral("_pop3s._tcp."), Security::Tls, kPop3sRecordRank);
    lookUpServiceRecords(QStringLiteral("_pop3._tcp."), Security::StartTls, kPop3RecordRank);
    lookUpServiceRecords(QStringLiteral("_imaps._tcp."), Security::Tls, kImapsRecordRank,
                         Protocol::Imap);
    lookUpServiceRecords(QStringLiteral("_imap._tcp."), Security::StartTls, kImapRecordRank,
                         Protocol::Imap);
    lookUpMailExchangers(kExchangerRank);
    tryServerNames(kGuessRank);
    return true;
}

void AccountFinder::cancel() {
    if (!m_running)
        return;
    Q_EMIT progress(QStringLiteral("Search stopped"));
    finish();
}

// The display name and the user name start as the whole address. A path may replace the user name,
// as an autoconfiguration document does.
Finding AccountFinder::base(Finding::Source source, const QString& where) const {
    Finding finding;
    finding.source = source;
    finding.where = where;
    finding.displayName = m_address;
    finding.username = m_address;
    return finding;
}

// A provider's account: its POP3 server, how it signs in, and what must be done first.
static void fillFromProvider(Finding& finding, const Provider& provider) {
    finding.providerName = provider.name;
    finding.server = provider.pop3Server;
    finding.port = provider.port;
    finding.security = provider.security;
    finding.firstStep = provider.firstStep;
    // Where a password no longer works, OAuth2 is the only way; elsewhere the password (an app
    // password, mostly) is the simpler one, and the Sign-In stays a choice.
    if (!provider.oauth.isEmpty() && !provider.passwordSignIn)
        finding.oauthProvider = provider.oauth;
}

void AccountFinder::fromTable() {
    const Provider* provider = Providers::ofAddress(m_address);
    if (provider == nullptr)
        return;
    // A known provider without POP3 ends the search with no finding and its first step. The other
    // paths are never tried.
    if (provider->pop3Server.isEmpty()) {
        Q_EMIT progress(provider->name + QStringLiteral(" offers no POP3 access: ") +
                        provider->firstStep);
        finish();
        return;
    }
    Finding finding = base(Finding::Source::Table, provider->name);
    fillFromProvider(finding, *provider);
    // Rank 0 is the best rank there is, and finish() proposes it at once.
    add(finding, kTableRank);
    finish();
}

void AccountFinder::fetchAutoconfig(const QString& host, const QString& path, int rank) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    // The address is sent only to the domain's autoconfig host.
    if (rank == kAutoconfigRank) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("emailaddress"), m_address);
        url.setQuery(query);
    }
    fetch(url, rank, 0);
}

void AccountFinder::fetch(const QUrl& url, int rank, int moves) {
    // Every name is looked up here (through the name server given, else the system's), and the
    // address it is found at asked for it by name: the same way for the first host and for
    // each host a move leads to, whose own name its certificate must hold.
    const QString host = url.host();
    m_resolver->addresses(
        host, forThisSearch([this, url, host, rank, moves](const QList<QHostAddress>& found) {
            // A name that finds no address settles this path's rank.
            if (found.isEmpty()) {
                Q_EMIT progress(QStringLiteral("No autoconfiguration: no host ") + host);
                done(rank);
                return;
            }
            QUrl direct = url;
            // Only the first address is asked. The path and the query stay as they are, and only
            // the host becomes the address.
            direct.setHost(found.first().toString());
            request(direct, url, rank, moves);
        }));
}

void AccountFinder::request(const QUrl& direct, const QUrl& named, int rank, int moves) {
    const QString host = named.host();
    QNetworkRequest request(direct);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The trusted authorities are the defaults, those named by the environment and the setup's
    // extra ones. The certificate is checked against the name, not the address in the URL.
    tls.addCaCertificates(authoritiesNamedByEnvironment());
    if (!m_setup.tls.extraAuthorities.isEmpty())
        tls.addCaCertificates(m_setup.tls.extraAuthorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setPeerVerifyName(host);
    // The server is reached by address, so the Host header carries the name it is asked for.
    request.setRawHeader("Host", host.toUtf8());
    request.setTransferTimeout(m_setup.probeTimeoutMs);
    // Moves are followed here, one host at a time, so that each is looked up and named as the
    // first was; never to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    // A QPointer is kept so that finish() can abort the reply, and so that a reply already deleted
    // leaves a null entry.
    m_work.emplace_back(reply);
    const QString shownUrl = named.toString(QUrl::RemoveQuery);
    // total is -1 when the size is unknown, so what has been received is checked as well. The
    // property is set before abort(), so onAutoconfig reports the size and not a cancelled fetch.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMostDocumentBytes || total > kMostDocumentBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            forThisSearch([this, reply, named, shownUrl, rank, moves] {
                // A move goes on to the next host under the same rank. Anything else is read as
                // the document.
                if (followMove(reply, named, shownUrl, rank, moves))
                    return;
                onAutoconfig(reply, shownUrl, rank);
            }));
}

bool AccountFinder::followMove(QNetworkReply* reply, const QUrl& named, const QString& shownUrl,
                               int rank, int moves) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a reply without error and with one of the five move statuses counts as a move.
    // Everything else goes to onAutoconfig().
    if (reply->error() != QNetworkReply::NoError ||
        (status != 301 && status != 302 && status != 303 && status != 307 && status != 308))
        return false;
    reply->deleteLater();
    // The target is resolved against the named URL, so a relative Location such as "/mail/x.xml"
    // stays on the named host, not on its address. The header is cut to 2048 bytes.
    const QUrl target = named.resolved(
        QUrl(QString::fromUtf8(reply->rawHeader("Location").left(2048)), QUrl::StrictMode));
    if (!target.isValid() || target.scheme() != QLatin1String("https") || target.host().isEmpty()) {
        Q_EMIT progress(QStringLiteral("No autoconfiguration at ") + shownUrl +
                        QStringLiteral(": it moves to an address that is not HTTPS, which is "
                                       "not followed"));
        done(rank);
        return true;
    }
    // moves starts at 0, and each followed move adds 1. The fetch with moves = 5 that moves again
    // is stopped, so five moves are followed at most.
    if (moves >= kMostMoves) {
        Q_EMIT progress(QStringLiteral("No autoconfiguration at ") + shownUrl +
                        QStringLiteral(": it moves on more than %1 times").arg(kMostMoves));
        done(rank);
        return true;
    }
    Q_EMIT progress(QStringLiteral("The autoconfiguration at ") + shownUrl +
                    QStringLiteral(" moves to ") + target.toString(QUrl::RemoveQuery));
    fetch(target, rank, moves + 1);
    return true;
}

void AccountFinder::onAutoconfig(QNetworkReply* reply, const QString& shownUrl, int rank) {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply aborted at the size limit, and a body over the limit that arrived all at once, are
    // both too large.
    const bool tooLarge =
        reply->property("tooLarge").toBool() || reply->bytesAvailable() > kMostDocumentBytes;
    if (tooLarge || reply->error() != QNetworkReply::NoError || status != 200) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // A status of 0 means there was no HTTP answer, so the network error is put into words
        // instead.
        Q_EMIT progress(
            QStringLiteral("No autoconfiguration at ") + shownUrl + QStringLiteral(": ") +
            (tooLarge ? QStringLiteral("the document is larger than %1 KB, more than any such "
                                       "document")
                            .arg(kMostDocumentBytes / 1024)
             : status != 0 && status != 200
                 ? QStringLiteral("the server answered %1%2")
                       .arg(status)
                       .arg(reason.isEmpty()
                                ? QString()
                                : QStringLiteral(" (") + reason.left(80) + QLatin1Char(')'))
                 : fetchTrouble(reply->error())));
        done(rank);
        return;
    }
    QString why;
    const AutoconfigDocument document =
        AutoconfigDocument::parse(reply->read(kMostDocumentBytes), m_address, &why);
    if (document.pop3Servers.isEmpty() && document.imapServers.isEmpty()) {
        Q_EMIT progress(QStringLiteral("The autoconfiguration at ") + shownUrl +
                        QStringLiteral(" is of no use: ") + why);
        done(rank);
        return;
    }
    // POP3 where the domain offers it, as the program has always read accounts; else IMAP.
    const bool imap = document.pop3Servers.isEmpty();
    // The first server listed for the chosen protocol is the one proposed.
    const AutoconfigDocument::Pop3Server& server =
        imap ? document.imapServers.first() : document.pop3Servers.first();
    Finding finding = base(Finding::Source::Autoconfig, shownUrl);
    finding.protocol = imap ? Protocol::Imap : Protocol::Pop3;
    finding.server = server.hostname;
    finding.port = server.port;
    finding.security = server.security;
    // A user name in the document replaces the address.
    if (!server.username.isEmpty())
        finding.username = server.username;
    if (const Provider* provider = Providers::ofServer(server.hostname)) {
        finding.providerName = provider->name;
        finding.firstStep = provider->firstStep;
        // OAuth2 is offered only when the document names it and the table knows the server's
        // provider.
        if (server.oauth2 && !provider->oauth.isEmpty())
            finding.oauthProvider = provider->oauth;
    }
    // add() will also rank this finding below every protected one.
    if (finding.security == Security::None)
        finding.warning = QStringLiteral("The domain names a server without encryption: the "
                                         "password would cross the network as it is.");
    add(finding, rank);
    done(rank);
}

void AccountFinder::lookUpServiceRecords(const QString& service, Security security, int rank,
                                         Protocol protocol) {
    const QString name = service + m_domain;
    m_resolver->services(
        name, forThisSearch([this, name, security, rank,
                             protocol](const QList<DnsResolver::Service>& all) {
            // A lone target of "." says the service is decidedly not offered: nothing is guessed
            // past it for that service (RFC 2782, 6186).
            if (all.size() == 1 && all.first().target.isEmpty()) {
                Q_EMIT progress(
                    QStringLiteral("The domain says it offers no %1%2 (its DNS service "
                                   "record %3 names no server)")
                        .arg(protocolText(protocol),
                             security == Security::Tls ? QStringLiteral(" over TLS") : QString(),
                             name));
                // The service's usual port is refused. For example, "_pop3s._tcp." refuses 995,
                // and every guess on 995 is dropped, found or still to come.
                if (protocol == Protocol::Pop3)
                    refuseService(security == Security::Tls ? 995 : 110);
                else
                    refuseService(security == Security::Tls ? 993 : 143);
                done(rank);
                return;
            }
            // The first record in the order given that names a host name and a port is used.
            const auto usable = std::find_if(all.begin(), all.end(), [](const auto& record) {
                return AutoconfigDocument::isHostName(record.target) && record.port > 0;
            });
            if (usable == all.end()) {
                Q_EMIT progress(QStringLiteral("No DNS service record ") + name);
                done(rank);
                return;
            }
            Finding finding = base(Finding::Source::ServiceRecord, name);
            finding.protocol = protocol;
            finding.server = usable->target.toLower();
            finding.port = usable->port;
            finding.security = security;
            // A record may name a server anywhere: one outside the domain is its host's, or
            // whoever changed the record's, and the user confirms it (RFC 6186, section 6).
            if (finding.server != m_domain &&
                !finding.server.endsWith(QLatin1Char('.') + m_domain)) {
                finding.warning =
                    QStringLiteral("The domain's DNS record names a server outside it, %1: "
                                   "%2's mail may be hosted there, or the record may not be "
                                   "what %2 put there.")
                        .arg(finding.server, m_shownDomain);
                finding.confirmation =
                    QStringLiteral("Use %1, A Server Outside %2, For This Account?")
                        .arg(finding.server, m_shownDomain);
            }
            // Only the provider's name and first step are taken. The server and the port stay the
            // record's own.
            if (const Provider* provider = Providers::ofServer(finding.server)) {
                finding.providerName = provider->name;
                finding.firstStep = provider->firstStep;
            }
            add(finding, rank);
            done(rank);
        }));
}

void AccountFinder::lookUpMailExchangers(int rank) {
    m_resolver->mailExchangers(
        m_domain, forThisSearch([this, rank](const QStringList& hosts) {
            // The first exchanger whose provider the table knows decides.
            for (const QString& host : hosts) {
                const Provider* provider = Providers::ofMailExchanger(host);
                if (provider == nullptr)
                    continue;
                // A provider without POP3 ends this path with a message and no finding.
                if (provider->pop3Server.isEmpty()) {
                    Q_EMIT progress(QStringLiteral("The domain's mail is at ") + provider->name +
                                    QStringLiteral(", which offers no POP3 access"));
                    break;
                }
                Finding finding = base(Finding::Source::MailExchanger, host);
                fillFromProvider(finding, *provider);
                add(finding, rank);
                done(rank);
                return;
            }
            // Exchangers that the table does not know are passed over without a message.
            if (hosts.isEmpty())
                Q_EMIT progress(QStringLiteral("No mail exchanger for ") + m_domain);
            done(rank);
        }));
}

void AccountFinder::tryServerNames(int firstRank) {
    int rank = firstRank;
    // rank is taken by reference and grows after each probe. Each callback copies the value the
    // probe had when it started.
    const auto tryName = [this, &rank](const QString& host, int port, bool tls, Protocol protocol) {
        auto* probe = new ServerProbe(std::make_unique<ClientSocket>(m_setup.tls),
                                      m_setup.probeTimeoutMs, this);
        m_work.emplace_back(probe);
        connect(probe, &ServerProbe::finished, this,
                forThisSearch([this, probe, rank, host, port, protocol](const auto& result) {
                    probe->deleteLater();
                    onProbe(rank, host, port, protocol, result);
                }));
        probe->start(host, port, tls, protocol);
        ++rank;
    };
    // Probe order and ranks: pop., pop3., mail. on 995 (40–42), then on 110 (43–45), then imap.,
    // mail. on 993 (46–47), then on 143 (48–49).
    for (const bool tls : {true, false}) {
        for (const char* prefix : kGuessPrefixes)
            tryName(QLatin1String(prefix) + m_domain, tls ? 995 : 110, tls, Protocol::Pop3);
    }
    for (const bool tls : {true, false}) {
        for (const char* prefix : kImapGuessPrefixes)
            tryName(QLatin1String(prefix) + m_domain, tls ? 993 : 143, tls, Protocol::Imap);
    }
}

void AccountFinder::onProbe(int rank, const QString& host, int port, Protocol protocol,
                            const ServerProbe::Result& result) {
    const QString where = QStringLiteral("%1, port %2").arg(host).arg(port);
    // A port that a DNS record refused while the probe ran is dropped without a message.
    if (m_refusedPorts.contains(port)) {
        done(rank);
        return;
    }
    switch (result.outcome) {
    case ServerProbe::Outcome::Speaks:
    case ServerProbe::Outcome::UntrustedCertificate: {
        Finding finding = base(Finding::Source::Guess, where);
        finding.server = host;
        finding.protocol = protocol;
        finding.port = port;
        finding.needsAcceptance = true;
        // 995 and 993 are TLS from the start. On 110 and 143, STARTTLS is used when the server
        // offers it. Otherwise the finding has no encryption and gets the warning.
        if (port == 995 || port == 993) {
            finding.security = Security::Tls;
        } else if (result.offersStartTls) {
            finding.security = Security::StartTls;
        } else {
            finding.security = Security::None;
            finding.warning = QStringLiteral("This server offers no encryption: the password "
                                             "would cross the network as it is.");
        }
        // A server with an untrusted certificate is still proposed, with its certificate and the
        // trouble, for the user to accept.
        if (result.outcome == ServerProbe::Outcome::UntrustedCertificate) {
            finding.untrustedCertificate = result.certificate;
            finding.certificateTrouble = result.trouble;
        }
        Q_EMIT progress(QStringLiteral("A %1 server answers at ").arg(protocolText(protocol)) +
                        where +
                        (result.outcome == ServerProbe::Outcome::UntrustedCertificate
                             ? QStringLiteral(" (its certificate is not trusted here)")
                             : QString()));
        add(finding, rank);
        break;
    }
    case ServerProbe::Outcome::OtherProtocol:
        Q_EMIT progress(QStringLiteral("What answers at ") + where + QStringLiteral(" is not ") +
                        protocolText(protocol) +
                        (result.description.isEmpty()
                             ? QString()
                             : QStringLiteral(" (") + result.description + QLatin1Char(')')));
        break;
    case ServerProbe::Outcome::NoAnswer:
        Q_EMIT progress(QStringLiteral("No answer at ") + where +
                        (result.description.isEmpty()
                             ? QString()
                             : QStringLiteral(" (") + result.description + QLatin1Char(')')));
        break;
    case ServerProbe::Outcome::NameNotLookedUp:
        Q_EMIT progress(QStringLiteral("The name ") + host +
                        QStringLiteral(" could not be looked up: ") + result.description);
        break;
    case ServerProbe::Outcome::NoConnection:
        Q_EMIT progress(QStringLiteral("Nothing at ") + where +
                        (result.description.isEmpty()
                             ? QString()
                             : QStringLiteral(" (") + result.description + QLatin1Char(')')));
        break;
    }
    // Every outcome settles its rank, whether it gave a finding or not.
    done(rank);
}

void AccountFinder::refuseService(int port) {
    if (m_refusedPorts.contains(port))
        return;
    m_refusedPorts.append(port);
    // Servers already found by their name on that port are no longer proposed.
    for (std::size_t i = m_findings.size(); i-- > 0;) {
        if (m_findings[i].source == Finding::Source::Guess && m_findings[i].port == port) {
            m_findings.erase(m_findings.begin() + static_cast<std::ptrdiff_t>(i));
            m_ranks.erase(m_ranks.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void AccountFinder::add(Finding finding, int rank) {
    // A proposal that protects the password ranks above every one that does not, wherever
    // that came from.
    if (finding.security == Security::None)
        rank += kUnprotectedPenalty;
    // upper_bound puts a new rank after equal ones, so equal ranks keep the order they arrived in.
    // For example, ranks [20, 1043] with a new 21 become [20, 21, 1043].
    const auto at = std::upper_bound(m_ranks.begin(), m_ranks.end(), rank);
    const auto index = at - m_ranks.begin();
    m_ranks.insert(at, rank);
    m_findings.insert(m_findings.begin() + index, finding);
    // found() is emitted for every finding, including one that refuseService() removes later.
    Q_EMIT found(finding);
}

void AccountFinder::done(int rank) {
    // Striking a rank that is not pending does nothing.
    m_pending.removeAll(rank);
    finishIfSettled();
}

void AccountFinder::finishIfSettled() {
    if (!m_running)
        return;
    // With no finding, the best is INT_MAX, so any pending rank beats it. For example, with a
    // finding at 20, pending ranks 11 and 30 keep the search running. Once 11 is done, only 30
    // remains, and the search finishes.
    const int best = m_ranks.empty() ? std::numeric_limits<int>::max() : m_ranks.front();
    const bool better =
        std::any_of(m_pending.begin(), m_pending.end(), [best](int rank) { return rank < best; });
    if (!better)
        finish();
}

void AccountFinder::finish() {
    // The search finishes once. The timer, cancel() and later answers then do nothing.
    if (!m_running)
        return;
    // m_running is cleared before the aborts, so the finished() signals those aborts may send are
    // dropped by forThisSearch.
    m_running = false;
    m_deadline.stop();
    m_pending.clear();
    // m_work is emptied as it is walked. Replies are aborted, other work is deleted later, and
    // entries already deleted are skipped.
    for (const QPointer<QObject>& work : std::exchange(m_work, {})) {
        if (auto* reply = qobject_cast<QNetworkReply*>(work.data())) {
            reply->abort();
            reply->deleteLater();
        } else if (work) {
            work->deleteLater();
        }
    }
    std::optional<Finding> best;
    // The front of the list has the lowest rank. With no finding, finished() gets nothing.
    if (!m_findings.empty())
        best = m_findings.front();
    Q_EMIT finished(best);
}

} // namespace mervantic
