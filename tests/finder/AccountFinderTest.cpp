#include "finder/AccountFinder.h"

#include "EventLoop.h"
#include "FinderWorld.h"
#include "Printers.h"
#include "finder/AutoconfigDocument.h"
#include "platform/DnsResolver.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>
#include <memory>

namespace mervantic {
namespace {

using test::FinderWorld;

struct Search {
    std::optional<Finding> best;
    QStringList progress;
    int found = 0;
};

// Searches for `address` in the world, or as `setup` reaches it, to the search's end.
Search search(const QString& address,
              const AccountFinder::Setup& setup = FinderWorld::shared().setup()) {
    AccountFinder finder(setup);
    Search result;
    bool over = false;
    QObject::connect(&finder, &AccountFinder::progress,
                     [&](const QString& line) { result.progress << line; });
    QObject::connect(&finder, &AccountFinder::found, [&](const Finding&) { ++result.found; });
    QObject::connect(&finder, &AccountFinder::finished, [&](const std::optional<Finding>& best) {
        result.best = best;
        over = true;
    });
    EXPECT_TRUE(finder.find(address));
    EXPECT_TRUE(test::waitUntil([&] { return over; }, 10000));
    return result;
}

class AccountFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FinderWorld::shared().ready())
            FAIL() << FinderWorld::shared().why().toStdString();
    }
};

