/*
 * Decides what reading an account's mail opens, and opens it through the desktop. of chooses a
 * kind from the account's ReadMailIn setting, checks a given web page or command before keeping
 * it, and leaves the kind Refused with a reason when the setting cannot be used. open carries out
 * the chosen kind, returning empty on success or else the reason.
 */
#include "session/MailReading.h"

#include "platform/Desktop.h"
#include "platform/DesktopEntries.h"
#include "signin/Providers.h"

namespace mervantic {

bool MailReading::isWebPage(const QUrl& page) {
    return page.isValid() && !page.host().isEmpty() &&
           (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"));
}

MailReading MailReading::of(const ReadMailIn& where, const QString& server) {
    MailReading reading;
    switch (where.kind) {
    case ReadMailIn::Kind::Default:
        // Only a known provider whose web mail passes the same check is opened as a page; any
        // other server falls back to the mail client.
        if (const Provider* provider = Providers::ofServer(server);
            provider != nullptr && isWebPage(provider->webmail)) {
            reading.kind = Kind::OpenPage;
            reading.page = provider->webmail;
        } else {
            reading.kind = Kind::OpenMailClient;
        }
        return reading;
    case ReadMailIn::Kind::MailClient:
        reading.kind = Kind::OpenMailClient;
        return reading;
    case ReadMailIn::Kind::WebPage: {
        // Trimmed and parsed strictly, so a malformed address is invalid and refused below.
        const QUrl page(where.target.trimmed(), QUrl::StrictMode);
        if (!isWebPage(page)) {
            reading.why = QStringLiteral("the account's web page is not an http or https address");
            return reading;
        }
        reading.kind = Kind::OpenPage;
        reading.page = page;
        return reading;
    }
    case ReadMailIn::Kind::Command: {
        // The user's own command line, split as a desktop entry's is, never given to a shell.
        QString unsplit;
        const QStringList words = DesktopEntries::splitCommandLine(where.target, &unsplit);
        // Text left unsplit means the line could not be split, and that text goes into the reason.
        if (!unsplit.isEmpty()) {
            reading.why = QStringLiteral("the account's command cannot be read: ") + unsplit;
            return reading;
        }
        if (words.isEmpty()) {
            reading.why = QStringLiteral("the account's command is empty");
            return reading;
        }
        reading.kind = Kind::RunCommand;
        // The first word is the program and the rest are its arguments, passed without a shell.
        reading.program = words.first();
        reading.arguments = words.mid(1);
        return reading;
    }
    }
    return reading;
}

QString MailReading::open(Desktop& desktop) const {
    switch (kind) {
    case Kind::OpenPage:
        if (!desktop.openUrl(page))
            return QStringLiteral("the desktop could not open ") + page.toString();
        return {};
    case Kind::RunCommand:
        if (!desktop.startProgram(program, arguments))
            return program + QStringLiteral(" could not be started");
        return {};
    case Kind::OpenMailClient: {
        QString failure;
        if (!desktop.openMailClient(&failure))
            return failure;
        return {};
    }
    case Kind::Refused:
        break;
    }
    // Refused gives back the reason that of set.
    return why;
}

} // namespace mervantic
