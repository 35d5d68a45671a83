/*
 * Holds a fixed table of thirteen mail providers and answers lookups into it by server name, by
 * e-mail address, by display name, and by mail-exchanger host, which goes through a second table
 * mapping exchanger domains to names. Each lookup walks the table in order and returns a pointer
 * to the first match, or null. Those pointers stay valid for the program's life because the table
 * is a function-local static. The file also builds the two OAuth2 endpoint sets and picks a
 * one-line hint for a server's refusal, finding the provider by the account's server.
 */
#include "signin/Providers.h"

#include <array>
#include <utility>

namespace mervantic {

namespace {

// Whether `server` is `domain` or a name under it ("pop.gmail.com" is under "gmail.com").
bool under(const QString& server, const QString& domain) {
    // Only `server` is trimmed and lowercased, so `domain` must already be lowercase, as every
    // table entry is. The leading dot keeps "notgmail.com" from matching "gmail.com", while "
    // POP.Gmail.com" becomes "pop.gmail.com" and matches.
    const QString host = server.trimmed().toLower();
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

// Each name goes through QLatin1String, so the literals must be plain ASCII.
QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* name : list)
        out.append(QLatin1String(name));
    return out;
}

// Shared by both GMX entries, so their log-on hints cannot drift apart.
const QString kGmxHint = QStringLiteral("GMX answers POP3 only once it is switched on in its web "
                                        "mail: E-Mail Settings, POP3 & IMAP, allow access.");

// Built on the first call. Order matters because every lookup returns the first match. Microsoft
// 365 has no address or server domains, so a server such as "outlook.office365.com" matches
// Outlook.com's "office365.com". Microsoft 365 is reached only through named() or
// ofMailExchanger().
const std::array<Provider, 13>& table() {
    static const std::array<Provider, 13> providers{{
        {QStringLiteral("Gmail"), names({"gmail.com", "googlemail.com"}),
         names({"gmail.com", "googlemail.com"}), QStringLiteral("pop.gmail.com"), 995,
         Security::Tls, QStringLiteral("Google"), true,
         QStringLiteral("Gmail takes an app password here, not the Google password: make one "
                        "under Google Account, Security, App passwords (2-Step Verification must "
                        "be on), and switch POP on in Gmail's settings."),
         QStringLiteral("Switch POP on in Gmail's settings (See all settings, Forwarding and "
                        "POP/IMAP), then sign in with Google (OAuth2) or an app password."),
         QUrl(QStringLiteral("https://mail.google.com/"))},
        {QStringLiteral("Outlook.com"),
         names({"outlook.com", "hotmail.com", "live.com", "msn.com", "hotmail.co.uk", "hotmail.fr",
                "hotmail.de", "hotmail.it", "hotmail.es", "live.co.uk", "live.de", "live.fr",
                "outlook.de", "outlook.fr"}),
         names({"office365.com", "outlook.com", "hotmail.com", "live.com"}),
         QStringLiteral("outlook.office365.com"),
         995,
         Security::Tls,
         QStringLiteral("Microsoft"),
         false,
         {},
         QStringLiteral("Let devices and apps use POP in Outlook.com's settings (Mail, "
                        "Forwarding and IMAP), then sign in with Microsoft (OAuth2): Outlook.com "
                        "takes no password from mail programs."),
         QUrl(QStringLiteral("https://outlook.live.com/mail/"))},
        // A business's own domain whose mail Microsoft 365 receives: found by its mail
        // exchangers only, and its first step is the organisation's administrator's.
        {QStringLiteral("Microsoft 365"),
         {},
         {},
         QStringLiteral("outlook.office365.com"),
         995,
         Security::Tls,
         QStringLiteral("Microsoft"),
         false,
         {},
         QStringLiteral("Your organisation's administrator must allow POP for your mailbox "
                        "(Microsoft 365 admin centre: Users, Active users, your name, Mail, Manage "
                        "email apps, POP); then sign in with Microsoft (OAuth2), which takes no "
                        "password from mail programs."),
         QUrl(QStringLiteral("https://outlook.office.com/mail/"))},
        {QStringLiteral("Yahoo"),
         names({"yahoo.com", "ymail.com", "rocketmail.com", "yahoo.co.uk", "yahoo.de", "yahoo.fr",
                "yahoo.es", "yahoo.it", "yahoo.ca", "yahoo.com.au"}),
         names({"yahoo.com", "yahoo.co.jp", "ymail.com"}),
         QStringLiteral("pop.mail.yahoo.com"),
         995,
         Security::Tls,
         {},
         true,
         QStringLiteral("Yahoo takes an app password here: make one under Account Security, "
                        "Generate app password."),
         QStringLiteral("Make an app password under Account Security, Generate app password, "
                        "and use it here."),
         QUrl(QStringLiteral("https://mail.yahoo.com/"))},
        {QStringLiteral("AOL"),
         names({"aol.com", "aim.com"}),
         names({"aol.com"}),
         QStringLiteral("pop.aol.com"),
         995,
         Security::Tls,
         {},
         true,
         {},
         QStringLiteral("Make an app password under Account Security, Generate app password, "
                        "and use it here."),
         QUrl(QStringLiteral("https://mail.aol.com/"))},
        {QStringLiteral("iCloud Mail"),
         names({"icloud.com", "me.com", "mac.com"}),
         names({"icloud.com", "me.com", "mac.com"}),
         {},
         995,
         Security::Tls,
         {},
         true,
         QStringLiteral("iCloud Mail takes an app-specific password: make one at "
                        "appleid.apple.com, Sign-In and Security, App-Specific Passwords."),
         QStringLiteral("iCloud Mail offers IMAP only, no POP3."),
         QUrl(QStringLiteral("https://www.icloud.com/mail"))},
        {QStringLiteral("GMX"),
         names({"gmx.net", "gmx.de", "gmx.at", "gmx.ch"}),
         names({"gmx.net", "gmx.de", "gmx.at", "gmx.ch"}),
         QStringLiteral("pop.gmx.net"),
         995,
         Security::Tls,
         {},
         true,
         kGmxHint,
         QStringLiteral("Switch POP3 on in GMX's web mail: E-Mail Settings, POP3 & IMAP, allow "
                        "access."),
         QUrl(QStringLiteral("https://www.gmx.net/"))},
        {QStringLiteral("GMX Mail"),
         names({"gmx.com", "gmx.us", "gmx.co.uk"}),
         names({"gmx.com"}),
         QStringLiteral("pop.gmx.com"),
         995,
         Security::Tls,
         {},
         true,
         kGmxHint,
         QStringLiteral("Switch POP3 on in GMX's web mail: E-Mail Settings, POP3 & IMAP, allow "
                        "access."),
         QUrl(QStringLiteral("https://www.gmx.com/"))},
        {QStringLiteral("WEB.DE"),
         names({"web.de"}),
         names({"web.de"}),
         QStringLiteral("pop3.web.de"),
         995,
         Security::Tls,
         {},
         true,
         QStringLiteral("WEB.DE answers POP3 only once it is switched on in its web mail: "
                        "Settings, POP3/IMAP, allow access."),
         QStringLiteral("Switch POP3 on in WEB.DE's web mail: Settings, POP3/IMAP, allow "
                        "access."),
         QUrl(QStringLiteral("https://web.de/"))},
        {QStringLiteral("Mail.ru"),
         names({"mail.ru", "inbox.ru", "list.ru", "bk.ru"}),
         names({"mail.ru", "inbox.ru", "list.ru", "bk.ru"}),
         QStringLiteral("pop.mail.ru"),
         995,
         Security::Tls,
         {},
         true,
         QStringLiteral("Mail.ru takes an application password here, not the password of the "
                        "web mail: make one under Settings, Security, Passwords for external "
                        "applications."),
         QStringLiteral("Make a password for external applications under Settings, Security, "
                        "and use it here."),
         QUrl(QStringLiteral("https://e.mail.ru/"))},
        {QStringLiteral("Yandex Mail"),
         names({"yandex.ru", "yandex.com", "ya.ru", "yandex.by", "yandex.kz", "yandex.ua"}),
         names({"yandex.ru", "yandex.com", "yandex.net"}),
         QStringLiteral("pop.yandex.com"),
         995,
         Security::Tls,
         {},
         true,
         {},
         QStringLiteral("Allow mail programs in Yandex Mail's settings (Mail clients), and make "
                        "an app password under Yandex ID, Security, App passwords."),
         QUrl(QStringLiteral("https://mail.yandex.com/"))},
        {QStringLiteral("Zoho Mail"),
         names({"zoho.com", "zohomail.com"}),
         names({"zoho.com", "zoho.eu", "zohomail.com"}),
         QStringLiteral("pop.zoho.com"),
         995,
         Security::Tls,
         {},
         true,
         {},
         QStringLiteral("Switch POP Access on in Zoho Mail's settings (Mail Accounts); with "
                        "two-factor sign-in, use an application-specific password."),
         QUrl(QStringLiteral("https://mail.zoho.com/"))},
        {QStringLiteral("Fastmail"),
         names({"fastmail.com", "fastmail.fm", "fastmail.net", "fastmail.org", "fastmail.uk",
                "fastmail.us", "fastmail.de"}),
         names({"fastmail.com", "messagingengine.com"}),
         QStringLiteral("pop.fastmail.com"),
         995,
         Security::Tls,
         {},
         true,
         {},
         QStringLiteral("Make an app password under Settings, Privacy & Security, App "
                        "passwords, with POP access, and use it here."),
         QUrl(QStringLiteral("https://app.fastmail.com/"))},
    }};
    // A reference to the static array, so the addresses handed out by the lookups never dangle.
    return providers;
}

} // namespace

