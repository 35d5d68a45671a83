#pragma once

#include "store/ConnectionSettings.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace mervantic {

class Desktop;

// What reading an account's mail opens: a web page, a command of the user's, or the desktop's
// mail client. Nothing of it comes from a server: the page and the command are the user's, or
// the program's own table's web mail for the account's server.
struct MailReading {
    enum class Kind { OpenPage, RunCommand, OpenMailClient, Refused };
    Kind kind = Kind::Refused;
    QUrl page;
    QString program;
    QStringList arguments;
    // Why nothing can be opened (Refused).
    QString why;

    // Where the mail of an account on `server` is read, as `where` says: by default the web
    // mail of a provider the program knows, else the desktop's mail client.
    static MailReading of(const ReadMailIn& where, const QString& server);
    // Opens it; empty when it was, else why not.
    QString open(Desktop& desktop) const;
    // The web page a user may give: http or https with a host, nothing else.
    static bool isWebPage(const QUrl& page);
};

} // namespace mervantic
