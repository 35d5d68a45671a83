#pragma once

#include "signin/OAuthEndpoints.h"
#include "store/ConnectionSettings.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <span>
#include <vector>

namespace mervantic {

// What the program knows of a large mail provider, from the provider's own pages: the addresses
// it hands out, its POP3 server, how a mail program signs in there, and what the user must do
// first. The one place for the hints after a refusal, the OAuth2 endpoints and the webmail.
struct Provider {
    // As the user knows it: "Gmail", "Outlook.com".
    QString name;
    // The domains of its users' addresses ("gmail.com").
    QStringList addressDomains;
    // A server whose name is one of these or under one is the provider's ("pop.gmail.com").
    QStringList serverDomains;
    // Its POP3 server; empty for a provider that offers none.
    QString pop3Server;
    int port = 995;
    Security security = Security::Tls;
    // The OAuth2 provider its accounts may sign in with ("Google"), or empty.
    QString oauth;
    // Whether a password still works (an app password, usually); false where OAuth2 is the only
    // way.
    bool passwordSignIn = true;
    // What a refused log-on most likely means there, and what to do, in one plain line.
    QString logOnHint;
    // What must be switched on or made before POP3 works; empty when nothing.
    QString firstStep;
    // Where its mail is read in a browser.
    QUrl webmail;
};

class Providers {
public:
    static std::span<const Provider> all();
    // The provider whose server this is, if any ("pop.gmail.com", "POP.GMAIL.COM ").
    static const Provider* ofServer(const QString& server);
    // The provider of an e-mail address, if it is one of theirs.
    static const Provider* ofAddress(const QString& address);
    // The provider that receives a domain's mail, by one of its mail exchangers
    // ("aspmx.l.google.com": Gmail hosts the domain's mail).
    static const Provider* ofMailExchanger(const QString& host);
    static const Provider* named(const QString& name);

    // The OAuth2 providers the program knows by name, in the order the Sign-In window lists them.
    static std::vector<OAuthEndpoints> oauth();
    static QStringList oauthNames();
    static OAuthEndpoints microsoft();
    static OAuthEndpoints google();
    // Whether the mail servers of the OAuth2 provider `name` take OAUTHBEARER; any other
    // provider's (an issuer's address) are taken to.
    static bool takesOAuthBearer(const QString& name);
};

// What a user can do about the refusals people meet most with the large mail providers, in one
// plain line; empty when there is nothing to add to the server's own words. `server` is the
// account's server name, `serverText` the refusal as the server sent it, and `loggingOn` whether
// it came while logging on (the greeting, USER, PASS or APOP).
QString providerHint(const QString& server, const QString& serverText, bool loggingOn);

// Whether `server` is Gmail's, which hides a message fetched whole (RETR) from later POP3
// sessions.
bool isGmailServer(const QString& server);

} // namespace mervantic
