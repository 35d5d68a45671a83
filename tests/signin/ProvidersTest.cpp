#include "signin/Providers.h"

#include "Printers.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

// Which refusals get a hint, and of which provider; the hint is matched by a word it must name.
TEST(ProviderHints, TheCommonRefusalsOfTheLargeProvidersGetWhatToDo) {
    const struct {
        const char* server;
        const char* serverText;
        bool loggingOn;
        const char* names; // nullptr: no hint
    } cases[] = {
        {"pop.gmail.com", "[AUTH] Username and password not accepted.", true, "Gmail"},
        {"POP.GMAIL.COM ", "[AUTH] Web login required", true, "Gmail"},
        {"pop.googlemail.com", "Authentication failed", true, "Gmail"},
        {"pop.mail.yahoo.com", "[AUTH] authentication failed", true, "Yahoo"},
        {"pop.mail.me.com", "failed", true, "iCloud"},
        {"pop.mail.ru", "Authentication failed", true, "Mail.ru"},
        {"pop.example.org", "Application password is REQUIRED", true, "Mail.ru"},
        {"pop.gmx.net", "Authentication failed", true, "GMX"},
        {"pop3.web.de", "Authentication failed", true, "WEB.DE"},
        {"pop.example.org", "[LOGIN-DELAY] Logged in too recently", true, "re-check"},
        {"mail.example.org",
         "[AUTH] Plaintext authentication disallowed on non-secure (SSL/TLS) connections.", true,
         "STARTTLS"},
        {"pop.gmail.com", "[SYS/TEMP] server busy", false, nullptr},
        {"pop.example.org", "[AUTH] Authentication failed.", true, nullptr},
        // Names that only look like a provider's.
        {"notgmail.com", "Authentication failed", true, nullptr},
        {"gmail.com.example.org", "Authentication failed", true, nullptr},
    };
    for (const auto& c : cases) {
        const QString hint = providerHint(QString::fromLatin1(c.server),
                                          QString::fromLatin1(c.serverText), c.loggingOn);
        if (c.names == nullptr)
            EXPECT_EQ(hint, QString()) << c.server << " / " << c.serverText;
        else
            EXPECT_TRUE(hint.contains(QLatin1String(c.names)))
                << c.server << ": " << qPrintable(hint);
    }
}

