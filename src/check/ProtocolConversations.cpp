/*
 * Passes each conversation call to the POP3 or the IMAP conversation, picked by the target's
 * protocol at the moment of the call, so changing the target's protocol is all it takes to switch.
 */
#include "check/ProtocolConversations.h"

namespace mervantic {

ProtocolConversations::ProtocolConversations(const AccountTarget& target,
                                             std::unique_ptr<MailConversation> pop3,
                                             std::unique_ptr<MailConversation> imap)
    : m_target(target)
    , m_pop3(std::move(pop3))
    , m_imap(std::move(imap)) {}

ConversationMaker ProtocolConversations::maker(ConversationMaker pop3, ConversationMaker imap) {
    return [pop3 = std::move(pop3), imap = std::move(imap)](const Context& context,
                                                            ConversationConnection& connection,
                                                            ConversationEvents& events) {
        // Both protocols' makers run for every conversation made, each on the same context,
        // connection and events.
        return std::make_unique<ProtocolConversations>(
            context.target, pop3(context, connection, events), imap(context, connection, events));
    };
}

MailConversation& ProtocolConversations::current() const {
    // Any protocol other than Imap goes to the POP3 conversation.
    return m_target.protocol == Protocol::Imap ? *m_imap : *m_pop3;
}

} // namespace mervantic
