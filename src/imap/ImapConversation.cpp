/*
 * Drives an IMAP session over a ConversationConnection as a step machine. onDataArrived feeds
 * socket bytes to the ResponseReader, and onResponse routes each complete response: continuations
 * go to onContinuation, untagged data to onUntagged, and the tagged answer to onTaggedOk or
 * onRefused according to m_progress.step. Each tagged OK sends the next command in the chain:
 * CAPABILITY, STARTTLS, log-on, select, search, batched header fetches, a STORE per deleted
 * message, UID EXPUNGE, then LOGOUT. Only one command is outstanding at a time, and a tagged
 * answer under any other tag fails the account. m_progress holds the state of one connection, and
 * reset clears it before the next.
 */
#include "imap/ImapConversation.h"

#include "check/ConversationConnection.h"
#include "check/LogOnGate.h"
#include "check/ReplyText.h"
#include "check/SaslMechanism.h"
#include "imap/ImapFailures.h"
#include "signin/Providers.h"

#include <algorithm>

namespace mervantic::imap {

namespace {

// What IMAP's LOGIN takes as it is in a quoted string: seven-bit text without line ends.
bool quotable(const QByteArray& text) {
    // Every byte must be 1 to 127 and must not be CR or LF. An empty argument passes and is sent
    // as "".
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x01 && byte <= 0x7f && c != '\r' && c != '\n';
    });
}

// Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled
// again: a"b becomes "a\"b", where the reverse order would give "a\\"b".
QByteArray quoted(QByteArray text) {
    text.replace('\\', "\\\\");
    text.replace('"', "\\\"");
    return '"' + text + '"';
}

// The UIDs as a sequence set, runs of neighbours written as ranges ("4:9,12").
QByteArray sequenceSet(const std::vector<quint32>& uids) {
    // Expects the UIDs ascending and without duplicates, which afterSearch and finishMailbox
    // ensure by sorting first. Tracing {4,5,6,9,12,13}: the first run gives "4:6", then ",9", then
    // ",12:13". An empty vector gives an empty set.
    QByteArray set;
    for (std::size_t at = 0; at < uids.size();) {
        std::size_t end = at;
        while (end + 1 < uids.size() && uids[end + 1] == uids[end] + 1)
            ++end;
        if (!set.isEmpty())
            set.append(',');
        set.append(QByteArray::number(uids[at]));
        if (end > at)
            set.append(':' + QByteArray::number(uids[end]));
        at = end + 1;
    }
    return set;
}

const Value* itemAfter(const QList<Value>& items, QByteArrayView name) {
    // Treats the fetch data as name/value pairs, stepping two at a time so that only names at even
    // positions match. A trailing name without a value is never matched, and nullptr means the
    // name is absent.
    for (qsizetype at = 0; at + 1 < items.size(); at += 2) {
        if (items.at(at).keyword() == name)
            return &items.at(at + 1);
    }
    return nullptr;
}

} // namespace

ImapConversation::ImapConversation(Context context, ConversationConnection& connection,
                                   ConversationEvents& events)
    : m_context(context)
    , m_connection(connection)
    , m_events(events) {}

ImapConversation::~ImapConversation() = default;

std::unique_ptr<MailConversation> ImapConversation::make(const Context& context,
                                                         ConversationConnection& connection,
                                                         ConversationEvents& events) {
    return std::make_unique<ImapConversation>(context, connection, events);
}

void ImapConversation::reset() {
    m_reader.reset();
    m_capabilities = {};
    // m_secure starts true only for an implicit-TLS target; STARTTLS sets it later. The callbacks
    // set by watchInbox are kept across reset.
    m_secure = m_context.target.security == Security::Tls;
    m_sasl.reset();
    m_idleRefused = false;
    m_progress = {};
}

void ImapConversation::watchInbox(std::function<void()> idling, std::function<void()> arrived) {
    m_idling = std::move(idling);
    m_arrived = std::move(arrived);
}

bool ImapConversation::renewIdle() {
    // Works only after the server has acknowledged IDLE and while no DONE is pending. The untagged
    // DONE brings a tagged OK, and onTaggedOk then starts a new IDLE.
    if (m_progress.step != Step::Idle || !m_progress.idling || m_progress.renewing)
        return false;
    m_progress.renewing = true;
    sendRaw("DONE");
    return true;
}

