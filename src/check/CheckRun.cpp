/*
 * Drives a check-mail run over the account list one account at a time. run() either starts a run
 * or moves it on, and connectToAccount fills the shared AccountTarget and asks the connection to
 * connect. The conversation then reports back through the ConversationEvents overrides and ends
 * with conversationOver, which records the account's outcome and calls run() again. Each account
 * adds rows to the MailList, and a failed one adds a failure row and its name in failedAccounts.
 * Timed runs and single-account runs set aside the rows of accounts they do not check and show
 * them again in their place. finish() and halt() both end through leave(), which clears the run's
 * own state before ending the Checking phase.
 */
#include "check/CheckRun.h"

#include "check/ConnectionControl.h"
#include "check/HeaderExtraction.h"
#include "store/AccountKey.h"

#include <exception>

namespace mervantic {

CheckRun::CheckRun(Context context, QObject* parent)
    : QObject(parent)
    , m_context(context) {}

// Checked in this order: a delete run refuses the check, then a pending cancel halts, then an
// empty account list halts, and only then does the checking phase decide between a new run and the
// next account.
void CheckRun::run() {
    // A delete run keeps its own state, its controls and its cancel request: a check asked for
    // meanwhile is refused without touching them.
    if (m_context.runs.deleting()) {
        refuseDuringDeleteRun();
        return;
    }
    // Any std::exception from starting, moving on or connecting halts the run, so the Checking
    // phase is still ended through leave().
    try {
        if (m_context.runs.haltRequested()) {
            cancelled();
            return;
        }
        if (m_context.accounts.isEmpty()) {
            halt(QStringLiteral("No Usernames Are Configured."));
            return;
        }
        if (m_context.runs.checking())
            continueRun();
        else
            start();
    } catch (const std::exception&) {
        halt(QStringLiteral("Unknown Error"));
    }
}

void CheckRun::conversationOver(const AccountOutcome& outcome) {
    // The outcome is shown only while a run is checking; run() then either moves on or, after a
    // cancel request, empties the list and halts.
    if (m_context.runs.checking())
        recordAccount(outcome);
    run();
}

void CheckRun::showWaitingRow(const AccountFailure& waiting) {
    // Only one waiting row per account. Rows count from 1, so the count right after adding is the
    // new row's number; with 4 rows the waiting row is row 5.
    if (!m_context.runs.checking() || m_context.runs.haltRequested() || m_waitingRow != 0)
        return;
    const AccountTarget& target = m_context.target;
    m_context.mail.addFailureRow(target.displayName, target.id(), waiting);
    m_waitingRow = m_context.mail.count();
}

void CheckRun::dropWaitingRow() {
    // The number is zeroed first, so a second call does nothing. The row is removed only while it
    // is still in range and still a failure row, as the list may have changed meanwhile.
    const int row = std::exchange(m_waitingRow, 0);
    if (row >= 1 && row <= m_context.mail.count() && m_context.mail.at(row).isFailure())
        m_context.mail.removeRow(row);
}

void CheckRun::retryCurrentAccount() {
    if (!m_context.runs.checking() || m_context.runs.haltRequested())
        return;
    dropWaitingRow();
    const AccountTarget& target = m_context.target;
    const std::optional<int> port = portNumber(target.port);
    // A port that no longer reads as a number gets no retry; the account is left to its time-out.
    if (!port)
        return;
    m_context.log.logAndShow(QStringLiteral("..Trying Again At Once, With The Account's Security "
                                            "Now: ") +
                             securityText(m_context.connections.security(target.id())));
    m_context.connection.connectToServer(target.server, *port);
}

void CheckRun::recordAccount(const AccountOutcome& outcome) {
    dropWaitingRow();
    const AccountTarget& target = m_context.target;
    // A cancelled run empties the list; what an account did then is no longer shown.
    if (m_context.runs.haltRequested())
        return;
    MailList& mail = m_context.mail;
    // A conversation that ended without failing and without reading everything still gets a
    // failure row, as an early end.
    if (outcome.failed() || !outcome.complete) {
        m_fields.failedAccounts.append(
            RunLog::accountName(target.displayName, target.username, target.server));
        mail.addFailureRow(target.displayName, target.id(),
                           outcome.failure.value_or(AccountFailure::endedEarly()));
        return;
    }
    mail.rememberMailbox(target.id(), m_fields.accountFirstRow);
    // The headers known by id are those of the messages on the server now; a mailbox found
    // empty holds none.
    if (std::exchange(m_uniqueIdsListed, false) || std::exchange(m_mailboxEmpty, false))
        mail.rememberHeaders();
}

void CheckRun::start() {
    CheckRunFields& fields = m_fields;
    const Options& options = m_context.options;

    Q_EMIT countdownReset();
    const QString first =
        QStringLiteral("..Beginning Process To Check For Mail") +
        (options.checkOnlyChecked ? QStringLiteral(" (Check-Selected Usernames, Only)")
                                  : QString());
    m_context.log.view().logBeginRun(first);
    m_context.log.view().showStatus(first);
    // Both next-run settings are one-shot: they are reset here, so a later run is a plain one
    // unless they are set again.
    fields.timed = std::exchange(m_nextRunTimed, false);
    const int only = std::exchange(m_nextRunOnly, 0);
    // Both kinds of kept rows must be taken before the list is snapshotted and emptied on the next
    // line.
    keepRowsOfDelayedAccounts();
    keepRowsOfOtherAccounts(only);
    m_context.mail.takeSnapshotAndClear();
    m_context.mail.setEnabled(true);

    clearRunFields();
    m_context.runs.begin(RunPhase::Checking);
    if (options.autoStartTimer && options.recheckMinutes >= 1)
        Q_EMIT autoStartRequested();

    const AccountList& accounts = m_context.accounts;
    // With 5 accounts and only rows 2 and 4 ticked, first is 2 and last is 4; continueRun skips
    // row 3. A run of one account shows the earlier accounts' rows first, keeping the list in
    // account order.
    if (only >= 1 && only <= accounts.count()) {
        // The account the user asked for, ticked or not.
        fields.firstAccountIndex = fields.lastAccountIndex = only;
        showKeptRows(m_keptBefore);
    } else if (options.checkOnlyChecked) {
        for (int row = 1; row <= accounts.count(); ++row) {
            if (!accounts.isItemChecked(row))
                continue;
            if (fields.firstAccountIndex == 0)
                fields.firstAccountIndex = row;
            fields.lastAccountIndex = row;
        }
    } else {
        fields.firstAccountIndex = 1;
        fields.lastAccountIndex = accounts.count();
    }
    fields.accountIndex = fields.firstAccountIndex;

    // firstAccountIndex still 0 means no account was chosen, since rows count from 1.
    if (fields.firstAccountIndex == 0) {
        halt(QStringLiteral("No Usernames Have CheckBox Checked or Error Reading List"));
        return;
    }
    // The settings never hold a format below 1; a run never shows one either.
    fields.runDateFormat = std::max(1, m_context.options.dateFormat);
    connectToAccount();
}

void CheckRun::continueRun() {
    CheckRunFields& fields = m_fields;
    Q_EMIT countdownReset();
    // Connectivity is checked before each account after the first, not before the first.
    if (!m_context.connectivity.isOnline()) {
        halt(QStringLiteral("Not Connected To The Internet"));
        return;
    }
    ++fields.accountIndex;
    if (fields.accountIndex > fields.lastAccountIndex) {
        finish();
        return;
    }
    if (m_context.options.checkOnlyChecked) {
        // Unticked rows are skipped. The loop stops at lastAccountIndex, which start() set to a
        // ticked row: with 2 and 4 ticked, index 3 moves on to 4.
        while (fields.accountIndex < fields.lastAccountIndex &&
               !m_context.accounts.isItemChecked(fields.accountIndex))
            ++fields.accountIndex;
    }
    connectToAccount();
}

void CheckRun::connectToAccount() {
    AccountTarget& target = m_context.target;
    const AccountRow& account = m_context.accounts.at(m_fields.accountIndex);
    target.displayName = account.displayName;
    target.username = account.username;
    // The names are set before the damage check so the skipped account's log line and failure row
    // name it.
    if (!account.damage.isEmpty()) {
        skipDamaged(account);
        return;
    }
    const std::optional<QString> password = AccountKey::password(account.key);
    // Unlike a damaged record, a password that cannot be recovered halts the whole run.
    if (!password) {
        halt(QStringLiteral("Password From Usernames List Not Good For User: ") + target.username);
        return;
    }
    target.password = *password;
    target.server = account.server;
    target.port = account.port;
    // The account's first row is the next one added: with 7 rows in the list, it is row 8.
    m_fields.accountFirstRow = m_context.mail.count() + 1;
    QString notAPort;
    const std::optional<int> port = portNumber(target.port, &notAPort);
    if (!port) {
        halt(notAPort + QStringLiteral(" For User: ") + target.username);
        return;
    }
    // A cancel asked for while the account was being prepared is honoured before any connection is
    // made.
    if (m_context.runs.haltRequested()) {
        cancelled();
        return;
    }
    m_context.log.logAccount(target.displayName, target.username, target.server, target.port);
    // An account left alone queues the next run() itself, so nothing more is done here.
    if (leftAlone())
        return;
    // The per-account flags are cleared before the conversation, so recordAccount sees only this
    // account's.
    m_uniqueIdsListed = false;
    m_mailboxEmpty = false;
    m_context.mail.headerMemory().beginCheck(target.id());
    m_context.connection.connectToServer(target.server, *port);
}

void CheckRun::skipDamaged(const AccountRow& account) {
    // One damaged record never stops the accounts after it: its row says why, and the run
    // goes on.
    AccountTarget& target = m_context.target;
    target.server = account.server;
    target.port = account.port;
    m_context.log.logAccount(target.displayName, target.username, target.server, target.port);
    AccountOutcome skipped;
    m_context.log.failAccount(skipped, AccountFailure::accountDamaged(account.damage));
    recordAccount(skipped);
    target.clear();
    // Queued so the current call returns before the next account starts, instead of nesting run()
    // inside this one.
    QMetaObject::invokeMethod(
        this, [this] { run(); }, Qt::QueuedConnection);
}

void CheckRun::keepRowsOfDelayedAccounts() {
    m_leftAlone.clear();
    // Only timed runs leave accounts alone: those checked by hand only, or whose log-on delay
    // still has seconds left at this tick.
    if (!m_fields.timed)
        return;
    const std::uint32_t now = m_context.clock.tickCount();
    for (const AccountRow& account : m_context.accounts.rows()) {
        const AccountId address = account.id();
        if (m_context.connections.handChecksOnly(address) ||
            m_context.loginDelays.secondsLeft(address, now) > 0)
            m_leftAlone.emplace_back(address, m_context.mail.messageRowsOf(account.id()));
    }
}

bool CheckRun::leftAlone() {
    const AccountId address = m_context.target.id();
    const auto found = std::find_if(m_leftAlone.begin(), m_leftAlone.end(),
                                    [&](const auto& entry) { return entry.first == address; });
    if (found == m_leftAlone.end())
        return false;
    // Seconds are rounded up to minutes: 60 gives 1, 61 gives 2.
    const int minutes = (m_context.loginDelays.delaySeconds(address) + 59) / 60;
    if (m_context.connections.handChecksOnly(address))
        m_context.log.logAndShow(
            QStringLiteral("..Left Alone By The Timed Check: This Account Is Checked By Hand "
                           "Only; Its Mail Of The Last Check Is Shown"));
    else
        m_context.log.logAndShow(
            QStringLiteral("..Left Alone By The Timed Check: The Server Allows A Log-On Every %1 "
                           "Minute%2 (LOGIN-DELAY); Its Mail Of The Last Check Is Shown")
                .arg(minutes)
                .arg(minutes == 1 ? QString() : QStringLiteral("s")));
    for (MailItem& item : found->second)
        m_context.mail.addKeptRow(std::move(item));
    // The entry goes once its rows are shown, so the same account is not left alone twice in one
    // run.
    m_leftAlone.erase(found);
    // The next account starts from a fresh stack, as after a conversation.
    QMetaObject::invokeMethod(
        this, [this] { run(); }, Qt::QueuedConnection);
    return true;
}

void CheckRun::keepRowsOfOtherAccounts(int only) {
    m_keptBefore.clear();
    m_keptAfter.clear();
    const AccountList& accounts = m_context.accounts;
    // A row number outside the list keeps nothing, and the run checks every chosen account.
    if (only < 1 || only > accounts.count())
        return;
    for (int row = 1; row <= accounts.count(); ++row) {
        if (row == only)
            continue;
        const AccountRow& account = accounts.at(row);
        std::vector<MailItem> rows =
            m_context.mail.rowsOfAccount(account.displayName, account.id());
        // Rows of earlier accounts are shown when the run starts; those of later accounts are
        // shown in finish().
        std::vector<MailItem>& kept = row < only ? m_keptBefore : m_keptAfter;
        std::move(rows.begin(), rows.end(), std::back_inserter(kept));
    }
}

void CheckRun::showKeptRows(std::vector<MailItem>& rows) {
    for (MailItem& item : rows) {
        // Rows that are no message are not counted as mail; neither are they this run's.
        if (!item.isMessage())
            ++m_fields.keptOtherRows;
        m_context.mail.addKeptRow(std::move(item));
    }
    rows.clear();
}

void CheckRun::finish() {
    showKeptRows(m_keptAfter);
    const CheckRunFields& fields = m_fields;
    // Rows that are no message are taken from the count. With 10 rows, 2 "(no mail)", 1 kept
    // failure and 1 failed account, the total is 6.
    const int total = m_context.mail.count() - fields.noMailRows - fields.keptOtherRows -
                      static_cast<int>(fields.failedAccounts.size());
    const QStringList& failed = fields.failedAccounts;
    const int newCount = m_context.mail.newMessageCount();
    const QString countText = newCount == 0 ? QStringLiteral("No") : QString::number(newCount);
    const QString plural = newCount == 1 ? QString() : QStringLiteral("s");
    const QString text = QStringLiteral("..Check Complete: ") + countText +
                         QStringLiteral(" New Mail Item") + plural +
                         QStringLiteral(" -Total Items: ") + QString::number(total) +
                         RunLog::failedAccountsText(failed);
    if (m_context.options.soundOnNewMail && newCount >= 1) {
        // The first account with new mail that has a sound of its own is heard by it.
        const QString own = newMailSound();
        // No account with new mail has its own sound, so the plain beep is used.
        if (own.isEmpty())
            m_context.beeper.beep();
        else
            m_context.beeper.play(own);
        if (m_context.options.continuousAlarm)
            Q_EMIT continuousAlarmRequested();
    }
    leave(RunEnd::Outcome::Completed, text);
}

QString CheckRun::newMailSound() const {
    const MailList& mail = m_context.mail;
    // Rows are scanned from the top, so the account listed first decides the sound.
    for (int row = 1; row <= mail.count(); ++row) {
        const MailItem& item = mail.at(row);
        if (!item.isMessage() || item.icon != MailIcon::New)
            continue;
        const QString own =
            m_context.connections.newMailSound({item.username(), item.server(), item.port()});
        if (!own.isEmpty())
            return own;
    }
    return {};
}

void CheckRun::refuseDuringDeleteRun() {
    // Only reported, not left through leave(), so the delete run's state and the list stay as they
    // are.
    m_context.runs.reportHalt(QStringLiteral("Error..A Delete Process Is Still Running"));
}

void CheckRun::cancelled() {
    m_context.mail.emptyAfterCancel();
    halt(QStringLiteral("Operation Canceled"));
}

void CheckRun::halt(const QString& reason) {
    leave(RunEnd::Outcome::Halted, reason);
}

void CheckRun::leave(RunEnd::Outcome outcome, const QString& text) {
    // The run's own state is all cleared before the tracker is told the phase ended.
    dropWaitingRow();
    clearRunFields();
    m_leftAlone.clear();
    m_keptBefore.clear();
    m_keptAfter.clear();
    m_context.target.clear();
    m_context.runs.end({RunPhase::Checking, outcome, text});
}

void CheckRun::clearRunFields() {
    CheckRunFields& fields = m_fields;
    fields.firstAccountIndex = fields.lastAccountIndex = fields.accountIndex = 0;
    fields.noMailRows = 0;
    fields.keptOtherRows = 0;
    fields.failedAccounts.clear();
    fields.accountFirstRow = 0;
}

void CheckRun::mailboxEmpty() {
    m_mailboxEmpty = true;
    // Counted so that the total leaves this row out.
    ++m_fields.noMailRows;
    m_context.mail.addNoMailRow(m_context.target.displayName, m_context.target.username);
}

bool CheckRun::wantsUniqueIds() {
    // Ids are asked for unless the account is set to read every message, which makes the
    // remembered headers of no use.
    return !m_context.connections.readEveryMessage(m_context.target.id());
}

bool CheckRun::needsReading(std::int32_t /*number*/, QByteArrayView uniqueId) {
    // Raw blocks being shown needs every message read, even one whose headers are remembered.
    if (m_context.log.view().showsRawBlocks())
        return true;
    const AccountTarget& target = m_context.target;
    return !m_context.mail.headerMemory().knows(target.id(), uniqueId);
}

void CheckRun::messageKnown(std::int32_t number, QByteArrayView uniqueId) {
    const AccountTarget& target = m_context.target;
    const std::optional<MessageHeaders> headers =
        m_context.mail.headerMemory().find(target.id(), uniqueId);
    // A message whose headers are not found in memory is not listed.
    if (headers)
        m_context.headers.listRemembered(number, uniqueId, *headers);
}

AfterMessage CheckRun::messageRead(const ReadMessage& message) {
    m_context.headers.processMessageHeaders(message);
    // Every message is read, so the conversation always goes on to the next one.
    return AfterMessage::ReadNext;
}

bool CheckRun::wantsMoreMessages() {
    if (!m_context.mail.isFull())
        return true;
    // The rest of the mailbox would not fit in the memory the list may take.
    m_context.log.logAndShow(
        QStringLiteral("..Mail List Full: The Remaining Messages Are Not Listed"));
    // The full list counts as the account's failure unless something already failed, since fail()
    // keeps only the first.
    m_context.connection.outcome().fail(AccountFailure::listFull());
    return false;
}

void CheckRun::cancelledAfterMessage() {
    // A cancel that came while a message was read empties the list, as a cancel between accounts
    // does.
    m_context.mail.emptyAfterCancel();
}

} // namespace mervantic