// The array converts to a span of its thirteen entries without copying.
std::span<const Provider> Providers::all() {
    return table();
}

// Matches are tried provider by provider, then domain by domain. For "pop.gmail.com", Gmail's
// "gmail.com" matches first. An empty or unknown server gives null.
const Provider* Providers::ofServer(const QString& server) {
    for (const Provider& provider : all())
        for (const QString& domain : provider.serverDomains)
            if (under(server, domain))
                return &provider;
    return nullptr;
}

const Provider* Providers::ofAddress(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return nullptr;
    // Only an exact domain matches, unlike ofServer: "mail.gmail.com" finds nothing. The
    // comparison is case-sensitive, hence the lowercasing. An address ending in "@" gives an empty
    // domain, which matches nothing.
    const QString domain = address.mid(at + 1).trimmed().toLower();
    for (const Provider& provider : all())
        if (provider.addressDomains.contains(domain))
            return &provider;
    return nullptr;
}

// An exact, case-sensitive match. The exchanger table below relies on its names being spelled
// exactly as in the provider table.
const Provider* Providers::named(const QString& name) {
    for (const Provider& provider : all())
        if (provider.name == name)
            return &provider;
    return nullptr;
}

const Provider* Providers::ofMailExchanger(const QString& host) {
    // The domains of the providers' mail exchangers, as their own set-up pages give them to
    // the domains they host.
    static const std::array<std::pair<const char*, const char*>, 14> exchangers{{
        {"google.com", "Gmail"},
        {"googlemail.com", "Gmail"},
        // Before outlook.com, which it lies under: a business's domain, not Outlook.com's.
        {"mail.protection.outlook.com", "Microsoft 365"},
        {"outlook.com", "Outlook.com"},
        {"yahoodns.net", "Yahoo"},
        {"icloud.com", "iCloud Mail"},
        {"gmx.net", "GMX"},
        {"gmx.com", "GMX Mail"},
        {"web.de", "WEB.DE"},
        {"mail.ru", "Mail.ru"},
        {"yandex.net", "Yandex Mail"},
        {"zoho.com", "Zoho Mail"},
        {"zoho.eu", "Zoho Mail"},
        {"messagingengine.com", "Fastmail"},
    }};
    // The first entry under which the host lies wins. "aspmx.l.google.com" lies under "google.com"
    // and gives Gmail. "example-com.mail.protection.outlook.com" reaches the Microsoft 365 entry
    // before "outlook.com" and gives Microsoft 365. If a name were missing from the provider
    // table, named() would return null here.
    for (const auto& [domain, name] : exchangers)
        if (under(host, QLatin1String(domain)))
            return named(QLatin1String(name));
    return nullptr;
}

