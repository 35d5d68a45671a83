#include "check/ConnectionControl.h"

#include "check/RunTracker.h"

namespace mervantic {

namespace {
const QString kUserConnectionClosed = QStringLiteral("...User Connection Closed - Wait...");
}

ConnectionControl::ConnectionControl(Context context, const RunTimings& timings, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_settleWaitMs(timings.settleWaitMs)
    , m_closeWaitMs(timings.closeWaitMs)
    , m_longestMessageReply(timings.longestMessageReply) {
    m_timeoutTicks.setInterval(timings.timeoutTickMs);
    connect(&m_timeoutTicks, &QTimer::timeout, this, &ConnectionControl::timeoutTick);
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &ConnectionControl::onPauseOver);
    m_cancelGrace.setSingleShot(true);
    m_cancelGrace.setInterval(timings.cancelGraceMs);
    connect(&m_cancelGrace, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Connected)
            closeAndAdvance();
    });
}

void ConnectionControl::cancel() {
    switch (m_phase) {
    case Phase::AwaitingDialAnswer:
    case Phase::AwaitingSecret:
    case Phase::ClosingLeftover:
    case Phase::Settling:
    case Phase::Connecting:
        closeSocket();
        m_phase = Phase::Abandoned;
        m_pause.start(0);
        return;
    case Phase::Connected:
        m_cancelGrace.start();
        return;
    case Phase::Idle:
    case Phase::Closing:
    case Phase::Abandoned:
        return;
    }
}

void ConnectionControl::connectToServer(const QString& server, int port) {
    m_server = server;
    m_port = port;
    m_outcome.reset();
    // How this account's connection is protected, for the connection and the conversation.
    m_context.target.protocol = m_context.connections.protocol(m_context.target.id());
    m_context.target.security = m_context.connections.security(m_context.target.id());
    m_context.target.signIn = m_context.connections.signIn(m_context.target.id());
    m_context.target.accessToken.clear();
    m_passwordFetched = false;
    const quint64 attempt = ++m_attempt;
    if (m_context.connectivity.isOnline()) {
        closeLeftover();
        return;
    }
    // There is no dial-up dialog to offer here: either answer goes on and lets the connection
    // attempt report whether the server can be reached.
    m_phase = Phase::AwaitingDialAnswer;
    m_context.log.view().askYesNo({QStringLiteral("You Are NOT CONNECTED To The Internet\n"
                                                  "Do You Want A Dial-Up Connection Window?"),
                                   QString(), false},
                                  [this, attempt](bool) {
                                      if (attempt == m_attempt &&
                                          m_phase == Phase::AwaitingDialAnswer)
                                          closeLeftover();
                                  });
}

void ConnectionControl::closeLeftover() {
    closeSocket();
    m_closePolls = 0;
    m_phase = Phase::ClosingLeftover;
    m_pause.start(m_closeWaitMs);
}

void ConnectionControl::startConnecting() {
    if (const QString& unknown = m_context.connections.unknownBecause(); !unknown.isEmpty()) {
        abandon(AccountFailure::securityUnknown(unknown));
        return;
    }
    if (awaitSecret())
        return;
    m_replyPace.reset();
    m_lineStartTick.reset();
    m_connectStartTick = m_context.clock.tickCount();
    m_phase = Phase::Connecting;
    m_context.socket.setPinnedCertificate(
        m_context.connections.pinnedCertificate(m_context.target.server, m_context.target.port));
    const Socket::Encryption encryption = m_context.target.security == Security::Tls
                                              ? Socket::Encryption::Tls
                                              : Socket::Encryption::Plain;
    if (!m_context.socket.connectToServer(m_server, m_port, encryption)) {
        onFailed(Socket::Failure::Network,
                 QStringLiteral("%1 is not a port number (1 to 65535)").arg(m_port));
        return;
    }
    m_pause.start(m_connectPollMs);
}

