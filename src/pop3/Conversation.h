#pragma once

#include "check/AccountTarget.h"
#include "check/ConversationEvents.h"
#include "check/LoginDelays.h"
#include "check/MailConversation.h"
#include "check/ReplyText.h"
#include "check/RunLog.h"
#include "check/RunState.h"
#include "check/RunTracker.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "pop3/Capabilities.h"
#include "pop3/ConversationStep.h"
#include "pop3/MessageReply.h"
#include "pop3/SaslExchange.h"
#include "pop3/UniqueIdListing.h"
#include "store/Options.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace mervantic {

class ConversationConnection;
class ConversationEvents;

// The POP3 conversation with one server: each reply that arrives is judged against the step
// the conversation is at, and at most one command is sent in answer. CAPA, STLS and CAPA again
// when the account's security asks for it, log-on with USER and PASS, APOP or SASL, STAT, then
// TOP n 2 (or RETR n) for every message in turn, and QUIT. No password leaves before the
// connection is as secure as the account's security demands.
class Conversation final : public MailConversation {
public:
    // A single-line reply longer than this without its CR LF is judged as it stands.
    static constexpr qsizetype kLongestReplyLine = 4096;

    using Context = MailConversation::Context;

    Conversation(Context context, ConversationConnection& connection, ConversationEvents& events);
    ~Conversation() override;
    // The POP3 conversation, as the runs make one.
    static std::unique_ptr<MailConversation>
    make(const Context& context, ConversationConnection& connection, ConversationEvents& events);

    void onDataArrived() override;
    // The connection went on under TLS after STLS.
    void onTlsStarted() override;
    // POP3 speaks plainly on port 110 (STLS may follow); POP3S is TLS from the first byte.
    int plainPort() const override { return 110; }
    QString protocolName() const override { return QStringLiteral("POP3"); }
    // What the server listed in its last answer to CAPA.
    const Capabilities& capabilities() const { return m_capabilities; }
    // Forgets any partial reply of an earlier connection.
    void reset() override;

private:
    void judge(const QByteArray& reply);
    void onPositive(const QByteArray& reply);
    void onNegative(const QByteArray& received);
    // A reply as it may be shown: the account's password and token masked, should it echo them.
    QByteArray shown(const QByteArray& reply) const;
    void onStat(const QByteArray& reply);
    void collectUniqueIds(QByteArray piece);
    // The listing of UIDL is in, or refused, or unusable: on to the messages.
    void afterUniqueIds(const QString& whyNotUsed);
    // The first message from `number` on that must be read from the server; one past the last
    // when none must.
    std::int32_t nextToRead(std::int32_t number);
    // Hands the messages from `first` up to `end` (not included) to the run as known; false
    // when the run wants no more of them.
    bool handKnown(std::int32_t first, std::int32_t end);
    // Goes on from message `number`: the known ones are handed over, the next one to read is
    // asked for, or the mailbox is done.
    void goOnFrom(std::int32_t number);
    void onDeleted();
    void collectMessage(QByteArray piece);
    // Asks for the next message, then hands the one read whole to the run.
    void handOverAndAskForNext(std::int32_t next);
    void apopLogon(const QString& greeting);
    void collectCapabilities(QByteArray piece);
    // The list (or the refusal) of CAPA is in: upgrade with STLS, refuse, or log on.
    void afterCapabilities();
    // Ends a conversation that may not go on to a log-on, saying why.
    void refuseToLogOn(const AccountFailure& why);
    void logOn();
    void onSaslChallenge(const QByteArray& reply);
    // The server took the log-on: on to STAT.
    void loggedOn(const QByteArray& reply);

    void send(Step nextStep, const QString& command);
    void send(Step nextStep, QByteArray command);
    void sendQuit();
    void requestMessage();

    Context m_context;
    // How far the conversation with the current account has come; its own, started afresh
    // with each connection.
    struct Progress {
        Step step = Step::Greeting;
        std::int32_t messageCount = 0;
        std::int32_t messageNumber = 0;
        // The message asked for is not to be listed: its reply is followed by QUIT.
        bool quitAtNextReply = false;
        // The server's unique ids, when it listed them soundly.
        UniqueIdListing uniqueIds;
        bool uniqueIdsUsed = false;
    };
    Progress m_progress;
    ConversationConnection& m_connection;
    ConversationEvents& m_events;
    // A single-line reply until its CR LF has arrived.
    QByteArray m_line;
    // The message reply being collected (step 4), or the list of CAPA.
    MessageReply m_reply;
    QByteArray m_greeting;
    Capabilities m_capabilities;
    // The connection runs under TLS (from the start or after STLS).
    bool m_secure = false;
    SaslExchange m_sasl;
};

} // namespace mervantic
