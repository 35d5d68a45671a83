/*
 * Wires one socket and its connection control to a single conversation, and that conversation to
 * two runs: the mail check and the mail delete. Socket signals go to the conversation or to the
 * connection control. When a conversation is over, the connection control's signal is routed to
 * whichever run the run tracker says is active. A recheck timer and an alarm follow the check
 * run's signals. The public entry points refuse to start a run while one that would clash is
 * going.
 */
#include "check/MailChecker.h"

namespace mervantic {

MailChecker::MailChecker(Socket& socket, Clock& clock, Connectivity& connectivity, Beeper& beeper,
                         RunView& view, const Options& options, AccountList& accounts,
                         MailList& mail, ConnectionSettings& connections,
                         OfferedCertificates& offered, const ConversationMaker& makeConversation,
                         const RunTimings& timings, QObject* parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_log(view)
    , m_runs(view, clock)
    , m_connection(
          {socket, clock, connectivity, options, m_target, m_log, m_runs, connections, offered},
          timings)
    , m_headers({m_log, options, m_target, mail})
    , m_conversation(makeConversation(
          {socket, clock, options, m_target, m_log, m_runs, connections, m_loginDelays},
          m_connection, *this))
    , m_checkRun({m_runs, m_log, m_target, m_connection, m_headers, connectivity, beeper, options,
                  accounts, mail, clock, m_loginDelays, connections})
    , m_deleteRun({m_runs, m_log, m_target, m_connection, connectivity, options, mail})
    , m_recheck({clock, connectivity, options, view, m_runs}, timings.recheckTickMs)
    , m_alarm(beeper, timings.alarmPeriodMs, timings.alarmFlashMs) {
    // The connection control is built before the conversation that is made with it, so it is
    // handed its conversation here.
    m_connection.setConversation(*m_conversation);
    connect(&socket, &Socket::connected, this, [this] {
        // The conversation is reset before the connection control hears of the connection, so each
        // account's conversation starts fresh.
        m_conversation->reset();
        m_connection.onConnected();
    });
    connect(&socket, &Socket::dataArrived, this, [this] {
        // A server waited for has spoken: its row no longer says it is silent.
        m_checkRun.dropWaitingRow();
        m_conversation->onDataArrived();
    });
    connect(&m_connection, &ConnectionControl::noGreetingYet, this,
            [this](const AccountFailure& waiting) { m_checkRun.showWaitingRow(waiting); });
    connect(&socket, &Socket::tlsStarted, this, [this] { m_conversation->onTlsStarted(); });
    connect(&socket, &Socket::closedByPeer, &m_connection, &ConnectionControl::onClosedByPeer);
    connect(&socket, &Socket::failed, &m_connection, &ConnectionControl::onFailed);
    connect(&m_connection, &ConnectionControl::conversationOver, this, [this] {
        // When the tracker shows neither a check nor a delete, the end of the conversation is not
        // passed on.
        if (m_runs.checking())
            m_checkRun.conversationOver(m_connection.outcome());
        else if (m_runs.deleting())
            m_deleteRun.conversationOver();
    });
    connect(&m_checkRun, &CheckRun::countdownReset, &m_recheck, &RecheckTimer::restart);
    // Whether a check completed or halted, the minutes to the next one count from its end.
    connect(&m_runs, &RunTracker::ended, &m_recheck, [this](const RunEnd& how) {
        if (how.run == RunPhase::Checking)
            m_recheck.runEnded();
    });
    connect(&m_checkRun, &CheckRun::autoStartRequested, &m_recheck, &RecheckTimer::autoStart);
    connect(&m_checkRun, &CheckRun::continuousAlarmRequested, &m_alarm, &NewMailAlarm::start);
    connect(&m_recheck, &RecheckTimer::checkDue, this, &MailChecker::timedCheck);
}

void MailChecker::checkMailButton() {
    // A press during a check is ignored. Restarting the recheck timer makes the next timed check
    // count from this press.
    if (m_runs.checking())
        return;
    m_log.view().runRequested();
    m_recheck.restart();
    m_checkRun.run();
}

void MailChecker::checkAccount(const AccountId& account) {
    if (m_runs.checking())
        return;
    const int row = m_accounts.rowOf(account);
    // A row of 0 falls back to the plain button's run.
    if (row == 0) {
        checkMailButton();
        return;
    }
    m_log.view().runRequested();
    m_checkRun.setNextRunOnly(row);
    m_checkRun.run();
}

void MailChecker::checkAgainNow(const AccountId& account) {
    // During a check only the account currently waited for is retried at once. Any other account
    // is left for the running check.
    if (m_runs.checking()) {
        // The account waited for now is tried again at once with what the user just chose;
        // any other is reached in its turn.
        if (m_checkRun.hasWaitingRow() && m_target.id() == account)
            m_checkRun.retryCurrentAccount();
        return;
    }
    checkMailButton();
}

void MailChecker::timedCheck() {
    m_log.view().runRequested();
    // A timed check can come while a check runs. The flag says whether none was running, and run()
    // is called either way.
    m_checkRun.setNextRunTimed(!m_runs.checking());
    m_checkRun.run();
}

void MailChecker::checkOnOpen() {
    if (m_runs.checking())
        return;
    m_checkRun.run();
}

void MailChecker::cancel() {
    // The halt is recorded whatever the state. The connection is cancelled only while a check or a
    // delete uses it.
    m_runs.requestHalt();
    if (m_runs.checking() || m_runs.deleting())
        m_connection.cancel();
}

void MailChecker::stopForClose() {
    // Close-after-run is recorded before the cancel, so it is already set when the halted run
    // ends.
    m_runs.closeAfterRun();
    cancel();
}

void MailChecker::deleteMailButton() {
    // A delete starts only from idle, never during a check or another delete.
    if (!m_runs.idle())
        return;
    m_deleteRun.deleteMailButton();
}

ConversationEvents& MailChecker::activeRun() {
    // Any state other than deleting, idle included, reports to the check run.
    if (m_runs.deleting())
        return m_deleteRun;
    return m_checkRun;
}

} // namespace mervantic
