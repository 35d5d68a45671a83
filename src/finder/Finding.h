#pragma once

#include "platform/Socket.h"
#include "store/ConnectionSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace mervantic {

// An account the search proposes for an address: every box of the account and of its
// connection settings, each with where it came from.
struct Finding {
    // Where the proposal came from, most trusted first.
    enum class Source {
        // The program's own table of the common providers.
        Table,
        // The domain's autoconfiguration document, over HTTPS.
        Autoconfig,
        // The domain's DNS service records (_pop3s._tcp, _pop3._tcp, _imaps._tcp, _imap._tcp).
        ServiceRecord,
        // The domain's mail exchangers, which are a known provider's.
        MailExchanger,
        // A server name tried on the chance that it exists (pop., pop3., mail.).
        Guess,
    };
    struct Field {
        QString name;
        QString value;
        QString origin;
    };

    Source source = Source::Guess;
    // Where exactly: the document's address, the record's name, the exchanger, the server tried.
    QString where;
    QString displayName;
    QString username;
    QString server;
    Protocol protocol = Protocol::Pop3;
    int port = 995;
    Security security = Security::Tls;
    // The OAuth2 provider to sign in with ("Google", "Microsoft"); empty: a password.
    QString oauthProvider;
    // The provider, when known, and what must be done there before POP3 works.
    QString providerName;
    QString firstStep;
    // A guess is only proposed: it becomes the account once the user accepts it.
    bool needsAcceptance = false;
    // A server tried whose certificate this computer does not trust: the certificate, for the
    // user to review before trusting it, and what is wrong with it.
    QByteArray untrustedCertificate;
    Socket::CertificateTrouble certificateTrouble = Socket::CertificateTrouble::None;
    // A warning the user must read before accepting (a server that offers no encryption).
    QString warning;
    // A question the user must answer Yes before the account is added (a server outside the
    // domain named by its DNS record); empty: none.
    QString confirmation;

    // Each box's value and where it came from, for the user to read before accepting.
    QList<Field> fields() const;
    // "the program's table of providers", "the domain's autoconfiguration", ...
    static QString sourceWords(Source source);
};

} // namespace mervantic
