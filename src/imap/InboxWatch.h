#pragma once

#include "check/AccountOutcome.h"
#include "check/AccountTarget.h"
#include "check/ConversationConnection.h"
#include "check/ConversationEvents.h"
#include "check/LoginDelays.h"
#include "check/RunLog.h"
#include "check/RunTracker.h"
#include "check/RunView.h"
#include "imap/ImapConversation.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "signin/SignInSecrets.h"
#include "store/ConnectionSettings.h"
#include "store/Options.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace mervantic::imap {

// How long an inbox watch waits for each thing, shortened by tests.
struct InboxWatchTimings {
    // IDLE ended and begun again: servers end it themselves after 30 minutes at the least.
    int renewMs = 28 * 60 * 1000;
    // The pause before a connection is made again, the first time and at most.
    int firstRetryMs = 5000;
    int longestRetryMs = 15 * 60 * 1000;
    // A server that does not answer within this while logging on or renewing is given up.
    int answerMs = 60000;
};

// One IMAP account's inbox watched for new mail while the program runs: a connection of its own,
// beside the runs' one, logged on and waiting in IDLE, which says the moment the inbox holds a
// new message. IDLE is renewed well before the 30 minutes a server may wait for a silent client;
// a connection that drops, fails, or does not answer a renewal is made again after a pause that
// doubles each time, up to a quarter of an hour, so that a server that is down is not hammered.
// A server without IDLE is left to the timed re-check.
class InboxWatch final : public QObject, public ConversationConnection, private ConversationEvents {
    Q_OBJECT

public:
    using Timings = InboxWatchTimings;

    struct Context {
        const Clock& clock;
        const Options& options;
        ConnectionSettings& connections;
        // Where an OAuth2 account's token, or a password kept in the desktop keyring, is asked
        // for before each connection; none: such an account cannot be watched.
        SignInSecrets* secrets = nullptr;
    };

    // `target` is the account complete with its protocol, security and sign-in, and its password
    // when the account file holds it.
    InboxWatch(Context context, AccountTarget target, std::unique_ptr<Socket> socket,
               Timings timings = {}, QObject* parent = nullptr);
    ~InboxWatch() override;

    void start();
    void stop();
    // Renews IDLE now: a connection that no longer stands (after a sleep, a move to another
    // network) shows itself by not answering, and is made again.
    void makeSureOfConnection();
    // The network is back: a watch waiting out its pause after a drop connects now.
    void tryAgainNow();
    AccountId account() const { return m_target.id(); }
    // The password it was given from the account file (a keyring's, asked for later, is not).
    const QString& password() const { return m_givenPassword; }
    Security security() const { return m_target.security; }
    const SignIn& signIn() const { return m_target.signIn; }
    // The server waits in IDLE now.
    bool idling() const { return m_idling; }
    // The server has no IDLE: the account is not watched.
    bool refused() const { return m_conversation->idleRefused(); }
    // The pause before the connection is made again, after the last drop.
    int retryMs() const { return m_retryMs; }

    // ConversationConnection.
    AccountOutcome& outcome() override { return m_outcome; }
    bool conversing() const override { return m_conversing; }
    void closeAndAdvance() override;
    void noteDataArrived() override {}
    void startTimeoutTicks() override {}
    void setReplyProgress(std::optional<qint64> /*totalBytes*/) override {}
    qint64 longestMessageReply() const override { return 1024 * 1024; }
    void setLineStartTick(std::optional<std::uint32_t> /*tick*/) override {}
    void accessTokenRefused() override;

Q_SIGNALS:
    // The inbox holds a message it did not hold before.
    void newMail(const AccountId& account);
    // What the user may want to read in the log: watching, dropped, trying again, no IDLE.
    void said(const QString& line);

private:
    // The watch's own conversation log, kept out of the runs' log.
    class QuietView final : public RunView {
    public:
        void logBeginRun(const QString&) override {}
        void logAppend(const QString& line) override { last = line; }
        void logEndRun() override {}
        void showStatus(const QString&) override {}
        void runPhaseChanged(RunPhase) override {}
        void runRequested() override {}
        void runCompleted(const QDateTime&) override {}
        void showMessage(const QString&) override {}
        void askYesNo(const Question&, std::function<void(bool)> answered) override {
            answered(false);
        }
        void showRawBlock(QByteArrayView) override {}
        bool showsRawBlocks() const override { return false; }
        QString last;
    };

    void connectNow();
    // Asks for the token or the keyring's password the account signs in with, then connects;
    // false when the account file's password will do.
    bool askForSecret();
    void connectWithSecret();
    void onIdling();
    // The connection ended without the watch asking: it is made again after a pause.
    void dropped(const QString& why);
    QString name() const;

    // ConversationEvents: none of a check's happen while watching.
    void mailboxEmpty() override {}
    bool wantsUniqueIds() override { return false; }
    void uniqueIdsListed() override {}
    bool needsReading(std::int32_t, QByteArrayView) override { return false; }
    void messageKnown(std::int32_t, QByteArrayView) override {}
    AfterMessage messageRead(const ReadMessage&) override { return AfterMessage::End; }
    bool asksForEveryMessage() override { return true; }
    bool wantsMoreMessages() override { return false; }
    void cancelledAfterMessage() override {}
    bool deleteAccepted() override { return false; }
    void endAccepted() override {}

    Context m_context;
    AccountTarget m_target;
    QString m_givenPassword;
    std::unique_ptr<Socket> m_socket;
    Timings m_timings;
    QuietView m_view;
    RunLog m_log{m_view};
    RunTracker m_runs;
    LoginDelays m_loginDelays;
    AccountOutcome m_outcome;
    std::unique_ptr<ImapConversation> m_conversation;
    QTimer m_renew;
    QTimer m_retry;
    QTimer m_answer;
    int m_retryMs = 0;
    // Counts the connections asked for, so that a late answer for an earlier one is not taken.
    quint64 m_attempt = 0;
    bool m_conversing = false;
    bool m_idling = false;
    bool m_stopped = true;
    // Said once the watch idles after a drop: the user knows it is back.
    bool m_saidDropped = false;
};

} // namespace mervantic::imap