void ImapConversation::onDataArrived() {
    Socket& socket = m_context.socket;
    // Data is ignored once the account has ended or the socket is not connected, so a late read
    // cannot act on a closed conversation.
    if (!m_connection.conversing() || socket.state() != Socket::State::Connected)
        return;
    m_connection.noteDataArrived();
    const QByteArray bytes = socket.readAll();
    if (bytes.isEmpty())
        return;
    m_reader.add(bytes);
    if (m_progress.step == Step::Fetch || m_progress.step == Step::Search) {
        // A long answer is judged by its pace, as a POP3 message is, and ends at the longest
        // any answer may be, whatever it is made of.
        m_progress.replyBytes += bytes.size();
        m_connection.setReplyProgress(m_progress.replyBytes);
        // The count covers every byte of the reply, including unrelated untagged data. Each send
        // and each tagged answer sets it back to zero.
        if (m_progress.replyBytes > m_connection.longestMessageReply()) {
            fail(AccountFailure::replyTooLong(m_connection.longestMessageReply()));
            return;
        }
    }
    // Responses are taken one at a time and the loop checks conversing() before each one, because
    // a response can end the account and the rest must then be dropped.
    while (m_connection.conversing()) {
        std::optional<Response> response = m_reader.next();
        if (!response)
            break;
        onResponse(*response);
    }
    // A reader error is reported only if the responses before it did not already end the account.
    if (m_reader.failed() && m_connection.conversing())
        fail(notUnderstood(m_reader.failure()));
}

void ImapConversation::onResponse(const Response& response) {
    // A server that greets with anything else speaks another protocol (a POP3 server's "+OK").
    if (m_progress.step == Step::Greeting && response.kind != Response::Kind::Untagged) {
        m_connection.startTimeoutTicks();
        fail(notImap(quotedLine(shown(response))));
        return;
    }
    switch (response.kind) {
    case Response::Kind::Continuation:
        onContinuation(response);
        return;
    case Response::Kind::Untagged:
        if (m_progress.step == Step::Greeting)
            onGreeting(response);
        else
            onUntagged(response);
        return;
    case Response::Kind::Tagged:
        break;
    }
    // A tag this conversation never sent is a server that is not following it.
    if (response.tag != m_progress.tag) {
        fail(notUnderstood(QStringLiteral("a response to a command never sent: ") +
                           quotedLine(shown(response))));
        return;
    }
    // The command is answered. Its tag, any unsent literal parts and the reply-size tracking are
    // cleared before the handler runs, because the handler may send the next command, which sets
    // them afresh.
    m_progress.tag.clear();
    m_progress.partsToSend.clear();
    m_connection.setReplyProgress(std::nullopt);
    m_progress.replyBytes = 0;
    // Anything but OK, such as NO or BAD, counts as a refusal.
    if (response.status == "OK")
        onTaggedOk(response);
    else
        onRefused(response);
}

void ImapConversation::onGreeting(const Response& response) {
    m_connection.startTimeoutTicks();
    m_context.log.logAndShow(loggedLine(shown(response)));
    if (response.status == "BYE") {
        fail(refused(RefusedAt::Greeting, serverWords(response)));
        return;
    }
    if (response.status != "OK" && response.status != "PREAUTH") {
        fail(notImap(quotedLine(shown(response))));
        return;
    }
    // Capabilities may come in the greeting's response code; when they do, CAPABILITY is not sent.
    m_capabilities = Capabilities::of(response);
    if (response.status == "PREAUTH") {
        // Logged on by the connection itself: no password goes anywhere, but the mail would
        // cross an unencrypted link the account's security does not allow.
        if (!m_secure && m_context.target.security != Security::None) {
            fail(AccountFailure::startTlsNotOffered());
            return;
        }
        selectInbox();
        return;
    }
    if (m_capabilities.listed)
        afterCapabilities();
    else
        send(Step::Capability, "CAPABILITY");
}