// Each domain is answered by the source the world gives it, the most trusted first.
TEST_F(AccountFinderTest, EachDomainIsProposedFromTheMostTrustedSourceThatKnowsIt) {
    using Source = Finding::Source;
    const struct {
        const char* address;
        Source source;
        QString where;
        QString server;
        int port;
        Security security;
        QString username;
        QString oauth;
        bool needsAcceptance;
    } cases[] = {
        {"alice@gmail.com", Source::Table, QStringLiteral("Gmail"), QStringLiteral("pop.gmail.com"),
         995, Security::Tls, QStringLiteral("alice@gmail.com"), QString(), false},
        {"bob@hotmail.com", Source::Table, QStringLiteral("Outlook.com"),
         QStringLiteral("outlook.office365.com"), 995, Security::Tls,
         QStringLiteral("bob@hotmail.com"), QStringLiteral("Microsoft"), false},
        {"carol@good.test", Source::Autoconfig,
         QStringLiteral("https://autoconfig.good.test/mail/config-v1.1.xml"),
         QStringLiteral("pop.good.test"), 995, Security::Tls, QStringLiteral("carol"), QString(),
         false},
        {"dan@wellknown.test", Source::Autoconfig,
         QStringLiteral("https://wellknown.test/.well-known/autoconfig/mail/config-v1.1.xml"),
         QStringLiteral("mail.wellknown.test"), 110, Security::StartTls,
         QStringLiteral("dan@wellknown.test"), QString(), false},
        // The document is damaged (served as HTML): the service record answers.
        {"erin@broken.test", Source::ServiceRecord, QStringLiteral("_pop3s._tcp.broken.test"),
         QStringLiteral("pop.srvhost.test"), 995, Security::Tls, QStringLiteral("erin@broken.test"),
         QString(), false},
        // Its autoconfiguration is over plain HTTP only, which is never asked; Google hosts
        // its mail.
        {"fay@plain.test", Source::MailExchanger, QStringLiteral("aspmx.l.google.com"),
         QStringLiteral("pop.gmail.com"), 995, Security::Tls, QStringLiteral("fay@plain.test"),
         QString(), false},
        {"gil@hosted.test", Source::MailExchanger,
         QStringLiteral("hosted-test.mail.protection.outlook.com"),
         QStringLiteral("outlook.office365.com"), 995, Security::Tls,
         QStringLiteral("gil@hosted.test"), QStringLiteral("Microsoft"), false},
        // pop.guess.test never greets; mail.guess.test answers, after it in the order tried.
        {"gus@guess.test", Source::Guess, QStringLiteral("mail.guess.test, port 995"),
         QStringLiteral("mail.guess.test"), 995, Security::Tls, QStringLiteral("gus@guess.test"),
         QString(), true},
        // Only port 110 answers there, and it offers STARTTLS; pop.starttls.test, tried first,
        // greets and then stalls, which finds nothing.
        {"ida@starttls.test", Source::Guess, QStringLiteral("mail.starttls.test, port 110"),
         QStringLiteral("mail.starttls.test"), 110, Security::StartTls,
         QStringLiteral("ida@starttls.test"), QString(), true},
        // pop.mixed.test, tried first, offers no encryption: the one with STARTTLS ranks above.
        {"kim@mixed.test", Source::Guess, QStringLiteral("mail.mixed.test, port 110"),
         QStringLiteral("mail.mixed.test"), 110, Security::StartTls,
         QStringLiteral("kim@mixed.test"), QString(), true},
        // A domain in the user's own script, looked up by its ASCII form, kept as typed.
        {"lu@b\u00fccher.test", Source::Guess, QStringLiteral("mail.xn--bcher-kva.test, port 995"),
         QStringLiteral("mail.xn--bcher-kva.test"), 995, Security::Tls,
         QStringLiteral("lu@b\u00fccher.test"), QString(), true},
        // A final dot names the same domain, and is not kept.
        {"gus@guess.test.", Source::Guess, QStringLiteral("mail.guess.test, port 995"),
         QStringLiteral("mail.guess.test"), 995, Security::Tls, QStringLiteral("gus@guess.test"),
         QString(), true},
        // The domain says it offers no POP3 over TLS: its server is not proposed on 995, though
        // it answers there.
        {"max@nopop.test", Source::Guess, QStringLiteral("pop.nopop.test, port 110"),
         QStringLiteral("pop.nopop.test"), 110, Security::StartTls,
         QStringLiteral("max@nopop.test"), QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Search found = search(QString::fromUtf8(c.address));
        ASSERT_TRUE(found.best.has_value()) << found.progress.join(QLatin1Char('\n')).toStdString();
        const Finding& best = *found.best;
        EXPECT_EQ(best.source, c.source);
        EXPECT_EQ(best.where, c.where);
        EXPECT_EQ(best.server, c.server);
        EXPECT_EQ(best.port, c.port);
        EXPECT_EQ(best.security, c.security);
        EXPECT_EQ(best.username, c.username);
        EXPECT_EQ(best.oauthProvider, c.oauth);
        EXPECT_EQ(best.needsAcceptance, c.needsAcceptance);
        EXPECT_TRUE(best.untrustedCertificate.isEmpty());
    }
    EXPECT_TRUE(FinderWorld::shared().http->requests().isEmpty())
        << "plain HTTP was asked for an autoconfiguration";
}

// A domain that offers IMAP and no POP3 is proposed as an IMAP account, by its document, its
// service record or its name tried; where it offers both, POP3 stays what is proposed.
TEST_F(AccountFinderTest, ADomainWithImapAloneIsProposedAsImap) {
    using Source = Finding::Source;
    const struct {
        const char* address;
        Source source;
        QString where;
        QString server;
        int port;
        Protocol protocol;
    } cases[] = {
        {"nia@imaponly.test", Source::Autoconfig,
         QStringLiteral("https://autoconfig.imaponly.test/mail/config-v1.1.xml"),
         QStringLiteral("imap.imaponly.test"), 993, Protocol::Imap},
        {"oli@imapsrv.test", Source::ServiceRecord, QStringLiteral("_imaps._tcp.imapsrv.test"),
         QStringLiteral("imap.srvhost.test"), 993, Protocol::Imap},
        // Found by trying its name, asked for its capabilities only.
        {"pia@imapguess.test", Source::Guess, QStringLiteral("imap.imapguess.test, port 993"),
         QStringLiteral("imap.imapguess.test"), 993, Protocol::Imap},
        // Its document names an IMAP server before the POP3 one.
        {"carol@good.test", Source::Autoconfig,
         QStringLiteral("https://autoconfig.good.test/mail/config-v1.1.xml"),
         QStringLiteral("pop.good.test"), 995, Protocol::Pop3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Search found = search(QString::fromUtf8(c.address));
        ASSERT_TRUE(found.best.has_value()) << found.progress.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(found.best->source, c.source);
        EXPECT_EQ(found.best->where, c.where);
        EXPECT_EQ(found.best->server, c.server);
        EXPECT_EQ(found.best->port, c.port);
        EXPECT_EQ(found.best->security, Security::Tls);
        EXPECT_EQ(found.best->protocol, c.protocol);
        const QList<Finding::Field> fields = found.best->fields();
        const bool saysImap = std::any_of(fields.begin(), fields.end(), [](const auto& field) {
            return field.name == QStringLiteral("Protocol") &&
                   field.value == QStringLiteral("IMAP");
        });
        EXPECT_EQ(saysImap, c.protocol == Protocol::Imap);
    }
}

// A document that moves is followed as a browser follows it, by the new host's name, whose
// certificate must hold that name; never to plain HTTP.
TEST_F(AccountFinderTest, ADocumentThatMovesIsFollowedByTheNewHostsName) {
    FinderWorld& world = FinderWorld::shared();
    const Search moved = search(QStringLiteral("ray@moved.test"));
    ASSERT_TRUE(moved.best.has_value()) << moved.progress.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(moved.best->source, Finding::Source::Autoconfig);
    EXPECT_EQ(moved.best->server, QStringLiteral("pop.good.test"));
    EXPECT_EQ(moved.best->where,
              QStringLiteral("https://autoconfig.good.test/mail/config-v1.1.xml"));
    EXPECT_TRUE(moved.progress.contains(
        QStringLiteral("The autoconfiguration at https://autoconfig.moved.test/mail/"
                       "config-v1.1.xml moves to https://autoconfig.good.test/mail/"
                       "config-v1.1.xml")));

    const Search misnamed = search(QStringLiteral("sam@badmove.test"));
    EXPECT_TRUE(!misnamed.best || misnamed.best->source != Finding::Source::Autoconfig);
    EXPECT_TRUE(misnamed.progress.contains(
        QStringLiteral("No autoconfiguration at https://notnamed.test/config.xml: its "
                       "certificate is not trusted here, or the secure connection failed")))
        << misnamed.progress.join(QLatin1Char('\n')).toStdString();

    const qsizetype plainAsked = world.http->requests().size();
    const Search plain = search(QStringLiteral("tim@plainmove.test"));
    EXPECT_TRUE(plain.progress.contains(
        QStringLiteral("No autoconfiguration at https://autoconfig.plainmove.test/mail/"
                       "config-v1.1.xml: it moves to an address that is not HTTPS, which is not "
                       "followed")))
        << plain.progress.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(world.http->requests().size(), plainAsked);
}

// A DNS record may name a server anywhere: one outside the domain is proposed with whose it
// is, and only with the user's Yes; one inside it needs none.
TEST_F(AccountFinderTest, AServiceRecordNamingAServerOutsideTheDomainIsConfirmed) {
    const Search outside = search(QStringLiteral("pat@elsewhere.test"));
    ASSERT_TRUE(outside.best.has_value());
    EXPECT_EQ(outside.best->source, Finding::Source::ServiceRecord);
    EXPECT_EQ(outside.best->server, QStringLiteral("pop.srvhost.test"));
    EXPECT_EQ(outside.best->confirmation,
              QStringLiteral("Use pop.srvhost.test, A Server Outside elsewhere.test, For This "
                             "Account?"));
    EXPECT_TRUE(outside.best->warning.contains(QStringLiteral("outside it, pop.srvhost.test")));
    const Search inside = search(QStringLiteral("quin@srvhost.test"));
    ASSERT_TRUE(inside.best.has_value());
    EXPECT_EQ(inside.best->source, Finding::Source::ServiceRecord);
    EXPECT_TRUE(inside.best->confirmation.isEmpty());
    EXPECT_TRUE(inside.best->warning.isEmpty());
}

// A business's domain whose mail Microsoft 365 receives is told its administrator's first step,
// not Outlook.com's settings.
TEST_F(AccountFinderTest, AMicrosoft365DomainIsToldItsAdministratorsFirstStep) {
    const Search found = search(QStringLiteral("gil@hosted.test"));
    ASSERT_TRUE(found.best.has_value());
    EXPECT_EQ(found.best->providerName, QStringLiteral("Microsoft 365"));
    EXPECT_TRUE(found.best->firstStep.startsWith(
        QStringLiteral("Your organisation's administrator must allow POP for your mailbox")))
        << found.best->firstStep.toStdString();
    EXPECT_FALSE(found.best->firstStep.contains(QStringLiteral("Outlook.com's settings")));
}

// A document that cannot be had is said in words of the search's own: what the server answered,
// or that it is too large; never the address the name was found at, nor the user's address that
// the question carried.
TEST_F(AccountFinderTest, ADocumentNotHadIsSaidInItsOwnWords) {
    FinderWorld& world = FinderWorld::shared();
    const Search missing = search(QStringLiteral("ned@missing.test"));
    EXPECT_TRUE(missing.progress.contains(
        QStringLiteral("No autoconfiguration at https://autoconfig.missing.test/mail/"
                       "config-v1.1.xml: the server answered 404 (Whatever)")))
        << missing.progress.join(QLatin1Char('\n')).toStdString();
    const Search huge = search(QStringLiteral("oz@huge.test"));
    EXPECT_TRUE(huge.progress.contains(
        QStringLiteral("No autoconfiguration at https://autoconfig.huge.test/mail/"
                       "config-v1.1.xml: the document is larger than 256 KB, more than any such "
                       "document")))
        << huge.progress.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : missing.progress + huge.progress) {
        EXPECT_FALSE(line.contains(world.web.toString())) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("emailaddress"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("ned%40")) ||
                     line.contains(QStringLiteral("oz%40")))
            << line.toStdString();
    }
}

