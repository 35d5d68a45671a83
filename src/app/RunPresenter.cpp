/*
 * Carries a run's progress into the main window's parts. The log gets each run's first line
 * stamped with the clock's current time. Phase changes set the bottom row's buttons and flush the
 * mail list model's pending rows, and messages and questions go to the dialogs. The window's own
 * reactions (tabs, mail page, completion time) are asked for through signals. Raw message blocks
 * go to a raw-data window that is made at the first block and shown again for each later one.
 */
#include "app/RunPresenter.h"

#include "app/BottomRow.h"
#include "app/LogPane.h"
#include "app/RawDataWindow.h"
#include "app/StatusBar.h"
#include "mail/MailListModel.h"
#include "platform/Clock.h"
#include "platform/DateTimeText.h"
#include "session/Dialogs.h"
#include "store/Options.h"

namespace mervantic {

RunPresenter::RunPresenter(LogPane& log, StatusBar& status, BottomRow& bottomRow,
                           MailListModel& mailModel, Dialogs& dialogs, const Clock& clock,
                           const Options& options, QWidget* owner)
    : QObject(owner)
    , m_log(log)
    , m_status(status)
    , m_bottomRow(bottomRow)
    , m_mailModel(mailModel)
    , m_dialogs(dialogs)
    , m_clock(clock)
    , m_options(options)
    , m_owner(owner) {}

void RunPresenter::logBeginRun(const QString& firstLine) {
    m_log.beginRun(DateTimeText::stamp(m_clock.now()), firstLine);
}

void RunPresenter::logAppend(const QString& line) {
    m_log.append(line);
}

void RunPresenter::logEndRun() {
    m_log.endRun();
}

void RunPresenter::showStatus(const QString& text) {
    m_status.showText(text);
}

void RunPresenter::runPhaseChanged(RunPhase phase) {
    // Every phase but Idle counts as running, so the tabs stay disabled for the whole run.
    const bool running = phase != RunPhase::Idle;
    m_bottomRow.showRunControls(running, m_options.deleteEnabled);
    Q_EMIT tabsEnabled(!running);
    // A check starts the raw data afresh.
    if (phase == RunPhase::Checking && m_rawData && m_rawData->isVisible())
        m_rawData->clear();
    // The rows of the run reach the view in batches; the last of them at once.
    if (phase == RunPhase::Idle)
        m_mailModel.showPendingRows();
}

void RunPresenter::runRequested() {
    Q_EMIT mailPageWanted();
}

void RunPresenter::runCompleted(const QDateTime& at) {
    Q_EMIT completed(at);
}

void RunPresenter::showMessage(const QString& text) {
    m_dialogs.message(text);
}

void RunPresenter::askYesNo(const Question& question, std::function<void(bool yes)> answered) {
    m_dialogs.ask(question, std::move(answered));
}

void RunPresenter::showRawBlock(QByteArrayView block) {
    // Only a check reads messages for the list; it is the one that shows them.
    if (!m_showRawData)
        return;
    // m_rawData is a QPointer, so it reads null again once the window has been deleted, and a
    // fresh window is then made under the owner.
    if (!m_rawData)
        m_rawData = new RawDataWindow(m_owner);
    // show() also brings back a window the user closed but that still exists.
    m_rawData->show();
    m_rawData->addBlock(block);
}

void RunPresenter::closeRawDataWindow() {
    if (m_rawData)
        m_rawData->close();
}

} // namespace mervantic