void ImapConversation::onUntagged(const Response& response) {
    if (response.status == "BYE") {
        // Said before a close the server makes; at the end of the conversation it is the
        // expected goodbye.
        if (m_progress.step != Step::Logout) {
            m_context.log.logAndShow(loggedLine(shown(response)));
            fail(closedByServer(serverWords(response)));
        }
        return;
    }
    // For a status response other than BYE, only its code is used: UIDVALIDITY from
    // SELECT/EXAMINE, and a capability list.
    if (!response.status.isEmpty()) {
        if (!response.code.isEmpty() && response.code.first().keyword() == "UIDVALIDITY" &&
            response.code.size() > 1)
            m_progress.uidValidity = response.code.at(1).number();
        const Capabilities listed = Capabilities::of(response);
        if (listed.listed)
            m_capabilities = listed;
        return;
    }
    if (response.values.size() >= 2 && response.values.at(1).keyword() == "EXISTS") {
        // A count that is missing or not a number reads as 0.
        const quint32 exists = response.values.first().number().value_or(0);
        // Only growth counts as arrival. With 3 messages known, EXISTS 5 calls m_arrived while in
        // IDLE. After an EXPUNGE brings the count from 5 to 4, EXISTS 4 does not call it.
        const bool more = exists > m_progress.exists;
        m_progress.exists = exists;
        if (more && m_progress.step == Step::Idle && m_arrived)
            m_arrived();
        return;
    }
    if (response.values.size() >= 2 && response.values.at(1).keyword() == "EXPUNGE") {
        // One message fewer: the next EXISTS is compared with what is left.
        if (m_progress.exists > 0)
            --m_progress.exists;
        return;
    }
    if (!response.values.isEmpty() && response.values.first().keyword() == "CAPABILITY") {
        m_capabilities = Capabilities::of(response);
        return;
    }
    if (!response.values.isEmpty() && response.values.first().keyword() == "SEARCH") {
        takeSearch(response);
        return;
    }
    // takeFetch reads values.at(2), so at least three values are required here.
    if (response.values.size() >= 3 && response.values.at(1).keyword() == "FETCH")
        takeFetch(response);
}

