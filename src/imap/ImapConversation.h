#pragma once

#include "check/ConversationEvents.h"
#include "check/MailConversation.h"
#include "imap/ImapCapabilities.h"
#include "imap/ResponseReader.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mervantic {
class ConversationConnection;
class SaslMechanism;
} // namespace mervantic

namespace mervantic::imap {

// The IMAP conversation with one server (RFC 3501): the greeting, CAPABILITY, STARTTLS and
// CAPABILITY again when the account's security asks for it, LOGIN or AUTHENTICATE, then the
// inbox. A check examines it read-only, searches the unseen messages that are not marked
// deleted, and fetches the headers of those it does not know yet in a few commands, never one
// per message, never setting \Seen. A delete run selects it, fetches the ticked messages'
// headers to recognise them, marks each with \Deleted and removes exactly those with UID
// EXPUNGE where the server has UIDPLUS; without it, they stay marked and the log says so.
//
// A message's id is the inbox's UIDVALIDITY and its UID ("3857529045.4096"): the header memory
// knows a message by it across checks, and a folder numbered anew makes every id new.
class ImapConversation final : public MailConversation {
public:
    // The most UIDs one FETCH names: a command line stays short enough for any server.
    static constexpr std::size_t kFetchBatch = 500;
    // The most messages a search may list: more is no inbox, but a server that floods.
    static constexpr std::size_t kMostMessages = 1'000'000;
    // The most challenges one AUTHENTICATE answers: more than any mechanism here needs.
    static constexpr int kMostSaslRounds = 8;

    ImapConversation(Context context, ConversationConnection& connection,
                     ConversationEvents& events);
    ~ImapConversation() override;
    static std::unique_ptr<MailConversation>
    make(const Context& context, ConversationConnection& connection, ConversationEvents& events);

    void reset() override;
    void onDataArrived() override;
    void onTlsStarted() override;
    // IMAP speaks plainly on port 143 (STARTTLS may follow); IMAPS is TLS from the first byte.
    int plainPort() const override { return 143; }
    QString protocolName() const override { return QStringLiteral("IMAP"); }
    const Capabilities& capabilities() const { return m_capabilities; }

    // Watches the inbox instead of checking it: once logged on, the conversation examines the
    // inbox and waits with IDLE (RFC 2177), telling `idling` each time the server has begun to
    // wait and `arrived` each time the inbox holds more messages than before. A server without
    // IDLE is logged out of, and idleRefused() says so.
    void watchInbox(std::function<void()> idling, std::function<void()> arrived);
    // Ends the IDLE command and begins another, as a server forgets a client idle for 30
    // minutes; false when the conversation is not idling.
    bool renewIdle();
    bool idleRefused() const { return m_idleRefused; }

private:
    enum class Step {
        Greeting,
        // Between commands: none awaits its answer.
        Between,
        Capability,
        StartTls,
        LogIn,
        Authenticate,
        Select,
        Search,
        Fetch,
        Store,
        Expunge,
        Idle,
        Logout,
    };

    void onResponse(const Response& response);
    void onUntagged(const Response& response);
    void onGreeting(const Response& response);
    void onContinuation(const Response& response);
    void onTaggedOk(const Response& response);
    void onRefused(const Response& response);
    void takeSearch(const Response& response);
    void takeFetch(const Response& response);

    void afterCapabilities();
    void logOn();
    void loggedOn();
    void selectInbox();
    void afterSelect();
    void afterSearch();
    // Hands the messages to the run in order, as far as what has arrived allows, and asks for
    // the next ones it must read.
    void goOn();
    void requestBatch();
    void storeDeleted(quint32 uid);
    void finishMailbox();
    void logout();

    // Ends the account with `why`, closing the connection.
    void fail(const AccountFailure& why);
    QByteArray idOf(quint32 uid) const;
    // A response as the log shows it, the account's secrets masked.
    QByteArray shown(const Response& response) const;
    QByteArray shown(QByteArray text) const;
    QString serverWords(const Response& response) const;
    void send(Step step, const QByteArray& command);
    // Sends a command whose arguments may have to go as literals: each part after the first
    // goes once the server has asked for it.
    void sendInParts(Step step, QByteArrayList parts);
    void sendRaw(const QByteArray& line);

    Context m_context;
    ConversationConnection& m_connection;
    ConversationEvents& m_events;
    ResponseReader m_reader;
    Capabilities m_capabilities;
    bool m_secure = false;
    std::unique_ptr<SaslMechanism> m_sasl;
    std::function<void()> m_idling;
    std::function<void()> m_arrived;
    bool m_idleRefused = false;

    // How far the conversation with the current account has come; started afresh with each
    // connection.
    struct Progress {
        Step step = Step::Greeting;
        int tagNumber = 0;
        QByteArray tag;
        // The rest of a command that waits for the server's continuation.
        QByteArrayList partsToSend;
        int saslRounds = 0;
        std::optional<quint32> uidValidity;
        quint32 exists = 0;
        // The messages listed, by UID in ascending order, and whether each must be read.
        std::vector<quint32> uids;
        std::vector<bool> mustRead;
        bool idsUsed = false;
        // The next message to hand to the run (an index into uids), and the first one not yet
        // asked for.
        std::size_t next = 0;
        std::size_t requested = 0;
        // Headers that arrived and wait for their turn, and their size.
        std::map<quint32, QByteArray> arrived;
        qint64 arrivedBytes = 0;
        qint64 replyBytes = 0;
        // The run wants no more messages of this account.
        bool stopped = false;
        // Messages marked deleted in this conversation, not yet removed.
        std::vector<quint32> marked;
        // The run's end is committed by the server (what was deleted is gone).
        bool endCommitted = false;
        // The server waits in IDLE; DONE was sent to end it.
        bool idling = false;
        bool renewing = false;
    };
    Progress m_progress;
};

} // namespace mervantic::imap
