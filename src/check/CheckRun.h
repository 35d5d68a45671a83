#pragma once

#include "check/AccountOutcome.h"
#include "check/AccountTarget.h"
#include "check/ConversationEvents.h"
#include "check/LoginDelays.h"
#include "check/RunLog.h"
#include "check/RunTracker.h"
#include "mail/MailList.h"
#include "platform/Beeper.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "store/AccountList.h"
#include "store/Options.h"

#include <QObject>

namespace mervantic {

class ConnectionControl;
class HeaderExtraction;

// The fields of a check run kept beside the conversation.
struct CheckRunFields {
    std::int32_t firstAccountIndex = 0;
    std::int32_t lastAccountIndex = 0;
    std::int32_t accountIndex = 0;
    // "(no mail)" rows added in this run, which the total leaves out.
    std::int32_t noMailRows = 0;
    // Rows of other accounts that a run of one account shows again and that are no message
    // ("(no mail)", a failure of the last check), which the total leaves out too.
    std::int32_t keptOtherRows = 0;
    // The display names of the accounts whose check failed in this run; each has a failure row,
    // which no total counts.
    QStringList failedAccounts;
    // The first row of the account being checked.
    std::int32_t accountFirstRow = 0;
    // The date display format in force when the run started.
    std::int32_t runDateFormat = 1;
    // The run was started by the re-check timer.
    bool timed = false;
};

// The check-mail run: visits the chosen accounts one after the other and reports how many new
// messages were found. `run()` starts the run and is called again each time a conversation has
// ended; each call connects to the next account and returns, or finishes the run.
class CheckRun : public QObject, public ConversationEvents {
    Q_OBJECT

public:
    // What it works with.
    struct Context {
        RunTracker& runs;
        RunLog& log;
        // The account being checked, set here for each in turn.
        AccountTarget& target;
        ConnectionControl& connection;
        HeaderExtraction& headers;
        Connectivity& connectivity;
        Beeper& beeper;
        const Options& options;
        const AccountList& accounts;
        MailList& mail;
        const Clock& clock;
        const LoginDelays& loginDelays;
        // Which accounts the timed re-checks leave out.
        const ConnectionSettings& connections;
    };

    explicit CheckRun(Context context, QObject* parent = nullptr);

    void run();
    // The conversation with the current account is over: its outcome is shown, then the run
    // goes on.
    void conversationOver(const AccountOutcome& outcome);
    const CheckRunFields& fields() const { return m_fields; }
    // The next run is the re-check timer's: it leaves alone the accounts whose server asked
    // for a longer time between log-ons (LOGIN-DELAY) than has passed.
    void setNextRunTimed(bool timed) { m_nextRunTimed = timed; }
    // The next run checks the account of this row (from 1) alone; the other accounts keep the
    // rows the last check gave them.
    void setNextRunOnly(int accountRow) { m_nextRunOnly = accountRow; }

    // The server of the account being checked has sent nothing for a while: its row says so
    // while the time-out runs on, with what would mend it (`remedy`).
    void showWaitingRow(const AccountFailure& waiting);
    // The server spoke at last, or the account's check is over: the waiting row goes.
    void dropWaitingRow();
    bool hasWaitingRow() const { return m_waitingRow != 0; }
    // The account being checked is connected to again, with its settings as they are now (its
    // security just changed), instead of waiting out the time-out.
    void retryCurrentAccount();

    // What the conversation reports while this run drives it.
    void mailboxEmpty() override;
    bool wantsUniqueIds() override;
    void uniqueIdsListed() override { m_uniqueIdsListed = true; }
    bool needsReading(std::int32_t number, QByteArrayView uniqueId) override;
    void messageKnown(std::int32_t number, QByteArrayView uniqueId) override;
    AfterMessage messageRead(const ReadMessage& message) override;
    bool asksForEveryMessage() override { return true; }
    bool wantsMoreMessages() override;
    void cancelledAfterMessage() override;
    bool deleteAccepted() override { return false; }
    void endAccepted() override {}

Q_SIGNALS:
    // The timed re-check starts counting its interval again (a run starts or moves on).
    void countdownReset();
    // The timed re-check should start if it is not running ("Auto-Start Timer").
    void autoStartRequested();
    // The run ended with new mail while the continuous alarm is chosen.
    void continuousAlarmRequested();

private:
    void start();
    void continueRun();
    void connectToAccount();
    void finish();
    void halt(const QString& reason);
    void cancelled();
    void refuseDuringDeleteRun();
    // The sound of the first account with new mail that has one of its own; empty: none has.
    QString newMailSound() const;
    void clearRunFields();
    // Leaves the run: the one way out, after the run's own state is cleared.
    void leave(RunEnd::Outcome outcome, const QString& text);
    // A failed account gets its row; one read to the end is remembered as seen or new.
    void recordAccount(const AccountOutcome& outcome);
    // A timed run: keeps the rows of the accounts it will leave alone, before the list is
    // emptied.
    void keepRowsOfDelayedAccounts();
    // Shows the kept rows of the current account instead of checking it; false when it is
    // checked.
    bool leftAlone();
    // An account whose record is damaged: given up before any connection, the run goes on.
    void skipDamaged(const AccountRow& account);
    // A run of one account: keeps the rows of the others, before the list is emptied, those
    // listed before it apart from those after.
    void keepRowsOfOtherAccounts(int only);
    // Shows kept rows again; those that are no message are left out of the total.
    void showKeptRows(std::vector<MailItem>& rows);

    Context m_context;
    CheckRunFields m_fields;
    bool m_nextRunTimed = false;
    int m_nextRunOnly = 0;
    // The server of the account being checked listed the ids of its messages.
    bool m_uniqueIdsListed = false;
    // Its mailbox was empty.
    bool m_mailboxEmpty = false;
    // The row (from 1) that says the account being checked is still waited for; 0: none.
    int m_waitingRow = 0;
    // A run of one account: the other accounts' rows of the last check, before and after it.
    std::vector<MailItem> m_keptBefore;
    std::vector<MailItem> m_keptAfter;
    // The accounts a timed run leaves alone, with their rows of the last check.
    std::vector<std::pair<AccountId, std::vector<MailItem>>> m_leftAlone;
};

} // namespace mervantic