void ImapConversation::onContinuation(const Response& response) {
    // The first continuation after IDLE means the server has begun to wait. onTaggedOk clears
    // idling and renewing before the next IDLE, so each IDLE reaches this branch once.
    if (m_progress.step == Step::Idle && !m_progress.idling && !m_progress.renewing) {
        m_progress.idling = true;
        if (m_idling)
            m_idling();
        return;
    }
    // The literal parts of LOGIN go one per continuation, in order.
    if (!m_progress.partsToSend.isEmpty()) {
        sendRaw(m_progress.partsToSend.takeFirst());
        return;
    }
    // saslRounds is incremented here and zeroed by each send, so one AUTHENTICATE answers at most
    // kMostSaslRounds challenges.
    if (m_progress.step != Step::Authenticate || !m_sasl ||
        ++m_progress.saslRounds > kMostSaslRounds) {
        fail(notUnderstood(QStringLiteral("the server asked for more where nothing was owed")));
        return;
    }
    // If the challenge is not valid base64, or the mechanism has no answer, "*" is sent instead,
    // which cancels the exchange and makes the server refuse the command.
    const QByteArray::FromBase64Result challenge = QByteArray::fromBase64Encoding(
        response.text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    std::optional<QByteArray> answer;
    if (challenge)
        answer = m_sasl->respond(*challenge);
    sendRaw(answer ? answer->toBase64() : QByteArray("*"));
}

void ImapConversation::onTaggedOk(const Response& response) {
    // The capabilities in an OK's response code are used only after CAPABILITY and after log-on.
    const Capabilities listed = Capabilities::of(response);
    switch (m_progress.step) {
    // These steps have no command awaiting an OK, so nothing is done.
    case Step::Greeting:
    case Step::Between:
        break;
    case Step::Capability:
        if (listed.listed)
            m_capabilities = listed;
        afterCapabilities();
        break;
    case Step::StartTls:
        m_context.log.logAndShow(QStringLiteral("..Going On Under TLS (STARTTLS)"));
        // Whatever the server sent after its answer came before the handshake: not taken.
        m_reader.reset();
        // onTlsStarted continues the conversation once the handshake completes.
        m_context.socket.startTls(m_context.target.server);
        break;
    case Step::LogIn:
    case Step::Authenticate:
        m_context.log.logAndShow(loggedLine(shown(response)));
        // What a server lists after the log-on may differ from what it listed before.
        if (listed.listed)
            m_capabilities = listed;
        loggedOn();
        break;
    case Step::Select:
        afterSelect();
        break;
    case Step::Search:
        afterSearch();
        break;
    case Step::Fetch:
        // The step becomes Between before goOn runs, so goOn stops waiting for fetch data and
        // either requests the next batch or finishes the mailbox.
        m_progress.step = Step::Between;
        goOn();
        break;
    case Step::Store:
        m_progress.step = Step::Between;
        // If deleteAccepted returns false, no more messages are handed out; goOn then finishes the
        // mailbox.
        if (!m_events.deleteAccepted())
            m_progress.stopped = true;
        goOn();
        break;
    case Step::Expunge:
        // This is marked before LOGOUT so that endAccepted is not called again when LOGOUT's OK
        // arrives.
        m_progress.endCommitted = true;
        m_events.endAccepted();
        logout();
        break;
    case Step::Idle:
        // The IDLE ended by DONE: another one begins at once.
        m_progress.idling = false;
        m_progress.renewing = false;
        send(Step::Idle, "IDLE");
        break;
    case Step::Logout:
        m_context.log.logAndShow(loggedLine(shown(response)));
        // When nothing was expunged, because nothing was marked or the server lacks UIDPLUS,
        // LOGOUT's OK is what commits the run's end.
        if (!m_progress.endCommitted)
            m_events.endAccepted();
        m_connection.closeAndAdvance();
        break;
    }
}

void ImapConversation::onRefused(const Response& response) {
    m_context.log.logAndShow(loggedLine(shown(response)));
    const QString words = serverWords(response);
    const AccountTarget& target = m_context.target;
    switch (m_progress.step) {
    case Step::LogIn:
    case Step::Authenticate: {
        // Only a mechanism chosen for AUTHENTICATE gives a detail; LOGIN has none.
        const QString detail = m_sasl ? m_sasl->refusalDetail() : QString();
        if (!detail.isEmpty())
            m_context.log.logAndShow(QStringLiteral("..") + detail);
        // For an OAuth2 account, the connection is told the access token was refused, and no
        // provider hint is looked up.
        if (target.signIn.oauth2()) {
            m_connection.accessTokenRefused();
            fail(AccountFailure::signInRefused(words, detail, target.signIn.provider));
            return;
        }
        const QString hint = providerHint(target.server, words, true);
        if (!hint.isEmpty())
            m_context.log.logAndShow(QStringLiteral("..") + hint);
        fail(refused(RefusedAt::LogOn, words, hint));
        return;
    }
    case Step::StartTls:
        fail(refused(RefusedAt::StartTls, words));
        return;
    case Step::Capability:
        fail(refused(RefusedAt::Capability, words));
        return;
    case Step::Select:
        fail(refused(RefusedAt::Select, words));
        return;
    case Step::Search:
        fail(refused(RefusedAt::Search, words));
        return;
    case Step::Fetch:
        fail(refused(RefusedAt::Fetch, words));
        return;
    case Step::Store:
        fail(refused(RefusedAt::Store, words));
        return;
    case Step::Expunge:
        fail(refused(RefusedAt::Expunge, words));
        return;
    case Step::Idle:
        fail(refused(RefusedAt::Idle, words));
        return;
    case Step::Logout:
        // The messages were read; a server that will not say goodbye is only closed.
        m_connection.closeAndAdvance();
        return;
    case Step::Greeting:
    case Step::Between:
        fail(notUnderstood(quotedLine(shown(response))));
        return;
    }
}

void ImapConversation::afterCapabilities() {
    const AccountTarget& target = m_context.target;
    if (!m_capabilities.has("IMAP4REV1") && !m_capabilities.has("IMAP4REV2")) {
        fail(notImap(QStringLiteral("its capabilities name no IMAP4rev1")));
        return;
    }
    // LogOnGate decides whether to upgrade, refuse or log on. It weighs the account, whether the
    // link is already encrypted, whether STARTTLS is offered, and whether STARTTLS was seen for
    // this account before.
    const LogOnGate gate =
        LogOnGate::decide(target, m_secure, m_capabilities.has("STARTTLS"),
                          m_context.connections.startTlsSeen(target.id()), false);
    switch (gate.step) {
    case LogOnGate::Step::UpgradeFirst:
        send(Step::StartTls, "STARTTLS");
        return;
    case LogOnGate::Step::Refuse:
        fail(*gate.refusal);
        return;
    case LogOnGate::Step::LogOn:
        break;
    }
    if (!gate.warning.isEmpty())
        m_context.log.logAndShow(gate.warning);
    logOn();
}

void ImapConversation::onTlsStarted() {
    // A handshake that finishes outside the STARTTLS step, or after the account has ended, is
    // ignored.
    if (!m_connection.conversing() || m_progress.step != Step::StartTls)
        return;
    m_secure = true;
    m_connection.noteDataArrived();
    // Recorded per account and passed to LogOnGate through startTlsSeen on later connections.
    m_context.connections.markStartTlsSeen(m_context.target.id());
    m_context.log.logAndShow(QStringLiteral("..Secure Connection (STARTTLS)"));
    // What the server offered before the upgrade may have been changed on the way.
    m_capabilities = {};
    send(Step::Capability, "CAPABILITY");
}

void ImapConversation::logOn() {
    const AccountTarget& target = m_context.target;
    const QByteArray username = target.username.toUtf8();
    const bool saslIr = m_capabilities.has("SASL-IR");
    // OAuth2 accounts always use SASL: OAUTHBEARER where the provider takes it and the server
    // lists it, XOAUTH2 otherwise.
    if (target.signIn.oauth2()) {
        if (Providers::takesOAuthBearer(target.signIn.provider) &&
            m_capabilities.has("AUTH=OAUTHBEARER"))
            m_sasl = std::make_unique<SaslOauthBearer>(username, target.accessToken,
                                                       target.server.toUtf8(),
                                                       target.portNumber().value_or(0));
        else
            m_sasl = std::make_unique<SaslXoauth2>(username, target.accessToken);
    } else if (m_capabilities.has("LOGINDISABLED") ||
               (m_secure && m_capabilities.has("AUTH=PLAIN"))) {
        // PLAIN carries any user name and password as they are; LOGIN's quoting does not.
        if (!m_capabilities.has("AUTH=PLAIN")) {
            fail(logOnImpossible());
            return;
        }
        m_sasl = std::make_unique<SaslPlain>(username, target.password.toUtf8());
    }
    // A password account gets no mechanism, and so falls to LOGIN below, when LOGINDISABLED is
    // absent and either the link is unencrypted or AUTH=PLAIN is not listed.
    if (m_sasl) {
        QByteArray command = "AUTHENTICATE " + m_sasl->name();
        // With SASL-IR the first response rides on the command line, and an absent or empty one is
        // sent as "=". Without SASL-IR, the server's first challenge is awaited.
        if (saslIr) {
            const std::optional<QByteArray> first = m_sasl->respond({});
            command += ' ' + (first && !first->isEmpty() ? first->toBase64() : QByteArray("="));
        }
        send(Step::Authenticate, command);
        return;
    }
    // LOGIN: each argument quoted, or as a literal when it has what a quoted string cannot hold.
    QByteArrayList parts{"LOGIN"};
    for (const QByteArray& argument : {username, target.password.toUtf8()}) {
        if (quotable(argument)) {
            parts.last() += ' ' + quoted(argument);
        } else {
            // A literal: {5} announces five bytes, and the argument becomes the next part, sent
            // after a continuation. A later argument is appended to that part. A UTF-8 user name
            // "josé" of 5 bytes gives the parts "LOGIN {5}" and "josé "pw"".
            parts.last() += " {" + QByteArray::number(argument.size()) + '}';
            parts << argument;
        }
    }
    sendInParts(Step::LogIn, parts);
}

void ImapConversation::loggedOn() {
    // The mechanism is dropped once logged on, since onRefused consults it only while logging on.
    m_sasl.reset();
    selectInbox();
}

void ImapConversation::selectInbox() {
    // A watch needs only the EXISTS counts, so it always opens the inbox read-only.
    if (m_arrived) {
        send(Step::Select, "EXAMINE INBOX");
        return;
    }
    m_context.log.logAndShow(m_context.runs.deleting()
                                 ? QStringLiteral("..Checking For Delete Mail Items On Server")
                                 : QStringLiteral("..Checking For Mail"));
    // A check only looks: EXAMINE opens the inbox read-only, so nothing it does marks a message.
    send(Step::Select, m_context.runs.deleting() ? "SELECT INBOX" : "EXAMINE INBOX");
}

void ImapConversation::afterSelect() {
    const AccountTarget& target = m_context.target;
    if (m_arrived) {
        // Without IDLE there is nothing to wait with: idleRefused() reports it and the session
        // logs out.
        if (!m_capabilities.has("IDLE")) {
            m_idleRefused = true;
            logout();
            return;
        }
        send(Step::Idle, "IDLE");
        return;
    }
    // UIDVALIDITY arrives in an untagged OK's code during SELECT or EXAMINE, read in onUntagged.
    // Without it, idOf could form no stable id.
    if (!m_progress.uidValidity) {
        fail(notUnderstood(QStringLiteral("the inbox has no UIDVALIDITY")));
        return;
    }
    const QString validity = QString::number(*m_progress.uidValidity);
    const QString before = m_context.connections.uidValidity(target.id());
    // A stored value that differs means the inbox was renumbered. The new value is stored so later
    // connections compare against it, and every id from idOf changes with it.
    if (!before.isEmpty() && before != validity)
        m_context.log.logAndShow(
            QStringLiteral("..The Server Numbered The Inbox Anew (UIDVALIDITY %1, Was %2): Its "
                           "Messages Are Read Again")
                .arg(validity, before));
    if (before != validity)
        m_context.connections.setUidValidity(target.id(), validity);
    // An empty inbox ends a check at once. A delete run still searches and lets the SEARCH answer
    // decide.
    if (m_progress.exists == 0 && !m_context.runs.deleting()) {
        m_events.mailboxEmpty();
        m_connection.outcome().complete = true;
        logout();
        return;
    }
    // A check lists what is unread; a delete run looks for its ticked messages among them all,
    // since another program may have read one meanwhile.
    send(Step::Search,
         m_context.runs.deleting() ? "UID SEARCH ALL" : "UID SEARCH UNSEEN UNDELETED");
}

void ImapConversation::takeSearch(const Response& response) {
    // SEARCH data that arrives outside the search step is ignored.
    if (m_progress.step != Step::Search)
        return;
    std::vector<quint32>& uids = m_progress.uids;
    // Index 0 is the SEARCH keyword and the UIDs follow. Several untagged SEARCH responses all add
    // to the same list.
    for (qsizetype at = 1; at < response.values.size(); ++at) {
        const std::optional<quint32> uid = response.values.at(at).number();
        // UID 0 is never valid in IMAP, so it counts as malformed.
        if (!uid || *uid == 0) {
            fail(notUnderstood(QStringLiteral("a search result that is no UID")));
            return;
        }
        if (uids.size() >= kMostMessages) {
            fail(notUnderstood(
                QStringLiteral("a search listing more than %1 messages").arg(kMostMessages)));
            return;
        }
        uids.push_back(*uid);
    }
}

void ImapConversation::afterSearch() {
    std::vector<quint32>& uids = m_progress.uids;
    // Sorted and deduplicated because takeFetch finds UIDs by binary search and sequenceSet writes
    // runs of neighbours: {9,4,4,5} becomes {4,5,9}.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    if (uids.empty()) {
        if (!m_context.runs.deleting())
            m_events.mailboxEmpty();
        m_connection.outcome().complete = true;
        finishMailbox();
        return;
    }
    // By default every message must be read. Where the run uses unique ids, each message's 1-based
    // number and id decide instead.
    m_progress.mustRead.assign(uids.size(), true);
    m_progress.idsUsed = m_events.wantsUniqueIds();
    if (m_progress.idsUsed) {
        m_events.uniqueIdsListed();
        for (std::size_t at = 0; at < uids.size(); ++at)
            m_progress.mustRead[at] =
                m_events.needsReading(static_cast<std::int32_t>(at + 1), idOf(uids[at]));
    }
    goOn();
}

