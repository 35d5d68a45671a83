#pragma once

#include "check/AccountTarget.h"
#include "mail/AccountFailure.h"

#include <QString>

#include <optional>

namespace mervantic {

// What a conversation does once it knows what its server offers, before anything secret leaves:
// upgrade the connection first, refuse to log on (saying why), or log on, with a warning when
// the password is about to cross the network as it is. The same for every protocol, so that no
// protocol weakens the account's security.
struct LogOnGate {
    enum class Step { UpgradeFirst, Refuse, LogOn };
    Step step = Step::LogOn;
    // Why the log-on is refused (for Refuse).
    std::optional<AccountFailure> refusal;
    // Said in the log before the log-on; empty when nothing needs saying.
    QString warning;

    // `secure`: the connection runs under TLS now. `startTlsOffered`: the server offers to go
    // on under TLS. `startTlsSeen`: it did before, on an earlier check. `passwordHidden`: the
    // log-on sends no password as it is (APOP's digest).
    static LogOnGate decide(const AccountTarget& target, bool secure, bool startTlsOffered,
                            bool startTlsSeen, bool passwordHidden);
};

} // namespace mervantic
