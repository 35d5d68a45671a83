/*
 * Describes a Finding for the user: sourceWords names each source in words, and fields builds one
 * row per box, each with its value and the source it came from. The name, and the user name unless
 * it came from an autoconfiguration document, are credited to the address itself.
 */
#include "finder/Finding.h"

namespace mervantic {

QString Finding::sourceWords(Source source) {
    switch (source) {
    case Source::Table:
        return QStringLiteral("the program's table of mail providers");
    case Source::Autoconfig:
        return QStringLiteral("the domain's autoconfiguration (HTTPS)");
    case Source::ServiceRecord:
        return QStringLiteral("the domain's DNS service record");
    case Source::MailExchanger:
        return QStringLiteral("the domain's mail exchanger");
    case Source::Guess:
        return QStringLiteral("a server name tried");
    }
    return {};
}

QList<Finding::Field> Finding::fields() const {
    // For example, a service-record finding whose where is "_pop3s._tcp.example.org" gives "the
    // domain's DNS service record (_pop3s._tcp.example.org)".
    const QString from = sourceWords(source) + QStringLiteral(" (") + where + QLatin1Char(')');
    QList<Field> list;
    list.append({QStringLiteral("Name"), displayName, QStringLiteral("the address")});
    list.append({QStringLiteral("User name"), username,
                 source == Source::Autoconfig ? from : QStringLiteral("the address")});
    // Said only where it is not the POP3 every account had.
    if (protocol == Protocol::Imap)
        list.append({QStringLiteral("Protocol"), protocolText(protocol), from});
    list.append({QStringLiteral("Server"), server, from});
    list.append({QStringLiteral("Port"), QString::number(port), from});
    list.append(
        {QStringLiteral("Security"), securityText(security),
         source == Source::Guess ? QStringLiteral("what the server offered when asked") : from});
    // With neither an OAuth2 provider nor a known provider the origin is "the usual way"; with a
    // known provider it is "what <provider> takes"; with only OAuth2 it is the finding's source.
    list.append({QStringLiteral("Sign-in"),
                 oauthProvider.isEmpty() ? QStringLiteral("Password")
                                         : QStringLiteral("OAuth2 with ") + oauthProvider,
                 oauthProvider.isEmpty() && providerName.isEmpty()
                     ? QStringLiteral("the usual way")
                     : (providerName.isEmpty()
                            ? from
                            : QStringLiteral("what ") + providerName + QStringLiteral(" takes"))});
    return list;
}

} // namespace mervantic