// An address or a server name leads to its provider, and only a name of theirs does.
TEST(Providers, AnAddressOrAServerFindsItsProvider) {
    const struct {
        const char* text;
        bool address;
        const char* provider; // nullptr: none
    } cases[] = {
        {"someone@gmail.com", true, "Gmail"},
        {"Someone@GoogleMail.com ", true, "Gmail"},
        {"a@hotmail.co.uk", true, "Outlook.com"},
        {"a@outlook.com", true, "Outlook.com"},
        {"a@ymail.com", true, "Yahoo"},
        {"a@gmx.de", true, "GMX"},
        {"a@gmx.com", true, "GMX Mail"},
        {"a@inbox.ru", true, "Mail.ru"},
        {"a@ya.ru", true, "Yandex Mail"},
        {"a@example.org", true, nullptr},
        {"gmail.com", true, nullptr},
        {"a@mail.gmail.com.example.org", true, nullptr},
        {"outlook.office365.com", false, "Outlook.com"},
        {"pop.mail.yahoo.com", false, "Yahoo"},
        {"pop3.web.de", false, "WEB.DE"},
        {"pop.example.org", false, nullptr},
        {"notgmail.com", false, nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const Provider* found = c.address ? Providers::ofAddress(text) : Providers::ofServer(text);
        if (c.provider == nullptr) {
            EXPECT_EQ(found, nullptr) << c.text << " found " << qPrintable(found->name);
        } else if (found == nullptr) {
            ADD_FAILURE() << c.text << " found no provider";
        } else {
            EXPECT_EQ(found->name, QLatin1String(c.provider)) << c.text;
        }
    }
}

// Each row is one a user can follow: its own POP3 server is one of its servers, on TLS; its
// webmail is https; what must be done first is said; an OAuth2 provider is one the program
// knows.
TEST(Providers, EveryRowIsWhole) {
    const QStringList oauth = Providers::oauthNames();
    for (const Provider& provider : Providers::all()) {
        SCOPED_TRACE(provider.name.toStdString());
        // A row with no addresses of its own is a business's domain known by its mail
        // exchangers only, on a server another row names.
        const bool byExchangersOnly = provider.addressDomains.isEmpty();
        EXPECT_EQ(provider.webmail.scheme(), QLatin1String("https"));
        EXPECT_FALSE(provider.firstStep.isEmpty());
        if (!provider.oauth.isEmpty()) {
            EXPECT_TRUE(oauth.contains(provider.oauth));
        }
        if (!provider.passwordSignIn) {
            EXPECT_FALSE(provider.oauth.isEmpty()) << "no way to sign in";
        }
        if (provider.pop3Server.isEmpty())
            continue;
        if (byExchangersOnly) {
            EXPECT_NE(Providers::ofServer(provider.pop3Server), nullptr);
            EXPECT_TRUE(provider.serverDomains.isEmpty());
        } else {
            EXPECT_EQ(Providers::ofServer(provider.pop3Server), &provider);
        }
        EXPECT_EQ(provider.port, 995);
        EXPECT_EQ(provider.security, Security::Tls);
        for (const QString& domain : provider.addressDomains)
            EXPECT_EQ(Providers::ofAddress(QStringLiteral("a@") + domain), &provider)
                << qPrintable(domain);
    }
    // Microsoft's POP3 takes XOAUTH2 only; Google's and an issuer's take OAUTHBEARER too.
    EXPECT_FALSE(Providers::takesOAuthBearer(QStringLiteral("microsoft")));
    EXPECT_TRUE(Providers::takesOAuthBearer(QStringLiteral("Google")));
    EXPECT_TRUE(Providers::takesOAuthBearer(QStringLiteral("https://issuer.example.org")));
}

} // namespace
} // namespace mervantic

namespace mervantic {
namespace {

// The application an account signs in as: the user's own registration first, else the one a
// build carries for the provider, else none (the sign-in then asks for a registration).
TEST(BuiltInClient, TheAccountsOwnRegistrationComesBeforeTheBuilds) {
    OAuthEndpoints carried = Providers::microsoft();
    carried.builtInClient = {QStringLiteral("build-id"), QString()};
    SignIn own;
    own.kind = SignIn::Kind::OAuth2;
    own.provider = QStringLiteral("Microsoft");
    own.clientId = QStringLiteral(" users-id ");
    own.clientSecret = QStringLiteral("s");
    EXPECT_EQ(clientOf(own, carried).id, QStringLiteral("users-id"));
    EXPECT_EQ(clientOf(own, carried).secret, QStringLiteral("s"));
    SignIn none = own;
    none.clientId.clear();
    EXPECT_EQ(clientOf(none, carried).id, QStringLiteral("build-id"));
    // This build is made without one: nothing is invented.
    EXPECT_EQ(clientOf(none, Providers::microsoft()).id, QString());
    EXPECT_EQ(clientOf(none, Providers::google()).id, QString());
}

// A domain whose mail a large provider runs is known by its mail exchangers.
TEST(Providers, AHostedDomainIsKnownByItsMailExchangers) {
    const struct {
        const char* exchanger;
        const char* provider; // nullptr: none
    } cases[] = {
        {"aspmx.l.google.com", "Gmail"},
        {"ALT1.ASPMX.L.GOOGLE.COM.", nullptr}, // a final dot is the resolver's to take off
        {"example-org.mail.protection.outlook.com", "Microsoft 365"},
        {"outlook-com.olc.protection.outlook.com", "Outlook.com"},
        {"mx01.mail.icloud.com", "iCloud Mail"},
        {"in1-smtp.messagingengine.com", "Fastmail"},
        {"mx.example.org", nullptr},
        {"google.com.example.org", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exchanger);
        const Provider* found = Providers::ofMailExchanger(QString::fromLatin1(c.exchanger));
        EXPECT_EQ(found == nullptr ? QString() : found->name,
                  c.provider == nullptr ? QString() : QString::fromLatin1(c.provider));
    }
}

} // namespace
} // namespace mervantic
