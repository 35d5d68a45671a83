/*
 * Reads an autoconfiguration XML document into an AutoconfigDocument. parse walks the clientConfig
 * root and each emailProvider in it, keeping the first displayName and handing each incomingServer
 * of type pop3 or imap to readPop3Server. readPop3Server fills in the address placeholders and
 * drops any server whose socket type, port or host name cannot be used, checking the host with
 * isHostName. A damaged document gives an empty document and a reason; a readable one without
 * servers keeps its display name and says why.
 */
#include "finder/AutoconfigDocument.h"

#include <QXmlStreamReader>

#include <optional>

namespace mervantic {

namespace {

QString filledIn(QString text, const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString local = at < 0 ? address : address.left(at);
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    text.replace(QLatin1String("%EMAILADDRESS%"), address);
    text.replace(QLatin1String("%EMAILLOCALPART%"), local);
    text.replace(QLatin1String("%EMAILDOMAIN%"), domain);
    return text;
}

// What an incomingServer element of type pop3 says; nothing when it is not usable.
std::optional<AutoconfigDocument::Pop3Server> readPop3Server(QXmlStreamReader& xml,
                                                             const QString& address) {
    AutoconfigDocument::Pop3Server server;
    QString socketType;
    bool portRead = false;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("hostname")) {
            server.hostname = filledIn(xml.readElementText().trimmed(), address).toLower();
        } else if (name == QLatin1String("port")) {
            // A port that is not a number leaves portRead false, and the check below then drops
            // the server.
            server.port = xml.readElementText().trimmed().toInt(&portRead);
        } else if (name == QLatin1String("socketType")) {
            socketType = xml.readElementText().trimmed();
        } else if (name == QLatin1String("username")) {
            server.username = filledIn(xml.readElementText().trimmed(), address);
        } else if (name == QLatin1String("authentication")) {
            // Only an OAuth2 element sets the flag and nothing clears it, so OAuth2 listed beside
            // a password method still counts.
            if (xml.readElementText().trimmed().compare(QLatin1String("OAuth2"),
                                                        Qt::CaseInsensitive) == 0)
                server.oauth2 = true;
        } else {
            // Skipping the whole unknown element keeps the reader among the server's own children,
            // so nothing nested inside it is read as a hostname or port.
            xml.skipCurrentElement();
        }
    }
    // A missing socketType leaves this empty, which matches none of the three and drops the
    // server.
    if (socketType.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0)
        server.security = Security::Tls;
    else if (socketType.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
        server.security = Security::StartTls;
    else if (socketType.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0)
        server.security = Security::None;
    else
        return std::nullopt;
    // The host is checked after filling in, so a placeholder left unfilled keeps its '%' and fails
    // the check.
    if (!portRead || server.port < 1 || server.port > 65535 ||
        !AutoconfigDocument::isHostName(server.hostname))
        return std::nullopt;
    return server;
}

} // namespace

// Only the characters and the length are checked: "a..b" and a leading dot or hyphen fail, while a
// trailing dot passes.
bool AutoconfigDocument::isHostName(const QString& name) {
    if (name.isEmpty() || name.size() > 253 || name.startsWith(QLatin1Char('.')) ||
        name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!allowed)
            return false;
    }
    return !name.contains(QLatin1String(".."));
}

AutoconfigDocument AutoconfigDocument::parse(const QByteArray& xmlText, const QString& address,
                                             QString* why) {
    AutoconfigDocument document;
    QXmlStreamReader xml(xmlText);
    // Anything but a clientConfig root, including text that is not XML, ends here with no servers.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("clientConfig")) {
        if (why != nullptr)
            *why = QStringLiteral("not an autoconfiguration document");
        return document;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("emailProvider")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            // The first displayName wins; runs of blanks collapse to one space and the name is cut
            // to 80 characters.
            if (name == QLatin1String("displayName") && document.displayName.isEmpty()) {
                document.displayName = xml.readElementText().simplified().left(80);
            } else if (name == QLatin1String("incomingServer") &&
                       xml.attributes().value(QLatin1String("type")) == QLatin1String("pop3")) {
                if (auto server = readPop3Server(xml, address))
                    document.pop3Servers.append(*server);
            } else if (name == QLatin1String("incomingServer") &&
                       xml.attributes().value(QLatin1String("type")) == QLatin1String("imap")) {
                // An IMAP server is described as a POP3 one is.
                if (auto server = readPop3Server(xml, address))
                    document.imapServers.append(*server);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // A reader error drops everything read so far, even servers already accepted and the display
    // name.
    if (xml.hasError()) {
        if (why != nullptr)
            *why = QStringLiteral("the document is damaged (%1)").arg(xml.errorString());
        return {};
    }
    // `why` is set here only when nothing was found; the document still goes back with its display
    // name.
    if (document.pop3Servers.isEmpty() && document.imapServers.isEmpty() && why != nullptr)
        *why = QStringLiteral("it names no POP3 or IMAP server");
    return document;
}

} // namespace mervantic