void ImapConversation::takeFetch(const Response& response) {
    if (m_progress.step != Step::Fetch)
        return;
    // onUntagged guarantees the third value exists.
    const Value& data = response.values.at(2);
    if (!data.isList())
        return;
    const Value* uid = itemAfter(data.items, "UID");
    const Value* header = itemAfter(data.items, "BODY[HEADER]");
    // Flags another program changed meanwhile come as fetch responses too: not these.
    if (uid == nullptr || header == nullptr || !uid->number())
        return;
    const quint32 number = *uid->number();
    const auto& uids = m_progress.uids;
    const auto found = std::lower_bound(uids.begin(), uids.end(), number);
    const auto at = static_cast<std::size_t>(found - uids.begin());
    // Only a UID inside the current batch, not handed out yet and not already waiting, is taken.
    // With next 10 and requested 510, UIDs found at index 5 or 600 are dropped.
    if (found == uids.end() || *found != number || at < m_progress.next ||
        at >= m_progress.requested || m_progress.arrived.contains(number))
        return;
    // The waiting headers together may not exceed the longest reply; goOn subtracts each header as
    // it hands it on.
    m_progress.arrivedBytes += header->text.size();
    if (m_progress.arrivedBytes > m_connection.longestMessageReply()) {
        fail(AccountFailure::replyTooLong(m_connection.longestMessageReply()));
        return;
    }
    m_progress.arrived.emplace(number, header->text);
    // A check takes each message as it comes; a delete run, whose answers send commands of
    // their own, once the fetch has ended.
    if (m_events.asksForEveryMessage())
        goOn();
}

