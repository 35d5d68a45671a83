/*
 * Builds one set of servers that account-finding tests share. A DNS server on a private loopback
 * address points the test domains at web servers, Dovecot servers and scripted POP3 servers,
 * several of which listen on their own loopback addresses. The constructor starts them in order
 * and stops at the first that fails, leaving the reason in m_why and the later pointers null.
 * setup() then hands a finder every test authority and the resolver. The world is built on the
 * first call to shared(), and a post routine releases the resolver before the application closes.
 */
#include "FinderWorld.h"

#include <QCoreApplication>

namespace mervantic::test {

namespace {

// A domain's autoconfiguration document naming one POP3 server (after an IMAP one).
QByteArray autoconfig(const QByteArray& host, int port, const QByteArray& socketType,
                      const QByteArray& username = "%EMAILADDRESS%") {
    // The IMAP server comes first, so a reader must skip it to reach the POP3 one. Host, port,
    // socket type and username are spliced in as they are, with no XML escaping.
    return R"(<?xml version="1.0"?>
<clientConfig version="1.1">
  <emailProvider id="example">
    <displayName>Example Mail</displayName>
    <incomingServer type="imap">
      <hostname>imap.ignored.test</hostname><port>993</port><socketType>SSL</socketType>
    </incomingServer>
    <incomingServer type="pop3">
      <hostname>)" +
           host + "</hostname><port>" + QByteArray::number(port) + "</port><socketType>" +
           socketType + "</socketType><username>" + username +
           R"(</username>
      <authentication>password-cleartext</authentication>
    </incomingServer>
  </emailProvider>
</clientConfig>
)";
}

} // namespace

FinderWorld& FinderWorld::shared() {
    // A function-local static: built once, on the first call, and kept until the program ends.
    static FinderWorld world;
    return world;
}

AccountFinder::Setup FinderWorld::setup() {
    AccountFinder::Setup setup;
    // The test authority, which signed the HTTPS certificate, is trusted, as are the authorities
    // of the two Dovecot servers signed by one. The self-signed server's authority is not added.
    setup.tls.extraAuthorities =
        authority.certificates() + dovecot->authority() + imapServer->authority();
    // A plain pointer: FinderWorld keeps the resolver, so a setup must not be used after the post
    // routine resets it.
    setup.tls.resolver = resolver.get();
    return setup;
}

