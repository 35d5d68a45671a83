#pragma once

#include <QHashFunctions>
#include <QString>

namespace mervantic {

// One account as every part of the program names it: the mailbox its user name, server and port
// reach. The account file, the connection settings, the mail list's rows, what a check remembers
// and the windows all find an account by it; two accounts with all three equal are one mailbox.
struct AccountId {
    QString username;
    QString server;
    QString port;
    friend bool operator==(const AccountId&, const AccountId&) = default;
};

inline size_t qHash(const AccountId& id, size_t seed = 0) {
    return qHashMulti(seed, id.username, id.server, id.port);
}

} // namespace mervantic
