#pragma once

#include "check/MailConversation.h"

#include <memory>

namespace mervantic {

// The conversations of every protocol the program speaks, one of each for the one connection:
// whatever happens on the connection goes to the conversation of the protocol of the account
// being checked, which the connection control sets in the target before it connects.
class ProtocolConversations final : public MailConversation {
public:
    ProtocolConversations(const AccountTarget& target, std::unique_ptr<MailConversation> pop3,
                          std::unique_ptr<MailConversation> imap);

    // A maker of both, from each protocol's own.
    static ConversationMaker maker(ConversationMaker pop3, ConversationMaker imap);

    void reset() override { current().reset(); }
    void onDataArrived() override { current().onDataArrived(); }
    void onTlsStarted() override { current().onTlsStarted(); }
    int plainPort() const override { return current().plainPort(); }
    QString protocolName() const override { return current().protocolName(); }

private:
    MailConversation& current() const;

    const AccountTarget& m_target;
    std::unique_ptr<MailConversation> m_pop3;
    std::unique_ptr<MailConversation> m_imap;
};

} // namespace mervantic
