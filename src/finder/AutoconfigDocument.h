#pragma once

#include "store/ConnectionSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace mervantic {

// A domain's description of its mail servers in the common autoconfiguration format
// (config-v1.1.xml): what it says of its POP3 and IMAP servers, as far as this program can use
// it.
struct AutoconfigDocument {
    struct Pop3Server {
        QString hostname;
        int port = 0;
        Security security = Security::Tls;
        // The user name with the address filled in (%EMAILADDRESS%, %EMAILLOCALPART%,
        // %EMAILDOMAIN%).
        QString username;
        // The document names OAuth2 among the ways to sign in.
        bool oauth2 = false;
    };

    // The provider's name for itself; empty when none.
    QString displayName;
    // Its POP3 servers in the document's order (its preference), those with an unknown
    // socket type, a host name that is no host name or a port out of range left out.
    QList<Pop3Server> pop3Servers;
    // Its IMAP servers, read the same way.
    QList<Pop3Server> imapServers;

    // Reads `xml` for the address `address`; nothing usable (not XML, not this format, no POP3
    // or IMAP server) gives a document without servers and `why` says so.
    static AutoconfigDocument parse(const QByteArray& xml, const QString& address,
                                    QString* why = nullptr);
    // Whether `name` can be a host name (letters, digits, hyphens and dots, at most 253).
    static bool isHostName(const QString& name);
};

} // namespace mervantic