FinderWorld::FinderWorld() {
    const QString webAt = web.toString();
    const QString popAt = pop.toString();
    DnsServer::Records records;
    // Each entry is a name and an address. Many names share the web address, and the web server
    // tells them apart by host name.
    records.hosts = {
        QStringLiteral("autoconfig.good.test,") + webAt,
        QStringLiteral("wellknown.test,") + webAt,
        QStringLiteral("autoconfig.broken.test,") + webAt,
        QStringLiteral("autoconfig.plain.test,") + plainWeb.toString(),
        // A web server that has no document for the domain, and one with too large a document.
        QStringLiteral("autoconfig.missing.test,") + webAt,
        QStringLiteral("autoconfig.huge.test,") + webAt,
        // Documents that move: to another host, to a host its certificate does not name, to
        // plain HTTP.
        QStringLiteral("autoconfig.moved.test,") + webAt,
        QStringLiteral("autoconfig.badmove.test,") + webAt,
        QStringLiteral("notnamed.test,") + webAt,
        QStringLiteral("autoconfig.plainmove.test,") + webAt,
        // A provider that offers IMAP alone.
        QStringLiteral("autoconfig.imaponly.test,") + webAt,
        // IMAP alone, found by trying its name.
        QStringLiteral("imap.imapguess.test,") + imapOnly.toString(),
        QStringLiteral("pop.srvhost.test,") + popAt,
        QStringLiteral("pop.guess.test,") + silent.toString(),
        QStringLiteral("mail.guess.test,") + popAt,
        QStringLiteral("pop.selfsigned.test,") + untrusted.toString(),
        QStringLiteral("mail.starttls.test,") + recording.toString(),
        // Greets, then stalls: no finding, however early its name is tried.
        QStringLiteral("pop.starttls.test,") + stalling.toString(),
        // A plain server found first, and one with STARTTLS after it.
        QStringLiteral("pop.mixed.test,") + plainPop.toString(),
        QStringLiteral("mail.mixed.test,") + recording.toString(),
        // A domain in another script, by its ASCII form.
        QStringLiteral("mail.xn--bcher-kva.test,") + popAt,
        // Its POP3 over TLS is decidedly not offered (the record below); Dovecot still listens.
        QStringLiteral("pop.nopop.test,") + popAt,
    };
    // The nopop.test record has "." as its target, which in SRV records says the service is
    // decidedly not offered. broken.test's record points at a working server even though its
    // autoconfig document is HTML.
    records.services = {QStringLiteral("_pop3s._tcp.broken.test,pop.srvhost.test,995,0,0"),
                        // A record naming its own domain's server, and one naming another's.
                        QStringLiteral("_pop3s._tcp.srvhost.test,pop.srvhost.test,995,0,0"),
                        QStringLiteral("_pop3s._tcp.elsewhere.test,pop.srvhost.test,995,0,0"),
                        QStringLiteral("_pop3s._tcp.nopop.test,.,0,0,0"),
                        // IMAP over TLS alone, by its record.
                        QStringLiteral("_imaps._tcp.imapsrv.test,imap.srvhost.test,993,0,0")};
    // Each entry is a domain, its mail exchanger and a preference of 10. Neither exchanger host
    // has an address entry here.
    records.mailExchangers = {QStringLiteral("plain.test,aspmx.l.google.com,10"),
                              QStringLiteral("hosted.test,hosted-test.mail.protection."
                                             "outlook.com,10")};
    // DNS starts first because everything later is reached by name through it.
    dns = std::make_unique<DnsServer>(privateLoopback(1), records);
    if (!dns->start()) {
        m_why = dns->why();
        return;
    }
    resolver = std::make_unique<DnsResolver>(dns->address());
    // A question still on its way when the program ends would wait for an answer the closing
    // application can no longer deliver: the resolver goes first.
    qAddPostRoutine([] { shared().resolver.reset(); });
    if (!authority.isValid()) {
        m_why = QStringLiteral("openssl could not make the test authority");
        return;
    }
    // One certificate names every HTTPS host served on the web address except notnamed.test. A
    // redirect there therefore fails verification, although the same server answers for it.
    const auto [certificate, key] = authority.issue(
        {QStringLiteral("autoconfig.good.test"), QStringLiteral("wellknown.test"),
         QStringLiteral("autoconfig.broken.test"), QStringLiteral("autoconfig.missing.test"),
         QStringLiteral("autoconfig.huge.test"), QStringLiteral("autoconfig.moved.test"),
         QStringLiteral("autoconfig.badmove.test"), QStringLiteral("autoconfig.plainmove.test"),
         QStringLiteral("autoconfig.imaponly.test")});
    // Implicit TLS on the standard HTTPS port, with the certificate just issued.
    https = std::make_unique<WebServer>(web, 443, certificate, key);
    https->serve("autoconfig.good.test", "/mail/config-v1.1.xml",
                 {200, autoconfig("pop.good.test", 995, "SSL", "%EMAILLOCALPART%")});
    https->serve("wellknown.test", "/.well-known/autoconfig/mail/config-v1.1.xml",
                 {200, autoconfig("mail.wellknown.test", 110, "STARTTLS")});
    https->serve("autoconfig.broken.test", "/mail/config-v1.1.xml",
                 {200, "<html><body>Moved to our new site!</body></html>"});
    // Three redirects: a 301 to a host the certificate names, a 302 to notnamed.test, which it
    // does not, and a 301 to plain HTTP.
    https->serve("autoconfig.moved.test", "/mail/config-v1.1.xml",
                 {301, {}, "https://autoconfig.good.test/mail/config-v1.1.xml?from=moved"});
    https->serve("autoconfig.badmove.test", "/mail/config-v1.1.xml",
                 {302, {}, "https://notnamed.test/config.xml"});
    https->serve("notnamed.test", "/config.xml",
                 {200, autoconfig("pop.notnamed.test", 995, "SSL")});
    https->serve("autoconfig.plainmove.test", "/mail/config-v1.1.xml",
                 {301, {}, "http://autoconfig.plain.test/mail/config-v1.1.xml"});
    // A valid document followed by 300 × 1024 = 307200 spaces, so only its size sets it apart from
    // a good one.
    https->serve("autoconfig.huge.test", "/mail/config-v1.1.xml",
                 {200, autoconfig("pop.huge.test", 995, "SSL") + QByteArray(300 * 1024, ' ')});
    // Lists an IMAP server and no POP3 one.
    https->serve("autoconfig.imaponly.test", "/mail/config-v1.1.xml", {200, R"(<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="imaponly">
  <incomingServer type="imap"><hostname>imap.imaponly.test</hostname><port>993</port>
    <socketType>SSL</socketType><username>%EMAILADDRESS%</username></incomingServer>
</emailProvider></clientConfig>
)"});
    // Plain HTTP on port 80, with no certificate, for the plainmove redirect and the plain domain.
    http = std::make_unique<WebServer>(plainWeb, 80);
    http->serve("autoconfig.plain.test", "/mail/config-v1.1.xml",
                {200, autoconfig("pop.plain.test", 110, "plain")});
    if (!https->isListening() || !http->isListening()) {
        m_why = QStringLiteral("the web servers cannot listen: ") + https->why();
        return;
    }
    // Listens on the standard POP3 ports 110 and 995 at the POP address. Its certificate holds
    // exactly the names whose host entries point at that address.
    DovecotServer::Setup setup;
    setup.address = popAt;
    setup.plainPort = 110;
    setup.tlsPort = 995;
    setup.certificateNames = {QStringLiteral("mail.guess.test"), QStringLiteral("pop.srvhost.test"),
                              QStringLiteral("mail.xn--bcher-kva.test"),
                              QStringLiteral("pop.nopop.test")};
    dovecot = std::make_unique<DovecotServer>(setup);
    DovecotServer::Setup own;
    own.address = untrusted.toString();
    own.plainPort = 110;
    own.tlsPort = 995;
    // Its certificate signs itself, and its authority is left out of setup(), so its TLS is not
    // verified.
    own.selfSigned = true;
    own.certificateNames = {QStringLiteral("pop.selfsigned.test")};
    selfSigned = std::make_unique<DovecotServer>(own);
    DovecotServer::Setup imap;
    imap.address = imapOnly.toString();
    imap.plainPort = 110;
    imap.tlsPort = 995;
    // This server listens for POP3 as well as IMAP, on the standard ports of both.
    imap.imap = true;
    imap.imapPort = 143;
    imap.imapTlsPort = 993;
    imap.certificateNames = {QStringLiteral("imap.imapguess.test")};
    imapServer = std::make_unique<DovecotServer>(imap);
    // The || stops at the first failure, so the servers after it are not started. The reason joins
    // all three why() texts.
    if (!dovecot->start() || !selfSigned->start() || !imapServer->start()) {
        m_why = dovecot->why() + selfSigned->why() + imapServer->why();
        return;
    }
    // Accepts on port 995 and never writes, so pop.guess.test is found but never answers.
    mute = std::make_unique<ScriptedServer>([](QTcpSocket*) {}, silent, 995);
    recorder = std::make_unique<ScriptedServer>(
        [this](QTcpSocket* peer) {
            peer->write("+OK ready\r\n");
            // Each connection gets its own list, addressed by index because appends to recorded
            // may move the lists it holds.
            const qsizetype connection = recorded.size();
            recorded.append(QList<QByteArray>());
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer, connection] {
                while (peer->canReadLine()) {
                    const QByteArray line = peer->readLine().trimmed();
                    recorded[connection].append(line);
                    // CAPA advertises USER and STLS, and every other command gets a bare +OK. STLS
                    // is therefore answered but no TLS begins, and every line sent afterwards,
                    // passwords included, is recorded.
                    if (line == "CAPA")
                        peer->write("+OK\r\nUSER\r\nSTLS\r\n.\r\n");
                    else
                        peer->write("+OK\r\n");
                }
            });
        },
        recording, 110);
    // Sends the greeting, then never reads what the client sends.
    staller = std::make_unique<ScriptedServer>(
        [](QTcpSocket* peer) { peer->write("+OK ready\r\n"); }, stalling, 110);
    // Its CAPA lacks STLS, so this server offers only plaintext.
    unencrypted = std::make_unique<ScriptedServer>(
        [](QTcpSocket* peer) {
            peer->write("+OK ready\r\n");
            ScriptedServer::answerLines(peer,
                                        {{"CAPA", "+OK\r\nUSER\r\n.\r\n"}, {"QUIT", "+OK\r\n"}});
        },
        plainPop, 110);
    // The last check sets m_why without returning, since nothing follows it.
    if (!mute->isListening() || !recorder->isListening() || !staller->isListening() ||
        !unencrypted->isListening())
        m_why = QStringLiteral("the scripted servers cannot listen");
}

} // namespace mervantic::test