bool ConnectionControl::awaitSecret() {
    AccountTarget& target = m_context.target;
    // The token is asked for just before the connection, so that it is as fresh as it can be
    // and no connection stands idle while the provider (or the keyring) is asked.
    const bool token = target.signIn.oauth2() && target.accessToken.isEmpty();
    const bool password = !target.signIn.oauth2() && !m_passwordFetched &&
                          m_context.connections.passwordInKeyring(target.id());
    if (!token && !password)
        return false;
    if (m_secrets == nullptr) {
        giveUpConnecting(AccountFailure::secretUnavailable(
            QStringLiteral("This program cannot reach the account's sign-in here"), token));
        return true;
    }
    m_phase = Phase::AwaitingSecret;
    const quint64 attempt = m_attempt;
    const auto answered = [this, attempt, token](const SignInSecrets::Answer& answer) {
        onSecret(attempt, token, answer);
    };
    if (token) {
        m_context.log.logAndShow(QStringLiteral("..Getting The Sign-In (OAuth2) From ") +
                                 target.signIn.provider);
        m_secrets->requestAccessToken(target.id(), answered);
    } else {
        m_context.log.logAndShow(QStringLiteral("..Getting The Password From The Desktop Keyring"));
        m_secrets->requestPassword(target.id(), answered);
    }
    return true;
}

void ConnectionControl::onSecret(quint64 attempt, bool token, const SignInSecrets::Answer& answer) {
    // An answer for an attempt given up (a cancel, a later account) is for nobody.
    if (attempt != m_attempt || m_phase != Phase::AwaitingSecret)
        return;
    if (!answer.failure.isEmpty() || (token && answer.secret.isEmpty())) {
        abandon(AccountFailure::secretUnavailable(answer.failure, token));
        return;
    }
    if (!answer.note.isEmpty())
        m_context.log.logAndShow(QStringLiteral("..") + answer.note);
    if (token) {
        m_context.target.accessToken = answer.secret;
    } else {
        m_context.target.password = QString::fromUtf8(answer.secret);
        m_passwordFetched = true;
    }
    startConnecting();
}

void ConnectionControl::abandon(const AccountFailure& why) {
    m_context.log.failAccount(m_outcome, why);
    m_context.log.logAndShow(QStringLiteral("..Not Connected"));
    m_phase = Phase::Abandoned;
    m_pause.start(0);
}

void ConnectionControl::accessTokenRefused() {
    if (m_secrets != nullptr)
        m_secrets->forget(m_context.target.id());
}

void ConnectionControl::onPauseOver() {
    switch (m_phase) {
    case Phase::ClosingLeftover:
        if (keepWaitingForClose())
            return;
        m_phase = Phase::Settling;
        m_pause.start(m_settleWaitMs);
        return;
    case Phase::Settling:
        startConnecting();
        return;
    case Phase::Connecting:
        if (connectTimedOut()) {
            const bool handshaking = m_context.socket.state() == Socket::State::Handshaking;
            m_context.socket.close();
            giveUpConnecting(AccountFailure::connectTimedOut(
                m_server, m_context.options.timeoutSeconds(), handshaking));
            return;
        }
        m_pause.start(m_connectPollMs);
        return;
    case Phase::Closing:
        if (keepWaitingForClose())
            return;
        if (socketClosed())
            m_context.log.logAndShow(kUserConnectionClosed);
        m_phase = Phase::Idle;
        Q_EMIT conversationOver();
        return;
    case Phase::Abandoned:
        m_phase = Phase::Idle;
        Q_EMIT conversationOver();
        return;
    case Phase::Idle:
    case Phase::AwaitingDialAnswer:
    case Phase::AwaitingSecret:
    case Phase::Connected:
        return;
    }
}

bool ConnectionControl::keepWaitingForClose() {
    if (socketClosed() || ++m_closePolls >= kClosePolls)
        return false;
    m_pause.start(m_closeWaitMs);
    return true;
}

bool ConnectionControl::connectTimedOut() const {
    const std::uint32_t elapsed = m_context.clock.tickCount() - m_connectStartTick;
    return elapsed > static_cast<std::uint64_t>(m_context.options.serverTimeoutMs);
}

void ConnectionControl::closeSocket() {
    if (!socketClosed())
        m_context.socket.close();
    m_timeoutTicks.stop();
    m_pause.stop();
    m_cancelGrace.stop();
    m_replyPace.reset();
    m_lineStartTick.reset();
}

void ConnectionControl::closeAndAdvance() {
    // Only a connection attempt or a conversation has anything to close and a run to move on;
    // a second call while the close wait runs changes nothing.
    if (m_phase != Phase::Connecting && m_phase != Phase::Connected)
        return;
    closeSocket();
    m_closePolls = 0;
    m_phase = Phase::Closing;
    m_pause.start(m_closeWaitMs);
}

void ConnectionControl::startTimeoutTicks() {
    m_timeoutTicks.start();
}

