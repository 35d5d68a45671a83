#pragma once

#include "mail/AccountFailure.h"
#include "pop3/ConversationStep.h"

#include <QString>

namespace mervantic::pop3 {

// The failures only a POP3 conversation meets, in the words the user reads of them.

// The server refused the command of `step` with `replyLine`; `hint` is what the user can do
// about a provider's common refusals (empty when nothing); `loginDelaySeconds` is the least time
// between log-ons the server listed (0: none).
AccountFailure refused(Step step, const QString& replyLine, const QString& hint = {},
                       int loginDelaySeconds = 0);
// The server refused TOP or RETR for a message.
AccountFailure messageRefused(bool retr, const QString& replyLine);
// The server refused the access token: `detail` is the SASL exchange's reason in plain words.
AccountFailure signInRefused(const QString& replyLine, const QString& detail,
                             const QString& provider);
// A reply that is not POP3 (`reply` as received, secrets masked), or a STAT reply whose count is
// not a number.
AccountFailure notPop3(const QString& reply);
AccountFailure countUnreadable(const QString& reply);
AccountFailure saslUnended();
AccountFailure apopWithoutSecret();
AccountFailure apopWithoutTimestamp();
// The server's own words of a refusal, without their "-ERR".
QString serverWords(const QString& replyLine);

} // namespace mervantic::pop3
