#pragma once

#include "check/AccountTarget.h"
#include "check/CheckRun.h"
#include "check/ConnectionControl.h"
#include "check/DeleteRun.h"
#include "check/HeaderExtraction.h"
#include "check/MailConversation.h"
#include "check/NewMailAlarm.h"
#include "check/RecheckTimer.h"
#include "check/RunLog.h"
#include "check/RunTimings.h"
#include "check/RunTracker.h"

#include <QObject>

namespace mervantic {

// The core of the program: owns the phase of the runs and the one connection, and drives check
// runs from the user's clicks, the first showing of the window and the timed re-check, and the
// delete run from its button. The window forwards clicks to it, renders what it says through
// RunView and observes its phase; so do the icon and the closing.
class MailChecker : public QObject, private ConversationEvents {
    Q_OBJECT

public:
    // The options are read, never written: a change the user makes through the checker (the
    // re-check interval) is proposed by the timer's signal to whoever keeps them.
    MailChecker(Socket& socket, Clock& clock, Connectivity& connectivity, Beeper& beeper,
                RunView& view, const Options& options, AccountList& accounts, MailList& mail,
                ConnectionSettings& connections, OfferedCertificates& offered,
                const ConversationMaker& makeConversation, const RunTimings& timings = {},
                QObject* parent = nullptr);

    // Where OAuth2 accounts get their access tokens, and accounts whose password is in the
    // desktop keyring their password; without it they fail with why.
    void useSecrets(SignInSecrets* secrets) { m_connection.setSecrets(secrets); }

    // The "Check Mail" button.
    void checkMailButton();
    // The account's window's "Check Mail Now": that account alone, the others keeping the rows
    // of the last check. An account no longer listed: every account, as "Check Mail".
    void checkAccount(const AccountId& account);
    // The user mended an account from its row: a check as "Check Mail" starts it, or, while a
    // check waits for that account's silent server, the account tried again at once.
    void checkAgainNow(const AccountId& account);
    // The check that starts when the window first opens with "Automatically Check Mail".
    void checkOnOpen();
    // The "Cancel" button: the run stops at its next chance.
    void cancel();
    // The "Delete Mail" button.
    void deleteMailButton();
    // The window's close waits for the run in progress: it is asked to stop, and the phase is
    // Closing until it has.
    void stopForClose();
    // The time-out tick, as its timer gives it (a conversation silent too long is given up, a
    // cancel acted on); fuzzing and tests that move a fake clock give it by hand.
    void timeoutTick() { m_connection.timeoutTick(); }

    RunPhase phase() const { return m_runs.phase(); }
    // Where the phase is kept; its signals say when it moves and how each run ended.
    const RunTracker& runs() const { return m_runs; }
    // For tests and benchmarks to look at: the account being checked and the check run's fields.
    const AccountTarget& target() const { return m_target; }
    const CheckRunFields& checkRunFields() const { return m_checkRun.fields(); }
    // The window's countdown and alarm label follow these, and drive them.
    RecheckTimer& recheck() { return m_recheck; }
    NewMailAlarm& alarm() { return m_alarm; }

    // The time between log-ons each server asked for (LOGIN-DELAY), as last heard.
    const LoginDelays& loginDelays() const { return m_loginDelays; }

private:
    // The check the timed re-check starts.
    void timedCheck();

    // The conversation reports to the run in progress.
    ConversationEvents& activeRun();
    void mailboxEmpty() override { activeRun().mailboxEmpty(); }
    bool wantsUniqueIds() override { return activeRun().wantsUniqueIds(); }
    void uniqueIdsListed() override { activeRun().uniqueIdsListed(); }
    bool needsReading(std::int32_t number, QByteArrayView uniqueId) override {
        return activeRun().needsReading(number, uniqueId);
    }
    void messageKnown(std::int32_t number, QByteArrayView uniqueId) override {
        activeRun().messageKnown(number, uniqueId);
    }
    AfterMessage messageRead(const ReadMessage& message) override {
        return activeRun().messageRead(message);
    }
    bool asksForEveryMessage() override { return activeRun().asksForEveryMessage(); }
    bool wantsMoreMessages() override { return activeRun().wantsMoreMessages(); }
    void cancelledAfterMessage() override { activeRun().cancelledAfterMessage(); }
    bool deleteAccepted() override { return activeRun().deleteAccepted(); }
    void endAccepted() override { activeRun().endAccepted(); }

    const AccountList& m_accounts;
    AccountTarget m_target;
    LoginDelays m_loginDelays;
    RunLog m_log;
    RunTracker m_runs;
    ConnectionControl m_connection;
    HeaderExtraction m_headers;
    std::unique_ptr<MailConversation> m_conversation;
    CheckRun m_checkRun;
    DeleteRun m_deleteRun;
    RecheckTimer m_recheck;
    NewMailAlarm m_alarm;
};

} // namespace mervantic
