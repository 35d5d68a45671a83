/*
 * Keeps one IMAP account's inbox watched on a connection of its own, driven by the socket's
 * signals and three timers: renewal, retry and answer. connectNow closes any earlier connection,
 * counts a new attempt and either asks SignInSecrets for a token or keyring password or connects
 * at once; once the conversation reaches IDLE, onIdling starts the renewal timer. Socket failures,
 * a peer's close, an answer timeout, a refused secret and a conversation that ends all lead to
 * dropped, which closes everything and schedules connectNow after a pause that starts at
 * firstRetryMs and doubles up to longestRetryMs. A server without IDLE stops the watch instead.
 */
#include "imap/InboxWatch.h"

#include <algorithm>

namespace mervantic::imap {

InboxWatch::InboxWatch(Context context, AccountTarget target, std::unique_ptr<Socket> socket,
                       Timings timings, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_target(std::move(target))
    , m_givenPassword(m_target.password)
    , m_socket(std::move(socket))
    , m_timings(timings)
    , m_runs(m_view, context.clock) {
    // The conversation works over this object's socket, clock, quiet log and run tracker, and
    // takes this object as both its connection and its events; m_conversation is declared after
    // those members, so it is destroyed before them.
    m_conversation = std::make_unique<ImapConversation>(
        MailConversation::Context{*m_socket, m_context.clock, m_context.options, m_target, m_log,
                                  m_runs, m_context.connections, m_loginDelays},
        *this, static_cast<ConversationEvents&>(*this));
    // The first callback runs when the server waits in IDLE; the second reports new mail under the
    // account's id.
    m_conversation->watchInbox([this] { onIdling(); }, [this] { Q_EMIT newMail(m_target.id()); });
    m_renew.setInterval(m_timings.renewMs);
    m_retry.setSingleShot(true);
    m_answer.setSingleShot(true);
    connect(&m_renew, &QTimer::timeout, this, &InboxWatch::makeSureOfConnection);
    connect(&m_retry, &QTimer::timeout, this, &InboxWatch::connectNow);
    // The answer timer covers a secret's request, logging on and a renewal; its expiry counts as a
    // drop, so that 60000 ms reads "no answer in 60 seconds".
    connect(&m_answer, &QTimer::timeout, this, [this] {
        dropped(QStringLiteral("no answer in %1 seconds").arg(m_timings.answerMs / 1000));
    });
    // A new connection resets the conversation so it begins over, and marks the watch as
    // conversing for the conversation to see.
    connect(m_socket.get(), &Socket::connected, this, [this] {
        m_conversing = true;
        m_conversation->reset();
    });
    connect(m_socket.get(), &Socket::dataArrived, this,
            [this] { m_conversation->onDataArrived(); });
    connect(m_socket.get(), &Socket::tlsStarted, this, [this] { m_conversation->onTlsStarted(); });
    connect(m_socket.get(), &Socket::closedByPeer, this,
            [this] { dropped(QStringLiteral("the server closed the connection")); });
    connect(m_socket.get(), &Socket::failed, this,
            [this](Socket::Failure, const QString& description) { dropped(description); });
}

// Stopping first closes the socket and timers, so that nothing fires while the members are
// destroyed.
InboxWatch::~InboxWatch() {
    stop();
}

// Only a stopped watch starts, so a second call while running does nothing; the pause after drops
// starts over.
void InboxWatch::start() {
    if (!m_stopped)
        return;
    m_stopped = false;
    m_retryMs = 0;
    connectNow();
}

// Stopping cancels all three timers; m_stopped then makes connectNow, dropped and a late secret's
// answer do nothing.
void InboxWatch::stop() {
    m_stopped = true;
    m_renew.stop();
    m_retry.stop();
    m_answer.stop();
    m_conversing = false;
    m_idling = false;
    m_socket->close();
}

void InboxWatch::makeSureOfConnection() {
    // When a renewal is sent, the watch stops counting as idling until onIdling runs again, and a
    // server that stays silent becomes a drop when the answer timer expires.
    if (m_conversation->renewIdle()) {
        m_idling = false;
        m_answer.start(m_timings.answerMs);
    }
}

void InboxWatch::tryAgainNow() {
    // Acts only while a pause after a drop is running; a watch that is connecting, connected or
    // stopped is left alone.
    if (m_stopped || !m_retry.isActive())
        return;
    m_retry.stop();
    m_retryMs = 0;
    connectNow();
}

void InboxWatch::connectNow() {
    if (m_stopped)
        return;
    // The outcome is cleared so the previous attempt's failure is not reported for this one, and
    // counting the attempt makes any answer to an earlier secret request be ignored.
    m_outcome.reset();
    m_idling = false;
    m_conversing = false;
    m_socket->close();
    ++m_attempt;
    if (askForSecret())
        return;
    connectWithSecret();
}

bool InboxWatch::askForSecret() {
    const bool token = m_target.signIn.oauth2();
    const bool keyring = !token && m_context.connections.passwordInKeyring(m_target.id());
    if (!token && !keyring)
        return false;
    // The drop is queued rather than called here, so that it comes after askForSecret has returned
    // true and connectNow has returned.
    if (m_context.secrets == nullptr) {
        QMetaObject::invokeMethod(
            this, [this] { dropped(QStringLiteral("its sign-in cannot be had here")); },
            Qt::QueuedConnection);
        return true;
    }
    // A token is asked for each connection: the one of the last may have expired.
    m_answer.start(m_timings.answerMs);
    // The answer may come after the watch is destroyed, stopped or onto a newer attempt; the
    // guarded pointer and the captured attempt number make it be ignored in each case.
    const QPointer<InboxWatch> watch(this);
    const quint64 attempt = m_attempt;
    const auto answered = [watch, attempt, token](const SignInSecrets::Answer& answer) {
        if (watch.isNull() || watch->m_stopped || attempt != watch->m_attempt)
            return;
        if (!answer.failure.isEmpty()) {
            watch->dropped(answer.failure);
            return;
        }
        // A token is kept as bytes; a keyring's password is decoded from UTF-8 into the target,
        // leaving the account file's password in m_givenPassword untouched.
        if (token)
            watch->m_target.accessToken = answer.secret;
        else
            watch->m_target.password = QString::fromUtf8(answer.secret);
        watch->connectWithSecret();
    };
    if (token)
        m_context.secrets->requestAccessToken(m_target.id(), answered);
    else
        m_context.secrets->requestPassword(m_target.id(), answered);
    return true;
}

void InboxWatch::accessTokenRefused() {
    // Without a secrets provider there is nothing to forget.
    if (m_context.secrets != nullptr)
        m_context.secrets->forget(m_target.id());
}

void InboxWatch::connectWithSecret() {
    m_socket->setPinnedCertificate(
        m_context.connections.pinnedCertificate(m_target.server, m_target.port));
    // Started before connecting, so that a server that never answers the connection is dropped
    // after answerMs.
    m_answer.start(m_timings.answerMs);
    // Only Security::Tls encrypts from the start; any other setting connects in plain.
    const auto encryption =
        m_target.security == Security::Tls ? Socket::Encryption::Tls : Socket::Encryption::Plain;
    // A port that is not a number gives 0 here; a refused connection is then reported as that
    // port.
    if (!m_socket->connectToServer(m_target.server, m_target.portNumber().value_or(0), encryption))
        dropped(QStringLiteral("%1 is not a port number").arg(m_target.port));
}

void InboxWatch::onIdling() {
    // Reaching IDLE ends the wait for an answer and resets the pause, so the next drop waits
    // firstRetryMs again.
    m_answer.stop();
    m_idling = true;
    m_retryMs = 0;
    m_renew.start();
    // The user hears of the watch's return only after a drop was announced.
    if (m_saidDropped) {
        m_saidDropped = false;
        Q_EMIT said(QStringLiteral("..Watching %1's Inbox For New Mail Again (IDLE)").arg(name()));
    }
}

void InboxWatch::closeAndAdvance() {
    // The conversation ended: refused, failed, or logged out of a server without IDLE.
    const bool noIdle = m_conversation->idleRefused();
    // The recorded failure's words when the conversation set one, otherwise the last line the
    // quiet log received.
    const QString why = m_outcome.failure ? m_outcome.failure->words() : m_view.last;
    m_conversing = false;
    m_socket->close();
    // Without IDLE the watch stops for good instead of retrying; the timed check finds the
    // account's new mail.
    if (noIdle) {
        stop();
        Q_EMIT said(QStringLiteral("..%1's Server Has No IDLE: Its New Mail Is Found By The Timed "
                                   "Check")
                        .arg(name()));
        return;
    }
    dropped(why);
}

void InboxWatch::dropped(const QString& why) {
    // Closing the connection may report its end again: once is enough.
    if (m_stopped || m_retry.isActive())
        return;
    m_conversing = false;
    m_idling = false;
    m_renew.stop();
    m_answer.stop();
    m_socket->close();
    // With the default timings the pauses run 5000, 10000, 20000 … 640000 ms, then stay at 900000.
    m_retryMs =
        m_retryMs == 0 ? m_timings.firstRetryMs : std::min(m_retryMs * 2, m_timings.longestRetryMs);
    m_saidDropped = true;
    // Rounded up to whole seconds: 5000 ms gives 5, 1500 ms gives 2; one second drops the plural
    // "s".
    const int seconds = (m_retryMs + 999) / 1000;
    Q_EMIT said(QStringLiteral("..Watching %1's Inbox Stopped (%2): Trying Again In %3 Second%4")
                    .arg(name(), why.isEmpty() ? QStringLiteral("no reason given") : why)
                    .arg(seconds)
                    .arg(seconds == 1 ? QString() : QStringLiteral("s")));
    m_retry.start(m_retryMs);
}

QString InboxWatch::name() const {
    return RunLog::accountName(m_target.displayName, m_target.username, m_target.server);
}

} // namespace mervantic::imap