// A name server that fails is said as such, not as a host that does not exist or does not
// answer.
TEST_F(AccountFinderTest, ANameServerThatFailsIsNoHostThatIsMissing) {
    // Answers every question at once with SERVFAIL: the question sent back, marked an answer.
    QUdpSocket failing;
    ASSERT_TRUE(failing.bind(test::privateLoopback(11), 53));
    QObject::connect(&failing, &QUdpSocket::readyRead, [&failing] {
        while (failing.hasPendingDatagrams()) {
            QNetworkDatagram question = failing.receiveDatagram();
            QByteArray answer = question.data();
            if (answer.size() < 12)
                continue;
            answer[2] = static_cast<char>(answer[2] | 0x80);
            answer[3] = static_cast<char>((answer[3] & 0xF0) | 0x80 | 2);
            failing.writeDatagram(answer, question.senderAddress(),
                                  static_cast<quint16>(question.senderPort()));
        }
    });
    DnsResolver resolver(test::privateLoopback(11));
    AccountFinder::Setup setup = FinderWorld::shared().setup();
    setup.tls.resolver = &resolver;
    const QStringList progress = search(QStringLiteral("gus@guess.test"), setup).progress;
    EXPECT_TRUE(progress.contains(QStringLiteral("The name pop.guess.test could not be looked up: "
                                                 "the name server failed (SERVFAIL)")))
        << progress.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : progress)
        EXPECT_FALSE(line.contains(QStringLiteral("no such host"))) << line.toStdString();
}

