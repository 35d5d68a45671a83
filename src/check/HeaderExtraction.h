#pragma once

#include "check/AccountTarget.h"
#include "check/ConversationEvents.h"
#include "check/RunLog.h"
#include "mail/HeaderMemory.h"
#include "mail/MailList.h"
#include "mail/MessageIdentity.h"
#include "store/Options.h"

#include <QString>

#include <optional>

namespace mervantic {

// Reads From, Subject, Date and Message-ID from the header block of a message (one byte per
// character; everything before the first empty line). Lines end at CR LF, or at a lone LF; a
// lone CR is part of its line. Names are matched without regard to letter case; values lose
// their leading and trailing blanks; continuation lines of folded headers are not joined; a
// later field of the same name wins. From and Subject are decoded for reading (see
// decodeHeaderText). Nothing when the message has no empty line after its headers, unless the
// message was `cut` short before one could come: then what was read is its header block.
std::optional<MessageHeaders> extractHeaders(QByteArrayView message, bool cut = false);

// Hands every message read by a conversation on: to the raw-data window, and to the mail list
// in a check run.
class HeaderExtraction {
public:
    // What it works with.
    struct Context {
        RunLog& log;
        const Options& options;
        const AccountTarget& target;
        MailList& mail;
    };

    explicit HeaderExtraction(Context context);

    void processMessageHeaders(const ReadMessage& message);
    // A message whose headers were read by an earlier check, listed again as if read now.
    void listRemembered(std::int32_t number, QByteArrayView uniqueId,
                        const MessageHeaders& headers);

private:
    void list(std::int32_t number, QByteArrayView uniqueId, const MessageHeaders& headers);

    Context m_context;
};

} // namespace mervantic
