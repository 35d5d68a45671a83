/*
 * Runs one POP3 session as a chain of steps: greeting, CAPA, optional STLS, log-on by APOP, SASL
 * or USER and PASS, STAT, optional UIDL, RETR or TOP per message, DELE where asked, then QUIT.
 * Each command goes out through send, which records the step its reply belongs to, and
 * onDataArrived routes incoming bytes by that step. CAPA, UIDL and message replies gather in
 * m_reply; all others gather in m_line until their line ends and are judged positive, negative or
 * not POP3. The events object decides what to read, delete or stop at.
 */
#include "pop3/Conversation.h"

#include "check/ConversationConnection.h"
#include "check/LogOnGate.h"
#include "pop3/Apop.h"
#include "pop3/ByteSearch.h"
#include "pop3/Pop3Failures.h"
#include "signin/Providers.h"
#include "store/Windows1252.h"

#include <utility>

namespace mervantic {

namespace {

// The message count of a STAT reply: the text from its fifth character up to the next blank.
std::optional<std::int32_t> statCount(const QByteArray& reply) {
    // Example: "+OK 12 3456" has its blank at index 6, so the text at indexes 4 and 5, "12", gives
    // 12; a reply with no blank after the count, such as "+OK 12\r\n", gives no count.
    const qsizetype blank = reply.indexOf(' ', 4);
    if (reply.size() < 5 || blank < 0)
        return std::nullopt;
    bool ok = false;
    const std::int32_t count = reply.mid(4, blank - 4).toInt(&ok);
    if (!ok || count < 0)
        return std::nullopt;
    return count;
}

} // namespace

Conversation::Conversation(Context context, ConversationConnection& connection,
                           ConversationEvents& events)
    : m_context(context)
    , m_connection(connection)
    , m_events(events) {}

Conversation::~Conversation() = default;

std::unique_ptr<MailConversation> Conversation::make(const Context& context,
                                                     ConversationConnection& connection,
                                                     ConversationEvents& events) {
    return std::make_unique<Conversation>(context, connection, events);
}

// Clears the per-connection state; the link counts as secure from the start only for implicit TLS,
// while STLS sets it later in onTlsStarted.
void Conversation::reset() {
    m_line.clear();
    m_reply.clear();
    m_greeting.clear();
    m_capabilities = {};
    m_secure = m_context.target.security == Security::Tls;
    m_sasl.reset();
    m_progress = {};
}

void Conversation::onDataArrived() {
    Socket& socket = m_context.socket;
    // Bytes arriving while the connection is not conversing are left unread.
    if (!m_connection.conversing())
        return;
    if (socket.state() != Socket::State::Connected) {
        // Data of a connection that is no longer up counts as a reply of blanks.
        const QByteArray blanks(socket.bytesAvailable(), ' ');
        if (!blanks.isEmpty() && m_progress.step != Step::Message)
            judge(blanks);
        return;
    }
    m_connection.noteDataArrived();
    QByteArray text = socket.readAll();
    if (text.isEmpty())
        return;
    // Replies of many lines bypass m_line and are collected whole by the step's own collector.
    if (m_progress.step == Step::Message) {
        collectMessage(std::move(text));
        return;
    }
    if (m_progress.step == Step::Capa) {
        collectCapabilities(std::move(text));
        return;
    }
    if (m_progress.step == Step::Uidl) {
        collectUniqueIds(std::move(text));
        return;
    }

    // A single-line reply is judged once its line is complete, however the network cut it.
    m_line.append(text);
    // With no line end yet, the buffer waits until it reaches kLongestReplyLine; at that size end
    // is set so that first(end + 2) takes the whole buffer as the reply.
    qsizetype end = indexOfBytes(m_line, "\r\n");
    if (end < 0) {
        if (m_line.size() < kLongestReplyLine)
            return;
        end = m_line.size() - 2;
    }
    const QByteArray reply = m_line.first(end + 2);
    m_line.clear();
    judge(reply);
}

void Conversation::judge(const QByteArray& reply) {
    // A leading '+' covers both "+OK" and the bare "+" of a SASL challenge, which onPositive tells
    // apart in the Auth step.
    if (reply.startsWith('+')) {
        onPositive(reply);
    } else if (reply.startsWith("-ERR")) {
        onNegative(reply);
    } else {
        m_connection.outcome().fail(pop3::notPop3(quotedLine(shown(reply))));
        m_connection.closeAndAdvance();
    }
}

// Masks the password, in the Windows-1252 bytes it is sent in, and the access token before a reply
// is logged or shown.
QByteArray Conversation::shown(const QByteArray& reply) const {
    const AccountTarget& target = m_context.target;
    return withSecretsMasked(reply, {Windows1252::encode(target.password), target.accessToken});
}

// Logs a refusal with a prefix naming the log-on part that failed, adds any SASL detail and
// provider hint, records the failure and closes.
void Conversation::onNegative(const QByteArray& received) {
    const QByteArray reply = shown(received);
    QString prefix;
    if (m_progress.step == Step::User)
        prefix = QStringLiteral("Username Logon Error: ");
    else if (m_progress.step == Step::Auth && m_context.target.signIn.oauth2())
        prefix = QStringLiteral("Sign-In Logon Error: ");
    else if (m_progress.step == Step::Pass || m_progress.step == Step::Auth)
        prefix = QStringLiteral("Password Logon Error: ");
    m_context.log.logAndShow(prefix + loggedLine(reply));
    // A refusal inside a SASL exchange (an OAuth2 token's JSON error) in plain words.
    if (m_progress.step == Step::Auth && !m_sasl.refusalDetail().isEmpty())
        m_context.log.logAndShow(QStringLiteral("..") + m_sasl.refusalDetail());
    // The server's own words stay; what the user can do about the common ones follows them.
    const Step step = m_progress.step;
    const QString text = pop3::serverWords(quotedLine(reply));
    // Tells providerHint whether the refusal came during the greeting or a log-on step.
    const bool loggingOn = step == Step::Greeting || step == Step::User || step == Step::Pass ||
                           step == Step::Apop || step == Step::Auth;
    const QString hint = providerHint(m_context.target.server, text, loggingOn);
    if (!hint.isEmpty())
        m_context.log.logAndShow(QStringLiteral("..") + hint);
    if (step == Step::Auth && m_context.target.signIn.oauth2()) {
        // The token was no good to this server: the next log-on asks the provider for another.
        m_connection.accessTokenRefused();
        m_connection.outcome().fail(pop3::signInRefused(quotedLine(reply), m_sasl.refusalDetail(),
                                                        m_context.target.signIn.provider));
    } else {
        const int delay = m_capabilities.loginDelaySeconds.value_or(0);
        const AccountFailure why = pop3::refused(step, quotedLine(reply), hint, delay);
        // Refused for a log-on too soon: the timed re-check leaves the account alone for the
        // time the server asks, counted from now.
        if (why.kind() == AccountFailure::Kind::LoginTooSoon && delay > 0)
            m_context.loginDelays.loggedOn(m_context.target.id(), m_context.clock.tickCount(),
                                           delay);
        m_connection.outcome().fail(why);
    }
    // Every refusal, whatever its step, ends with the connection closed.
    m_connection.closeAndAdvance();
}

void Conversation::onPositive(const QByteArray& reply) {
    const AccountTarget& target = m_context.target;
    switch (m_progress.step) {
    case Step::Greeting:
        m_connection.startTimeoutTicks();
        m_progress.messageCount = 0;
        m_progress.messageNumber = 0;
        m_reply.clear();
        m_context.log.logAndShow(loggedLine(reply));
        m_greeting = reply;
        // The greeting is kept for the timestamp APOP needs, and CAPA is asked next.
        send(Step::Capa, QStringLiteral("CAPA"));
        break;
    case Step::Capa:
        break;
    case Step::Stls:
        m_context.log.logAndShow(QStringLiteral("..Going On Under TLS (STARTTLS)"));
        m_context.socket.startTls(target.server);
        break;
    case Step::Auth:
        // Inside SASL, a '+' line that is not "+OK" carries a challenge to answer.
        if (!reply.startsWith("+OK")) {
            onSaslChallenge(reply);
            break;
        }
        loggedOn(reply);
        break;
    case Step::User:
        send(Step::Pass, QStringLiteral("PASS ") + target.password);
        break;
    case Step::Pass:
    case Step::Apop:
        loggedOn(reply);
        break;
    case Step::Stat:
        onStat(reply);
        break;
    case Step::Quit:
        m_context.log.logAndShow(loggedLine(shown(reply)));
        m_events.endAccepted();
        m_connection.closeAndAdvance();
        break;
    case Step::Dele:
        if (m_context.options.deleteEnabled)
            onDeleted();
        break;
    case Step::Message:
    case Step::Uidl:
        break;
    }
}

// Records the log-on tick together with any LOGIN-DELAY listed, then asks STAT.
void Conversation::loggedOn(const QByteArray& reply) {
    const AccountTarget& target = m_context.target;
    m_context.log.logAndShow(loggedLine(shown(reply)));
    m_context.loginDelays.loggedOn(target.id(), m_context.clock.tickCount(),
                                   m_capabilities.loginDelaySeconds);
    send(Step::Stat, QStringLiteral("STAT"));
}

// After an accepted DELE, quits if the events decline more deletions or the last message was
// reached; otherwise goes on with the next number.
void Conversation::onDeleted() {
    if (!m_events.deleteAccepted() || m_progress.messageNumber >= m_progress.messageCount) {
        sendQuit();
        return;
    }
    goOnFrom(m_progress.messageNumber + 1);
}

void Conversation::onStat(const QByteArray& reply) {
    m_context.log.logAndShow(m_context.runs.deleting()
                                 ? QStringLiteral("..Checking For Delete Mail Items On Server")
                                 : QStringLiteral("..Checking For Mail"));
    const std::optional<std::int32_t> count = statCount(reply);
    if (!count) {
        // A count that is not a number is treated like a refusal.
        m_connection.outcome().fail(pop3::countUnreadable(quotedLine(shown(reply))));
        // With the count failure recorded, the reply takes the refusal path, which logs it, adds
        // any hint and closes.
        onNegative(reply);
        return;
    }
    m_progress.messageCount = *count;
    if (*count > 0) {
        // A server that lists UIDL in CAPA, or one that answers no CAPA and may have it.
        if (m_events.wantsUniqueIds() && (m_capabilities.uidl || !m_capabilities.listed)) {
            m_reply = MessageReply(UniqueIdListing::longestReply(*count));
            send(Step::Uidl, QStringLiteral("UIDL"));
            return;
        }
        goOnFrom(1);
        return;
    }
    // An empty mailbox is a complete check with nothing to read.
    m_events.mailboxEmpty();
    m_connection.outcome().complete = true;
    sendQuit();
}

// Collects the UIDL reply; its status and length are checked as pieces come, and the listing is
// parsed only when complete.
void Conversation::collectUniqueIds(QByteArray piece) {
    // A listing of many messages is judged by its pace, as a message is.
    m_reply.appendTaking(std::move(piece));
    m_connection.setReplyProgress(m_reply.totalBytes());
    if (!m_reply.statusLineComplete())
        return;
    if (m_reply.isComplete() || !m_reply.startsWith("+OK"))
        m_connection.setReplyProgress(std::nullopt);
    // An unfinished listing longer than the longest message reply fails the account and closes.
    if (!m_reply.isComplete() && m_reply.totalBytes() > m_connection.longestMessageReply()) {
        m_context.log.failAccount(m_connection.outcome(),
                                  AccountFailure::replyTooLong(m_connection.longestMessageReply()));
        m_reply = MessageReply();
        m_connection.setReplyProgress(std::nullopt);
        m_connection.closeAndAdvance();
        return;
    }
    if (m_reply.startsWith("-ERR")) {
        // A server of old that answered no CAPA is only asked in case: its refusal says nothing.
        const QString why =
            m_capabilities.uidl
                ? QStringLiteral("The Server Refused It (") +
                      loggedLine(shown(m_reply.statusLine().toByteArray() + "\r\n")) +
                      QLatin1Char(')')
                : QString();
        // An empty reason, from a server that never listed UIDL, makes afterUniqueIds skip its
        // notice and read every message.
        m_reply = MessageReply();
        afterUniqueIds(why);
        return;
    }
    if (!m_reply.startsWith("+OK")) {
        const QByteArray line = m_reply.statusLine().toByteArray() + "\r\n";
        m_reply = MessageReply();
        judge(line);
        return;
    }
    if (!m_reply.isComplete())
        return;
    m_progress.uniqueIds =
        UniqueIdListing::parse(m_reply.body(), m_progress.messageCount, m_reply.isTruncated());
    m_reply = MessageReply();
    afterUniqueIds(m_progress.uniqueIds.unusable);
}

// Ids are used only when the listing is usable, no reason speaks against it and it holds at least
// one id; otherwise they are dropped and reading starts at message 1.
void Conversation::afterUniqueIds(const QString& whyNotUsed) {
    m_progress.uniqueIdsUsed =
        m_progress.uniqueIds.usable() && whyNotUsed.isEmpty() && !m_progress.uniqueIds.ids.empty();
    if (m_progress.uniqueIdsUsed)
        m_events.uniqueIdsListed();
    else if (!whyNotUsed.isEmpty())
        m_context.log.logAndShow(QStringLiteral("..Unique Ids (UIDL) Not Used: ") + whyNotUsed +
                                 QStringLiteral("; Every Message Is Read"));
    if (!m_progress.uniqueIdsUsed)
        m_progress.uniqueIds = {};
    goOnFrom(1);
}

// Returns the first number from number on that the events need read, or messageCount + 1 if none.
// Example: with 5 messages and 2 and 3 not needed, nextToRead(2) returns 4.
std::int32_t Conversation::nextToRead(std::int32_t number) {
    if (!m_progress.uniqueIdsUsed)
        return number;
    while (number <= m_progress.messageCount &&
           !m_events.needsReading(number, m_progress.uniqueIds.idOf(number)))
        ++number;
    return number;
}

// Reports each skipped message in [first, end) to the events as known, and returns false as soon
// as they want no more.
bool Conversation::handKnown(std::int32_t first, std::int32_t end) {
    for (std::int32_t number = first; number < end; ++number) {
        if (!m_events.wantsMoreMessages())
            return false;
        m_events.messageKnown(number, m_progress.uniqueIds.idOf(number));
    }
    return true;
}

// Skipped messages are reported first; a halt or a full list is checked only when something was
// skipped. Example: with 3 messages and message 3 known and no halt, goOnFrom(3) reports 3, finds
// next 4 past the count and completes.
void Conversation::goOnFrom(std::int32_t number) {
    const std::int32_t next = nextToRead(number);
    if (!handKnown(number, next)) {
        sendQuit();
        return;
    }
    if (next > number && m_context.runs.haltRequested()) {
        m_events.cancelledAfterMessage();
        sendQuit();
        return;
    }
    if (next > m_progress.messageCount) {
        m_connection.outcome().complete = true;
        sendQuit();
        return;
    }
    if (next > number && !m_events.wantsMoreMessages()) {
        sendQuit();
        return;
    }
    m_progress.messageNumber = next;
    requestMessage();
}

// Collects a RETR or TOP reply piece by piece, hands it to the events when complete and picks the
// next command from their answer.
void Conversation::collectMessage(QByteArray piece) {
    m_reply.appendTaking(std::move(piece));
    m_connection.setReplyProgress(m_reply.totalBytes());
    // The limit is checked before the status line is complete, so a reply without any line end is
    // still bounded.
    if (!m_reply.isComplete() && m_reply.totalBytes() > m_connection.longestMessageReply()) {
        // Memory is bounded whatever comes; time is not, for a reply that never ends.
        m_context.log.failAccount(m_connection.outcome(),
                                  AccountFailure::replyTooLong(m_connection.longestMessageReply()));
        m_reply.clear();
        m_connection.setReplyProgress(std::nullopt);
        m_connection.closeAndAdvance();
        return;
    }
    if (!m_reply.statusLineComplete())
        return;
    // quitAtNextReply is set by handOverAndAskForNext when the message already asked for will not
    // be listed; its reply is dropped as soon as it ends or is refused.
    if (m_progress.quitAtNextReply && (m_reply.startsWith("-ERR") || m_reply.isComplete())) {
        // Asked for before the list filled up: not listed, whatever it is.
        m_reply.clear();
        m_connection.setReplyProgress(std::nullopt);
        sendQuit();
        return;
    }
    if (m_reply.startsWith("-ERR")) {
        // A refused message fails the account; with RETR an empty line and status are written,
        // with TOP an error line, and either way the session quits.
        m_connection.outcome().fail(pop3::messageRefused(
            m_context.options.useRetr, quotedLine(shown(m_reply.statusLine().toByteArray()))));
        m_reply.clear();
        m_connection.setReplyProgress(std::nullopt);
        if (m_context.options.useRetr) {
            m_context.log.view().logAppend(QString());
            m_context.log.view().showStatus(QString());
        } else {
            m_context.log.logAndShow(QStringLiteral("Error Using -TOP- Command"));
        }
        sendQuit();
        return;
    }
    if (!m_reply.isComplete())
        return;

    m_connection.setReplyProgress(std::nullopt);
    // A halt requested while the message arrived drops it unread and quits.
    if (m_context.runs.haltRequested()) {
        m_reply.clear();
        m_events.cancelledAfterMessage();
        sendQuit();
        return;
    }
    // When the events take every message, the next one is asked before this one is handed over, so
    // its bytes can arrive meanwhile.
    if (m_events.asksForEveryMessage()) {
        const std::int32_t following = nextToRead(m_progress.messageNumber + 1);
        if (following <= m_progress.messageCount) {
            handOverAndAskForNext(following);
            return;
        }
    }
    const AfterMessage next =
        m_events.messageRead({m_reply.body(), m_progress.messageNumber, m_reply.isTruncated(),
                              m_progress.uniqueIds.idOf(m_progress.messageNumber)});
    m_reply.clear();
    switch (next) {
    case AfterMessage::Delete:
        // With deletion enabled, the DELE reply leads to onDeleted, which picks the next message.
        send(Step::Dele, "DELE " + QByteArray::number(m_progress.messageNumber));
        return;
    case AfterMessage::End:
        sendQuit();
        return;
    case AfterMessage::ReadNext:
        break;
    }
    if (m_progress.messageNumber >= m_progress.messageCount) {
        m_connection.outcome().complete = true;
        sendQuit();
        return;
    }
    if (!m_events.wantsMoreMessages()) {
        sendQuit();
        return;
    }
    goOnFrom(m_progress.messageNumber + 1);
}

// Requests the following message, then hands the finished one to the events; skipped messages
// between them are reported afterwards.
void Conversation::handOverAndAskForNext(std::int32_t next) {
    const std::int32_t number = m_progress.messageNumber;
    // The reply is handed over from a buffer of its own, as the next one may begin to arrive
    // while the run lists it.
    const MessageReply handed = std::exchange(m_reply, MessageReply());
    m_progress.messageNumber = next;
    requestMessage();
    m_events.messageRead(
        {handed.body(), number, handed.isTruncated(), m_progress.uniqueIds.idOf(number)});
    // The known messages before the one asked for are listed in their turn; the list has no
    // room for the one asked for: it ends the conversation.
    if (!handKnown(number + 1, next) || !m_events.wantsMoreMessages())
        m_progress.quitAtNextReply = true;
}

// Collects the CAPA reply; a refusal resets the capabilities and still moves on to log-on.
void Conversation::collectCapabilities(QByteArray piece) {
    m_reply.appendTaking(std::move(piece));
    if (!m_reply.statusLineComplete())
        return;
    if (m_reply.startsWith("-ERR")) {
        // A server of old: spoken to as before CAPA existed.
        m_reply.clear();
        m_capabilities = {};
        afterCapabilities();
        return;
    }
    if (!m_reply.startsWith("+OK")) {
        const QByteArray line = m_reply.statusLine().toByteArray() + "\r\n";
        m_reply.clear();
        judge(line);
        return;
    }
    if (!m_reply.isComplete())
        return;
    m_capabilities = Capabilities::fromList(m_reply.body());
    m_reply.clear();
    afterCapabilities();
}

// Stores any LOGIN-DELAY, then lets LogOnGate weigh security, an offered or earlier STLS and APOP
// use to upgrade, refuse or log on.
void Conversation::afterCapabilities() {
    const AccountTarget& target = m_context.target;
    m_context.loginDelays.listed(target.id(), m_capabilities.loginDelaySeconds);
    const LogOnGate gate = LogOnGate::decide(target, m_secure, m_capabilities.stls,
                                             m_context.connections.startTlsSeen(target.id()),
                                             !target.signIn.oauth2() && m_context.options.useApop);
    switch (gate.step) {
    case LogOnGate::Step::UpgradeFirst:
        send(Step::Stls, QStringLiteral("STLS"));
        return;
    case LogOnGate::Step::Refuse:
        refuseToLogOn(*gate.refusal);
        return;
    case LogOnGate::Step::LogOn:
        break;
    }
    if (!gate.warning.isEmpty())
        m_context.log.logAndShow(gate.warning);
    logOn();
}

// Acts only while STLS is the current step, and records that this account's server has done
// STARTTLS.
void Conversation::onTlsStarted() {
    const AccountTarget& target = m_context.target;
    if (!m_connection.conversing() || m_progress.step != Step::Stls)
        return;
    m_secure = true;
    m_connection.noteDataArrived();
    m_context.connections.markStartTlsSeen(target.id());
    m_context.log.logAndShow(QStringLiteral("..Secure Connection (STARTTLS)"));
    // What the server offered before the upgrade may have been changed on the way: it is asked
    // again.
    m_capabilities = {};
    send(Step::Capa, QStringLiteral("CAPA"));
}

void Conversation::refuseToLogOn(const AccountFailure& why) {
    m_context.log.failAccount(m_connection.outcome(), why);
    m_connection.closeAndAdvance();
}

// APOP, when chosen and the sign-in is not OAuth2, comes first; then a SASL mechanism if one fits
// the capabilities and security; USER and PASS otherwise.
void Conversation::logOn() {
    const AccountTarget& target = m_context.target;
    if (!target.signIn.oauth2() && m_context.options.useApop) {
        apopLogon(QString::fromLatin1(m_greeting));
        return;
    }
    if (m_sasl.choose(target, m_capabilities, m_secure)) {
        send(Step::Auth, m_sasl.command());
        return;
    }
    send(Step::User, QStringLiteral("USER ") + target.username);
}

// Answers a server challenge with the SASL state's next line; no answer fails the account as an
// unfinished exchange and closes.
void Conversation::onSaslChallenge(const QByteArray& reply) {
    const std::optional<QByteArray> line = m_sasl.answer(reply);
    if (!line) {
        m_context.log.failAccount(m_connection.outcome(), pop3::saslUnended());
        m_connection.closeAndAdvance();
        return;
    }
    send(Step::Auth, *line);
}

// The secret is the account password or the shared secret from the options; with no secret or no
// timestamp in the greeting, the session quits and fails.
void Conversation::apopLogon(const QString& greeting) {
    const AccountTarget& target = m_context.target;
    const QString secret =
        m_context.options.passwordsAsSecrets ? target.password : m_context.options.apopSecret;
    QString reason = QStringLiteral("- No Shared Secret");
    if (!secret.isEmpty()) {
        reason = QStringLiteral("- No Server TimeStamp");
        if (const auto timestamp = Apop::timestamp(greeting)) {
            send(Step::Apop, QStringLiteral("APOP ") + target.username + QLatin1Char(' ') +
                                 Apop::digest(*timestamp, secret));
            return;
        }
    }
    // QUIT goes out before the failure is recorded; its reply then closes through the Quit step.
    sendQuit();
    m_context.log.logAndShow(QStringLiteral("APOP Logon Error ") + reason);
    m_connection.outcome().fail(secret.isEmpty() ? pop3::apopWithoutSecret()
                                                 : pop3::apopWithoutTimestamp());
}

// Example: message 7 gives "RETR 7", or "TOP 7 2", which asks for the headers and two body lines.
void Conversation::requestMessage() {
    QByteArray command = m_context.options.useRetr ? QByteArray("RETR ") : QByteArray("TOP ");
    command.append(QByteArray::number(m_progress.messageNumber));
    if (!m_context.options.useRetr)
        command.append(" 2");
    send(Step::Message, std::move(command));
}

void Conversation::sendQuit() {
    send(Step::Quit, QStringLiteral("QUIT"));
}

void Conversation::send(Step nextStep, const QString& command) {
    // User names, passwords and secrets go out in the Windows-1252 bytes the files keep them in.
    send(nextStep, Windows1252::encode(command));
}

// The step is set before the bytes go out, so the reply is routed by it; message and UIDL replies
// get no line timer, as their progress is followed by byte counts.
void Conversation::send(Step nextStep, QByteArray command) {
    m_progress.step = nextStep;
    m_connection.setLineStartTick(nextStep == Step::Message || nextStep == Step::Uidl
                                      ? std::nullopt
                                      : std::optional(m_context.clock.tickCount()));
    m_context.socket.send(command.append("\r\n"));
}

} // namespace mervantic