// What the search says of a server that greets and stalls, and of a service the domain says it
// does not offer.
TEST_F(AccountFinderTest, AStalledServerAndAServiceNotOfferedAreSaid) {
    const Search stalled = search(QStringLiteral("ida@starttls.test"));
    EXPECT_TRUE(stalled.progress.contains(
        QStringLiteral("No answer at pop.starttls.test, port 110 (it greeted, then did not "
                       "answer CAPA)")))
        << stalled.progress.join(QLatin1Char('\n')).toStdString();
    const Search refused = search(QStringLiteral("max@nopop.test"));
    EXPECT_TRUE(refused.progress.contains(
        QStringLiteral("The domain says it offers no POP3 over TLS (its DNS service record "
                       "_pop3s._tcp.nopop.test names no server)")))
        << refused.progress.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(refused.progress.contains(QStringLiteral("No DNS service record "
                                                          "_pop3s._tcp.nopop.test")));
}

// A server tried by name says only CAPA and QUIT: no user name, no password.
TEST_F(AccountFinderTest, AServerTriedIsAskedForItsCapabilitiesOnly) {
    FinderWorld& world = FinderWorld::shared();
    const Search found = search(QStringLiteral("ida@starttls.test"));
    ASSERT_TRUE(found.best.has_value());
    ASSERT_FALSE(world.recorded.isEmpty());
    // The QUIT may still be on its way when the search has its answer.
    ASSERT_TRUE(test::waitUntil([&] {
        return std::all_of(world.recorded.begin(), world.recorded.end(),
                           [](const auto& lines) { return lines.size() >= 2; });
    }));
    for (const QList<QByteArray>& lines : world.recorded)
        EXPECT_EQ(lines, (QList<QByteArray>{"CAPA", "QUIT"}));
}