void ConnectionControl::timeoutTick() {
    if (m_phase != Phase::Connected)
        return;
    AccountTarget& target = m_context.target;
    const std::uint32_t now = m_context.clock.tickCount();
    // Unsigned arithmetic counts across the wrap of the tick counter.
    const std::uint32_t silent = now - m_lastDataTick;
    const auto timeout = static_cast<std::uint64_t>(m_context.options.serverTimeoutMs);
    // A message reply is judged by its pace over each time-out, not by its whole length of time:
    // a large message on a slow link keeps coming, a dripping server does not.
    bool replyTooSlow = false;
    if (m_replyPace && std::uint64_t{now - m_replyPace->windowStart} > timeout) {
        replyTooSlow = m_replyPace->bytes - m_replyPace->bytesAtStart < kLeastBytesPerTimeout;
        m_replyPace->windowStart = now;
        m_replyPace->bytesAtStart = m_replyPace->bytes;
    }
    // A server that drips a reply line byte by byte is never silent for long: the line itself
    // must be complete within the time-out.
    const bool lineTooLong =
        m_lineStartTick.has_value() && std::uint64_t{now - *m_lineStartTick} > timeout;
    if (m_context.runs.haltRequested()) {
        closeAndAdvance();
        return;
    }
    // Not a byte for a while from a server on a port that may want TLS from the start: said while
    // a long time-out (the user's, perhaps minutes) runs on, with the way to try TLS at once.
    if (!m_heardFrom && !m_toldNoGreeting && timeout >= 2 * kNoGreetingYetMs &&
        silent >= kNoGreetingYetMs && silent <= timeout && target.security != Security::Tls &&
        m_port != m_conversation->plainPort()) {
        m_toldNoGreeting = true;
        m_context.log.logAndShow(
            QStringLiteral("..No Greeting Yet From %1 After %2 Seconds: Port %3 May Expect TLS "
                           "From The Start; To Try It Now, Cancel And Choose TLS For The Account "
                           "(Enter On It In Configure Usernames). Waiting Up To %4 Seconds")
                .arg(m_server, QString::number(kNoGreetingYetMs / 1000), QString::number(m_port),
                     QString::number(m_context.options.timeoutSeconds())));
        Q_EMIT noGreetingYet(AccountFailure(
            AccountFailure::Kind::NoGreeting, Remedy::UseTls,
            QStringLiteral("No greeting yet from %1 after %2 seconds: port %3 may expect TLS "
                           "from the start. Still waiting, up to %4 seconds")
                .arg(m_server, QString::number(kNoGreetingYetMs / 1000), QString::number(m_port),
                     QString::number(m_context.options.timeoutSeconds()))));
    }
    if (silent > timeout) {
        // Silent in the middle of going on under TLS (after STARTTLS): the handshake did not end.
        const bool handshaking = m_context.socket.state() == Socket::State::Handshaking;
        // Not a byte since the connection: a server on a TLS port waits for a handshake.
        const bool neverGreeted = !m_heardFrom && target.security != Security::Tls &&
                                  m_port != m_conversation->plainPort();
        m_context.log.failAccount(
            m_outcome,
            handshaking    ? AccountFailure::connectTimedOut(m_server,
                                                             m_context.options.timeoutSeconds(), true)
            : neverGreeted ? AccountFailure::noGreeting(m_context.options.timeoutSeconds(), m_port)
                           : AccountFailure::noAnswer(m_context.options.timeoutSeconds()));
        closeAndAdvance();
    } else if (replyTooSlow) {
        m_context.log.failAccount(m_outcome,
                                  AccountFailure::replyTooSlow(m_context.options.timeoutSeconds(),
                                                               kLeastBytesPerTimeout));
        closeAndAdvance();
    } else if (lineTooLong) {
        m_context.log.failAccount(m_outcome,
                                  AccountFailure::lineTooSlow(m_context.options.timeoutSeconds()));
        closeAndAdvance();
    }
}

void ConnectionControl::setReplyProgress(std::optional<qint64> totalBytes) {
    if (!totalBytes) {
        m_replyPace.reset();
        return;
    }
    if (!m_replyPace)
        m_replyPace = ReplyPace{m_lastDataTick, 0, *totalBytes};
    else
        m_replyPace->bytes = *totalBytes;
}