// The client pair takes its first value from a build-time macro and an empty QString as its
// second. No extra query parameters are added to the sign-in address.
OAuthEndpoints Providers::microsoft() {
    // "common" takes personal (Outlook.com, Hotmail) and work or school accounts alike.
    return {QStringLiteral("Microsoft"),
            QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")),
            QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")),
            QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access"),
            {},
            false,
            {QStringLiteral(MERVANTIC_MICROSOFT_CLIENT_ID), QString()}};
}

// Google hands out a refresh token only when offline access is asked for, and "prompt=consent"
// makes it ask the user each time, so a new sign-in gets a refresh token again. Unlike
// Microsoft's, the client pair takes both values from build-time macros.
OAuthEndpoints Providers::google() {
    return {QStringLiteral("Google"),
            QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
            QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
            QStringLiteral("https://mail.google.com/"),
            {{QStringLiteral("access_type"), QStringLiteral("offline")},
             {QStringLiteral("prompt"), QStringLiteral("consent")}},
            true,
            {QStringLiteral(MERVANTIC_GOOGLE_CLIENT_ID),
             QStringLiteral(MERVANTIC_GOOGLE_CLIENT_SECRET)}};
}

// Builds both endpoint sets anew on every call. Their order is the one the Sign-In window lists
// them in.
std::vector<OAuthEndpoints> Providers::oauth() {
    return {microsoft(), google()};
}

