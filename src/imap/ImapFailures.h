#pragma once

#include "mail/AccountFailure.h"

#include <QString>

namespace mervantic::imap {

// The failures only an IMAP conversation meets, in the words the user reads of them.

// The command a server refused.
enum class RefusedAt {
    Greeting,
    Capability,
    StartTls,
    LogOn,
    Select,
    Search,
    Fetch,
    Store,
    Expunge,
    Idle,
};

// The server refused the command at `at` with `serverWords` (its code first, as it sent them);
// `hint` is what the user can do about a provider's common refusals (empty when nothing). A
// refused log-on whose code names another cause than the password is that cause.
AccountFailure refused(RefusedAt at, const QString& serverWords, const QString& hint = {});
// What the server sent cannot be read as IMAP (`why` says what), or is not IMAP at all.
AccountFailure notUnderstood(const QString& why);
AccountFailure notImap(const QString& what);
// The server said goodbye (BYE) in the middle of the conversation.
AccountFailure closedByServer(const QString& serverWords);
// The server takes no password on this connection (LOGINDISABLED) and offers no other way.
AccountFailure logOnImpossible();
// A server's words, trimmed; "(no reason given)" when there are none.
QString serverWords(const QString& text);

} // namespace mervantic::imap