void ConnectionControl::onConnected() {
    if (m_phase != Phase::Connecting)
        return;
    m_pause.stop();
    m_phase = Phase::Connected;
    m_context.log.logAndShow(QStringLiteral("..Connected-ServerIP: ") +
                             m_context.socket.peerAddress());
    // A server that accepts the connection and never greets is timed out like a silent one.
    m_lastDataTick = m_context.clock.tickCount();
    m_heardFrom = false;
    m_toldNoGreeting = false;
    m_lineStartTick = m_lastDataTick;
    m_timeoutTicks.start();
}

void ConnectionControl::onClosedByPeer() {
    if (m_phase == Phase::Connecting) {
        m_context.log.failAccount(m_outcome, AccountFailure::closedByServer());
        connectionFailed();
        return;
    }
    if (m_phase != Phase::Connected)
        return;
    if (!m_context.runs.haltRequested())
        m_context.log.failAccount(m_outcome, AccountFailure::closedByServer());
    closeAndAdvance();
}

void ConnectionControl::onFailed(Socket::Failure kind, const QString& description) {
    if (m_phase != Phase::Connecting && m_phase != Phase::Connected)
        return;
    m_context.log.view().logEndRun();
    m_context.log.logAndShow(QStringLiteral("..Winsock1 Error"));
    // The cause follows, in plain words; a certificate problem as the log always named it.
    if (kind == Socket::Failure::Tls)
        m_context.log.logAndShow(QStringLiteral("..Secure Connection Failed: ") + description);
    // What the user can do about a certificate refused: trust it when trusting can help (it is
    // then kept for the user to look at), never without a word when it changed.
    const QByteArray presented = m_context.socket.presentedCertificate();
    Remedy remedy = Remedy::CheckAgain;
    QString advice;
    if (kind == Socket::Failure::Tls && !presented.isEmpty()) {
        const Socket::CertificateTrouble trouble = m_context.socket.certificateTrouble();
        advice = AccountFailure::certificateAdvice(trouble, presented);
        const AccountTarget& target = m_context.target;
        if (AccountFailure::trustCanHelp(trouble)) {
            m_context.offered.offer(target.server, target.port, presented);
            remedy = unencryptedBefore() ? Remedy::TrustOrGoUnencrypted : Remedy::TrustCertificate;
        } else {
            remedy = Remedy::AskAdministrator;
        }
        if (!advice.isEmpty())
            m_context.log.logAndShow(QStringLiteral("..") + advice);
    } else if (kind == Socket::Failure::Tls) {
        // No certificate came: what answered was no TLS server (a plain port), or it spoke
        // none of this computer's versions.
        remedy = Remedy::ChooseSecurity;
    } else if ((kind == Socket::Failure::HostNotFound && description.isEmpty()) ||
               kind == Socket::Failure::Refused) {
        // A name no server has, or a port nothing listens on: a new account's commonest mistake,
        // which checking again never mends. A name that could not be looked up at all (no name
        // server to ask) is the network's trouble, not the account's.
        remedy = Remedy::CheckServer;
    }
    const AccountFailure why = AccountFailure::ofConnection(
        kind, description, m_server, m_port, m_conversation->protocolName(), remedy, advice);
    if (kind != Socket::Failure::Tls)
        m_context.log.logAndShow(QStringLiteral("..") + why.words());
    m_outcome.fail(why);
    // A connection that could not be made is reported as such before the run moves on; one
    // that breaks during the conversation is over at once.
    if (m_phase == Phase::Connecting)
        connectionFailed();
    else
        closeAndAdvance();
}

bool ConnectionControl::unencryptedBefore() const {
    // An account whose security was never chosen, going on under STARTTLS because its server
    // offers it: before encryption was used where offered, it was checked without.
    const AccountTarget& target = m_context.target;
    return (target.security == Security::StartTls ||
            target.security == Security::StartTlsWhenOffered) &&
           !m_context.connections.securityChosen(target.id()) &&
           !m_context.connections.startTlsSeen(target.id());
}

void ConnectionControl::giveUpConnecting(const AccountFailure& why) {
    m_context.log.view().logEndRun();
    m_context.log.logAndShow(QStringLiteral("..Winsock1 Error"));
    m_context.log.failAccount(m_outcome, why);
    connectionFailed();
}

void ConnectionControl::connectionFailed() {
    m_context.log.logAndShow(QStringLiteral("..Not Connected"));
    closeAndAdvance();
}

} // namespace mervantic
