#pragma once

#include "check/AccountOutcome.h"
#include "check/AccountTarget.h"
#include "check/ConversationConnection.h"
#include "check/MailConversation.h"
#include "check/RunLog.h"
#include "check/RunTimings.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/Socket.h"
#include "signin/SignInSecrets.h"
#include "store/OfferedCertificates.h"
#include "store/Options.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace mervantic {

class RunTracker;

// Opens the one connection to an account's server, guards the conversation with the server
// time-out, closes the connection when the conversation is over and hands control back to
// the run in progress.
//
// Nothing here waits on the stack: each pause (the dial-up question, closing a leftover
// connection, the settling pause, the connection attempt, the close wait and its polls) is a
// phase that a timer, a socket event or the user's answer ends, from the one event loop. So a
// cancel, a close or a timer tick can arrive between any two steps, and the run's next account
// is always started from a fresh stack.
// How long a silent server on a port that may want TLS waits before the user is told.
inline constexpr std::uint32_t kNoGreetingYetMs = 10000;

class ConnectionControl : public QObject, public ConversationConnection {
    Q_OBJECT

public:
    // What it works with.
    struct Context {
        Socket& socket;
        const Clock& clock;
        Connectivity& connectivity;
        const Options& options;
        // The account of each connection: completed here with its security, its sign-in and
        // its secret before the connection is made, and fixed from then on.
        AccountTarget& target;
        RunLog& log;
        // Whether the user asked the run to stop.
        const RunTracker& runs;
        // The certificates the user trusted.
        ConnectionSettings& connections;
        // Those refused this run, kept for the user to look at.
        OfferedCertificates& offered;
    };

    ConnectionControl(Context context, const RunTimings& timings, QObject* parent = nullptr);

    // Starts the way to a connection with the server: online check, closing what is left of
    // the previous connection, the settling pause, then the connection attempt, plain or TLS as
    // the account has chosen. Returns at once.
    void connectToServer(const QString& server, int port);
    // Closes the connection; once the close wait is over, the run moves on (conversationOver).
    void closeAndAdvance() override;
    // The time-out tick: abandons a conversation that has been silent for longer than the
    // server time-out, and acts on a cancel request.
    void timeoutTick();
    // (Re)starts the time-out ticks; the conversation calls it when the greeting arrives.
    void startTimeoutTicks() override;
    // The run was asked to stop. A pause before the connection, and a connection attempt, end
    // at once. A conversation gets a moment to finish the reply it is reading (the conversation
    // then ends it); a server that does not answer within it is owed nothing and the
    // connection is closed.
    void cancel();

    void onConnected();
    void onClosedByPeer();
    void onFailed(Socket::Failure kind, const QString& description);

    // Data came from the server: the connection is not silent.
    void noteDataArrived() override {
        m_lastDataTick = m_context.clock.tickCount();
        m_heardFrom = true;
    }
    // How the conversation with the current account is going: reset when the connection to it
    // starts, written as it fails or completes, and reported to the run once it is over.
    AccountOutcome& outcome() override { return m_outcome; }
    const AccountOutcome& outcome() const { return m_outcome; }

    // True while a conversation may talk to the server.
    bool conversing() const override { return m_phase == Phase::Connected; }

    // How much of the message reply now arriving has come (its whole length so far), for the
    // pace it must keep; nothing when no reply is in progress.
    void setReplyProgress(std::optional<qint64> totalBytes) override;
    // A message reply longer than this without its end is given up (no message is this large).
    qint64 longestMessageReply() const override { return m_longestMessageReply; }
    // The tick count from which a one-line reply is awaited (the command, or the connection for
    // the greeting): the whole line must arrive within the server time-out. Nothing while a
    // message reply is awaited.
    void setLineStartTick(std::optional<std::uint32_t> tick) override { m_lineStartTick = tick; }

    // The conversation of the account's protocol: its name, for the user, and the port where
    // it speaks plainly at first (a server silent on another one may be waiting for TLS from the
    // first byte), as they are for the account being connected to.
    void setConversation(const MailConversation& conversation) { m_conversation = &conversation; }