void ImapConversation::goOn() {
    Progress& progress = m_progress;
    // Fixed on entry. During a fetch, a missing header is waited for; afterwards, it is skipped or
    // requested.
    const bool fetching = progress.step == Step::Fetch;
    while (!progress.stopped && progress.next < progress.uids.size()) {
        const std::size_t at = progress.next;
        const auto number = static_cast<std::int32_t>(at + 1);
        const quint32 uid = progress.uids[at];
        // A message the run already knows is reported as known, without being fetched.
        if (!progress.mustRead[at]) {
            if (!m_events.wantsMoreMessages()) {
                progress.stopped = true;
                break;
            }
            m_events.messageKnown(number, idOf(uid));
            ++progress.next;
            continue;
        }
        const auto arrived = progress.arrived.find(uid);
        if (arrived == progress.arrived.end()) {
            if (fetching)
                return;
            if (at < progress.requested) {
                // Asked for and not sent: the message is gone from the server meanwhile.
                ++progress.next;
                continue;
            }
            // requestBatch sends a FETCH; goOn resumes from takeFetch or from the fetch's OK.
            requestBatch();
            return;
        }
        // A halt is noticed before each arrived header is handed over, and the session logs out
        // without finishing the mailbox.
        if (m_context.runs.haltRequested()) {
            m_events.cancelledAfterMessage();
            logout();
            return;
        }
        if (!m_events.wantsMoreMessages()) {
            progress.stopped = true;
            break;
        }
        // The header leaves the waiting map and its size is released before the run sees it.
        const QByteArray text = std::move(arrived->second);
        progress.arrived.erase(arrived);
        progress.arrivedBytes -= text.size();
        ++progress.next;
        switch (m_events.messageRead({text, number, false, idOf(uid)})) {
        case AfterMessage::ReadNext:
            break;
        case AfterMessage::Delete:
            // The STORE's OK resumes goOn with the step Between.
            storeDeleted(uid);
            return;
        case AfterMessage::End:
            progress.stopped = true;
            break;
        }
    }
    // What is still on its way is not waited for once the run wants no more.
    if (fetching && !progress.stopped)
        return;
    // Reaching here without being stopped means every listed message was handed over or skipped.
    if (!progress.stopped)
        m_connection.outcome().complete = true;
    // During a fetch, finishing waits for the fetch's tagged OK, which calls goOn again with the
    // step Between.
    if (fetching)
        return;
    finishMailbox();
}