// Names come out in the same order as oauth(), e.g. "Microsoft" then "Google".
QStringList Providers::oauthNames() {
    QStringList names;
    for (const OAuthEndpoints& endpoints : oauth())
        names.append(endpoints.name);
    return names;
}

// The name is trimmed and compared without case, so " google " finds Google.
bool Providers::takesOAuthBearer(const QString& name) {
    for (const OAuthEndpoints& endpoints : oauth())
        if (endpoints.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return endpoints.oauthBearer;
    // A name that matches neither known provider falls through to true.
    return true;
}

// True for any server matching Gmail's server domains, so "pop.googlemail.com" counts as well as
// "pop.gmail.com".
bool isGmailServer(const QString& server) {
    const Provider* provider = Providers::ofServer(server);
    return provider != nullptr && provider->name == QLatin1String("Gmail");
}

QString providerHint(const QString& server, const QString& serverText, bool loggingOn) {
    // RFC 2449's response code, or the words, of a server that limits how often one may log on.
    if (serverText.contains(QLatin1String("LOGIN-DELAY"), Qt::CaseInsensitive))
        return QStringLiteral("The server allows log-ons only so often: set a longer re-check "
                              "interval and check this account less often.");
    // Used twice: to spot a Mail.ru account here, and for the provider's hint at the end.
    const Provider* provider = Providers::ofServer(server);
    const bool mailRu = provider != nullptr && provider->name == QLatin1String("Mail.ru");
    // Mail.ru's own words for its refusal, which other servers of its make send too.
    if (serverText.contains(QLatin1String("Application password"), Qt::CaseInsensitive) ||
        (loggingOn && mailRu)) {
        // "mail.ru" is one of Mail.ru's server domains in the table, so this lookup cannot return
        // null. The Mail.ru hint is given even when the account's server is another provider's, as
        // long as the refusal uses Mail.ru's wording.
        const Provider* ru = Providers::ofServer(QStringLiteral("mail.ru"));
        return ru->logOnHint;
    }
    // Outside log-on, only the two checks above can produce a hint.
    if (!loggingOn)
        return {};
    // Dovecot's words, and RFC 3206's code, for a server that takes no password in the clear.
    if (serverText.contains(QLatin1String("Plaintext authentication disallowed"),
                            Qt::CaseInsensitive) ||
        serverText.contains(QLatin1String("[AUTH] Plaintext"), Qt::CaseInsensitive) ||
        serverText.contains(QLatin1String("[SYS/PERM] TLS required"), Qt::CaseInsensitive))
        return QStringLiteral("The server takes a password only over a secure connection: "
                              "choose the security \"STARTTLS\" for this account (or \"TLS\" "
                              "if its port is 995).");
    // Providers with no log-on hint, such as Outlook.com, give an empty string, which means
    // nothing to add.
    return provider != nullptr ? provider->logOnHint : QString();
}

} // namespace mervantic