    // Where OAuth2 accounts get their access tokens, and accounts whose password is in the
    // desktop keyring their password; without it they fail with why.
    void setSecrets(SignInSecrets* secrets) { m_secrets = secrets; }
    // The server refused the account's access token.
    void accessTokenRefused() override;

    // A message reply may take as long as it needs on a slow link, but in each server time-out
    // at least this much of it must arrive: a server that drips it a byte at a time is given up.
    static constexpr qint64 kLeastBytesPerTimeout = 1024;
    // The close wait gives the socket this many polls to report closed.
    static constexpr int kClosePolls = 26;

Q_SIGNALS:
    // The conversation with the current account is over and its connection is closed.
    void conversationOver();
    // Not a byte yet from a server on a port that may expect TLS from the start, while a long
    // time-out runs on: the account's row says so, and what would mend it.
    void noGreetingYet(const AccountFailure& waiting);

private:
    enum class Phase {
        Idle,
        AwaitingDialAnswer,
        ClosingLeftover,
        Settling,
        // An OAuth2 account's access token (perhaps renewed at the provider), or a password
        // from the desktop keyring, is on its way.
        AwaitingSecret,
        Connecting,
        Connected,
        Closing,
        // Given up before a conversation began; the run moves on at the next turn of the loop.
        Abandoned,
    };

    void closeLeftover();
    void startConnecting();
    // Asks for the secret the account signs in with when the account file does not hold it;
    // false when there is none to wait for.
    bool awaitSecret();
    // The account is given up before any connection, with why; the run moves on.
    void abandon(const AccountFailure& why);
    // Whether a certificate refused under STARTTLS is the first encryption this account met:
    // until then it was checked without.
    bool unencryptedBefore() const;
    void onSecret(quint64 attempt, bool token, const SignInSecrets::Answer& answer);
    void onPauseOver();
    // Closes the socket and stops the time-out; the phase is the caller's.
    void closeSocket();
    bool connectTimedOut() const;
    // Polls the socket once more in a close wait; false when it has closed or the wait is over.
    bool keepWaitingForClose();
    bool socketClosed() const { return m_context.socket.state() == Socket::State::Closed; }
    void connectionFailed();
    // A connection attempt that did not succeed within the time-out.
    void giveUpConnecting(const AccountFailure& why);

    Context m_context;
    SignInSecrets* m_secrets = nullptr;
    // The keyring's password of this connection's account is in its target.
    bool m_passwordFetched = false;
    Phase m_phase = Phase::Idle;
    // The current pause; its end continues the phase.
    QTimer m_pause;
    QTimer m_timeoutTicks;
    QTimer m_cancelGrace;
    int m_settleWaitMs;
    int m_closeWaitMs;
    // How often a connection attempt is looked at for its time-out.
    int m_connectPollMs = 100;
    int m_closePolls = 0;
    // Counts connection attempts, so that a late answer to the dial-up question is not taken
    // for the question of a later attempt.
    quint64 m_attempt = 0;
    QString m_server;
    int m_port = 0;
    const MailConversation* m_conversation = nullptr;
    std::uint32_t m_connectStartTick = 0;
    // When data last came; whether any came since the connection was made (none means no
    // greeting at all).
    std::uint32_t m_lastDataTick = 0;
    bool m_heardFrom = false;
    // The user was told that no greeting has come yet, while the time-out runs on.
    bool m_toldNoGreeting = false;
    AccountOutcome m_outcome;
    // The message reply's pace: since when, from how many bytes, and how many now.
    struct ReplyPace {
        std::uint32_t windowStart = 0;
        qint64 bytesAtStart = 0;
        qint64 bytes = 0;
    };
    std::optional<ReplyPace> m_replyPace;
    qint64 m_longestMessageReply;
    std::optional<std::uint32_t> m_lineStartTick;
};

} // namespace mervantic