void ImapConversation::requestBatch() {
    Progress& progress = m_progress;
    std::vector<quint32> batch;
    std::size_t at = progress.next;
    // goOn calls this only when the message at next must be read, so the batch is never empty.
    // requested becomes the index after the last one scanned: with 1200 messages from index 0, the
    // batch holds 500 UIDs and requested is 500. Known messages inside that range count as
    // requested.
    for (; at < progress.uids.size() && batch.size() < kFetchBatch; ++at) {
        if (progress.mustRead[at])
            batch.push_back(progress.uids[at]);
    }
    progress.requested = at;
    send(Step::Fetch, "UID FETCH " + sequenceSet(batch) + " (UID BODY.PEEK[HEADER])");
}

void ImapConversation::storeDeleted(quint32 uid) {
    // Kept so that finishMailbox removes exactly these UIDs.
    m_progress.marked.push_back(uid);
    // .SILENT keeps the server from answering with the new flags.
    send(Step::Store, "UID STORE " + QByteArray::number(uid) + " +FLAGS.SILENT (\\Deleted)");
}

void ImapConversation::finishMailbox() {
    if (m_context.runs.haltRequested() && !m_connection.outcome().complete)
        m_events.cancelledAfterMessage();
    if (m_progress.marked.empty()) {
        logout();
        return;
    }
    // UID EXPUNGE removes only the listed UIDs. The sorted copy lets sequenceSet write ranges.
    if (m_capabilities.has("UIDPLUS")) {
        std::vector<quint32> marked = m_progress.marked;
        std::sort(marked.begin(), marked.end());
        send(Step::Expunge, "UID EXPUNGE " + sequenceSet(marked));
        return;
    }
    // EXPUNGE would remove every message marked deleted, by any program: not this one's to do.
    m_context.log.logAndShow(
        QStringLiteral("..Marked Deleted On The Server, Not Removed: It Has No UIDPLUS, And "
                       "Removing Them Would Remove What Other Mail Programs Marked Too; A Mail "
                       "Program That Compacts The Inbox Removes Them"));
    logout();
}

