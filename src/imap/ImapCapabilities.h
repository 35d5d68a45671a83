#pragma once

#include "imap/ImapResponse.h"

#include <QByteArrayList>
#include <QStringList>

namespace mervantic::imap {

// What an IMAP server says it can do (its CAPABILITY list): the words in capitals, as it listed
// them last. A list heard before STARTTLS is forgotten once the connection is encrypted, since
// anyone on the way could have changed it.
struct Capabilities {
    bool listed = false;
    QByteArrayList words;

    bool has(QByteArrayView word) const { return words.contains(word); }
    // The SASL mechanisms offered ("AUTH=PLAIN" gives "PLAIN").
    QStringList sasl() const;

    // The list from the values that follow the word CAPABILITY, in a response or a code; values
    // that are not atoms are no capability.
    static Capabilities fromValues(const QList<Value>& values);
    // The list a response carries: "* CAPABILITY ..." or a status with "[CAPABILITY ...]";
    // nothing listed when it carries none.
    static Capabilities of(const Response& response);
};

} // namespace mervantic::imap
