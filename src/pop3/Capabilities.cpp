/*
 * Parses the body of a CAPA reply line by line, matching each line's first word in any case and
 * ignoring names it does not know; listed is set even for an empty body.
 */
#include "pop3/Capabilities.h"

#include <QByteArray>
#include <QList>

namespace mervantic {

Capabilities Capabilities::fromList(QByteArrayView lines) {
    Capabilities capabilities;
    capabilities.listed = true;
    for (const QByteArray& line : lines.toByteArray().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        // Each line is trimmed first, which drops its carriage return; an empty line gives one
        // empty word that matches no name.
        const QByteArray name = words.first().toUpper();
        if (name == "STLS") {
            capabilities.stls = true;
        } else if (name == "USER") {
            capabilities.user = true;
        } else if (name == "UIDL") {
            capabilities.uidl = true;
        } else if (name == "SASL") {
            for (qsizetype i = 1; i < words.size(); ++i) {
                if (!words[i].isEmpty())
                    capabilities.sasl << QString::fromLatin1(words[i].toUpper());
            }
        } else if (name == "LOGIN-DELAY" && words.size() > 1) {
            // "LOGIN-DELAY 900" or, before authentication, "LOGIN-DELAY 900 USER".
            bool ok = false;
            const int seconds = words[1].toInt(&ok);
            if (ok && seconds > 0)
                capabilities.loginDelaySeconds = seconds;
        }
    }
    return capabilities;
}

} // namespace mervantic