void ImapConversation::logout() {
    send(Step::Logout, "LOGOUT");
}

void ImapConversation::fail(const AccountFailure& why) {
    // Callers return straight after this, since the connection is closed.
    m_context.log.failAccount(m_connection.outcome(), why);
    m_connection.setReplyProgress(std::nullopt);
    m_connection.closeAndAdvance();
}

QByteArray ImapConversation::idOf(quint32 uid) const {
    // UIDVALIDITY 3857529045 and UID 4096 give "3857529045.4096". afterSelect fails the account
    // without UIDVALIDITY before any message is listed.
    return QByteArray::number(m_progress.uidValidity.value_or(0)) + '.' + QByteArray::number(uid);
}

QByteArray ImapConversation::shown(const Response& response) const {
    // A continuation is shown as the "+" line it came as.
    if (response.kind == Response::Kind::Continuation)
        return shown("+ " + response.text + "\r\n");
    // The response is rebuilt as one log line: the tag or "*", the status, the bracketed code with
    // nested lists shown as (...), then the text.
    QByteArray line = response.kind == Response::Kind::Tagged ? response.tag : QByteArray("*");
    if (!response.status.isEmpty())
        line += ' ' + response.status;
    if (!response.code.isEmpty()) {
        // The words of a capability list tell the user nothing; its other codes do.
        QByteArrayList code;
        for (const Value& value : response.code)
            code << (value.isList() ? QByteArray("(...)") : value.text);
        if (response.code.first().keyword() == "CAPABILITY")
            code = {"CAPABILITY", "..."};
        line += " [" + code.join(' ') + ']';
    }
    if (!response.text.isEmpty())
        line += ' ' + response.text;
    return shown(line + "\r\n");
}

QByteArray ImapConversation::shown(QByteArray text) const {
    const AccountTarget& target = m_context.target;
    return withSecretsMasked(std::move(text), {target.password.toUtf8(), target.accessToken});
}

QString ImapConversation::serverWords(const Response& response) const {
    QByteArray words = shown(response);
    // Without the tag and the status: what the server said, its code first.
    const qsizetype status = words.indexOf(response.status);
    if (!response.status.isEmpty() && status >= 0)
        words = words.mid(status + response.status.size());
    return imap::serverWords(quotedLine(words));
}

void ImapConversation::send(Step step, const QByteArray& command) {
    sendInParts(step, {command});
}

void ImapConversation::sendInParts(Step step, QByteArrayList parts) {
    m_progress.step = step;
    // Tags run m1, m2 and so on for the life of Progress; reset starts them again at m1.
    m_progress.tag = 'm' + QByteArray::number(++m_progress.tagNumber);
    m_progress.saslRounds = 0;
    m_progress.replyBytes = 0;
    // Only the first part goes now; the rest wait for continuations in onContinuation.
    const QByteArray first = m_progress.tag + ' ' + parts.takeFirst();
    m_progress.partsToSend = std::move(parts);
    sendRaw(first);
}

void ImapConversation::sendRaw(const QByteArray& line) {
    // A fetch or a search is judged by its pace; IDLE waits as long as the server lets it.
    const bool longReply = m_progress.step == Step::Fetch || m_progress.step == Step::Search ||
                           m_progress.step == Step::Idle;
    // Every line restarts the per-line timeout tick, including literals, SASL answers and DONE,
    // except while a fetch, search or IDLE is in progress.
    m_connection.setLineStartTick(longReply ? std::nullopt
                                            : std::optional(m_context.clock.tickCount()));
    m_context.socket.send(line + "\r\n");
}

} // namespace mervantic::imap