// A server whose certificate this computer does not trust is still proposed, with its
// certificate to review, and only once the user accepts it.
TEST_F(AccountFinderTest, AnUntrustedCertificateIsProposedForReview) {
    const Search found = search(QStringLiteral("hal@selfsigned.test"));
    ASSERT_TRUE(found.best.has_value());
    EXPECT_EQ(found.best->server, QStringLiteral("pop.selfsigned.test"));
    EXPECT_EQ(found.best->port, 995);
    EXPECT_TRUE(found.best->needsAcceptance);
    EXPECT_FALSE(found.best->untrustedCertificate.isEmpty());
    EXPECT_EQ(found.best->certificateTrouble, Socket::CertificateTrouble::Unvouched);
    EXPECT_TRUE(found.progress.contains(QStringLiteral(
        "A POP3 server answers at pop.selfsigned.test, port 995 (its certificate is not trusted "
        "here)")));
}

// Nothing anywhere: the search ends with nothing and says what it asked.
TEST_F(AccountFinderTest, ADomainNobodyKnowsEndsWithNothingAndSaysWhy) {
    const Search found = search(QStringLiteral("nobody@nowhere.test"));
    EXPECT_FALSE(found.best.has_value());
    EXPECT_EQ(found.found, 0);
    EXPECT_TRUE(
        found.progress.contains(QStringLiteral("No DNS service record _pop3s._tcp.nowhere.test")));
    EXPECT_TRUE(found.progress.contains(
        QStringLiteral("Nothing at pop.nowhere.test, port 995 (no such host)")));
}

// A name server that takes the questions and never answers: the search ends at its deadline,
// with what it had, and says why; nothing comes after.
TEST_F(AccountFinderTest, ASilentNameServerEndsTheSearchAtItsDeadline) {
    QUdpSocket blackHole;
    ASSERT_TRUE(blackHole.bind(test::privateLoopback(9), 53));
    DnsResolver silent(test::privateLoopback(9));
    AccountFinder::Setup setup = FinderWorld::shared().setup();
    setup.tls.resolver = &silent;
    setup.probeTimeoutMs = 150;
    setup.deadlineMs = 300;
    AccountFinder finder(setup);
    QSignalSpy finished(&finder, &AccountFinder::finished);
    QStringList progress;
    QObject::connect(&finder, &AccountFinder::progress,
                     [&](const QString& line) { progress << line; });
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(finder.find(QStringLiteral("gus@guess.test")));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_LT(waited.elapsed(), 2000);
    EXPECT_FALSE(finished.first().first().value<std::optional<Finding>>().has_value());
    EXPECT_EQ(progress.last(), QStringLiteral("The search stopped at its time limit; what had "
                                              "not answered by then is left out"));
    // The servers tried by name were never reached: their names were not looked up.
    EXPECT_TRUE(progress.contains(QStringLiteral("The name pop.guess.test could not be looked up: "
                                                 "the name server did not answer")))
        << progress.join(QLatin1Char('\n')).toStdString();
}

// A provider without POP3 says so at once; what is no address is refused.
TEST_F(AccountFinderTest, NoPop3AtTheProviderAndNoAddressAreSaid) {
    const Search icloud = search(QStringLiteral("jo@icloud.com"));
    EXPECT_FALSE(icloud.best.has_value());
    ASSERT_FALSE(icloud.progress.isEmpty());
    EXPECT_TRUE(icloud.progress.first().startsWith(QStringLiteral("iCloud Mail offers no POP3")));

    AccountFinder finder(FinderWorld::shared().setup());
    // Nor what hides or steers what is shown: control characters, line feeds, direction marks.
    for (const char* notAnAddress :
         {"", "jo", "jo@", "@example.org", "jo@localhost", "jo@exa mple.org", "jo@<b>x</b>.org",
          "jo\n@example.org", "jo\r\nBcc@example.org", "jo\x01@example.org", "jo\u202e@example.org",
          "jo\u200b@example.org", "jo@example\u202e.org", "jo@example.org..", "jo\t@example.org"}) {
        SCOPED_TRACE(notAnAddress);
        QString why;
        EXPECT_FALSE(finder.find(QString::fromUtf8(notAnAddress), &why));
        EXPECT_FALSE(why.isEmpty());
    }
}

// A cancel ends the search at once with what was found so far; nothing comes after it.
TEST_F(AccountFinderTest, ACancelEndsTheSearchAtOnce) {
    AccountFinder::Setup setup = FinderWorld::shared().setup();
    setup.probeTimeoutMs = 100;
    AccountFinder finder(setup);
    QSignalSpy finished(&finder, &AccountFinder::finished);
    QSignalSpy found(&finder, &AccountFinder::found);
    ASSERT_TRUE(finder.find(QStringLiteral("gus@guess.test")));
    finder.cancel();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(finder.running());
    QTest::qWait(300); // past every probe's time-out
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(found.count(), 0);
}

// The document's boxes, with the address filled in; what is unusable left out.
TEST(AutoconfigDocument, ReadsThePop3ServersItCanUse) {
    const QByteArray xml = R"(<clientConfig version="1.1"><emailProvider id="x">
<displayName>X Mail</displayName>
<incomingServer type="pop3"><hostname>bad host</hostname><port>995</port>
<socketType>SSL</socketType></incomingServer>
<incomingServer type="pop3"><hostname>pop.x.test</hostname><port>99999</port>
<socketType>SSL</socketType></incomingServer>
<incomingServer type="pop3"><hostname>pop.x.test</hostname><port>995</port>
<socketType>TLS-of-the-future</socketType></incomingServer>
<incomingServer type="pop3"><hostname>%EMAILDOMAIN%</hostname><port>110</port>
<socketType>STARTTLS</socketType><username>%EMAILLOCALPART%+pop</username>
<authentication>OAuth2</authentication></incomingServer>
</emailProvider></clientConfig>)";
    const AutoconfigDocument document =
        AutoconfigDocument::parse(xml, QStringLiteral("kim@x.test"));
    EXPECT_EQ(document.displayName, QStringLiteral("X Mail"));
    ASSERT_EQ(document.pop3Servers.size(), 1);
    EXPECT_EQ(document.pop3Servers[0].hostname, QStringLiteral("x.test"));
    EXPECT_EQ(document.pop3Servers[0].port, 110);
    EXPECT_EQ(document.pop3Servers[0].security, Security::StartTls);
    EXPECT_EQ(document.pop3Servers[0].username, QStringLiteral("kim+pop"));
    EXPECT_TRUE(document.pop3Servers[0].oauth2);

    for (const QByteArray& useless : {QByteArray("<html>not it</html>"),
                                      QByteArray("<clientConfig><emailProvider>"), QByteArray()}) {
        QString why;
        EXPECT_TRUE(AutoconfigDocument::parse(useless, QStringLiteral("kim@x.test"), &why)
                        .pop3Servers.isEmpty());
        EXPECT_FALSE(why.isEmpty());
    }
}

} // namespace
} // namespace mervantic
