#pragma once

#include "app/RawDataWindow.h"
#include "check/RunView.h"

#include <QObject>
#include <QPointer>

namespace mervantic {

class BottomRow;
class Clock;
class Dialogs;
class LogPane;
class MailListModel;
struct Options;
class StatusBar;

// Shows the run in the main window: the log pane, the status bar, the bottom row's buttons, the
// message and question boxes. What belongs to the window itself (its tabs, its caption, the mail
// page) it asks for through signals.
class RunPresenter final : public QObject, public RunView {
    Q_OBJECT

public:
    RunPresenter(LogPane& log, StatusBar& status, BottomRow& bottomRow, MailListModel& mailModel,
                 Dialogs& dialogs, const Clock& clock, const Options& options, QWidget* owner);

    // "&Show POP3 Data In Pop-Up Window": while on, each message a check reads is shown in the
    // raw-data window, which opens at the first one.
    void setShowRawData(bool on) { m_showRawData = on; }
    bool showRawData() const { return m_showRawData; }
    RawDataWindow* rawDataWindow() const { return m_rawData; }
    void closeRawDataWindow();

    void logBeginRun(const QString& firstLine) override;
    void logAppend(const QString& line) override;
    void logEndRun() override;
    void showStatus(const QString& text) override;
    // The buttons and tabs while a run is in progress ("Check Mail" and the tabs disabled,
    // "Cancel" shown in place of "Seen"), or after it, with "Delete Mail" enabled when the
    // delete functions are.
    void runPhaseChanged(RunPhase phase) override;
    void runRequested() override;
    void runCompleted(const QDateTime& at) override;
    void showMessage(const QString& text) override;
    void askYesNo(const Question& question, std::function<void(bool yes)> answered) override;
    void showRawBlock(QByteArrayView block) override;
    bool showsRawBlocks() const override { return m_showRawData; }

Q_SIGNALS:
    void tabsEnabled(bool enabled);
    void mailPageWanted();
    void completed(const QDateTime& at);

private:
    LogPane& m_log;
    StatusBar& m_status;
    BottomRow& m_bottomRow;
    MailListModel& m_mailModel;
    Dialogs& m_dialogs;
    const Clock& m_clock;
    const Options& m_options;
    bool m_showRawData = false;
    QPointer<RawDataWindow> m_rawData;
    QWidget* m_owner;
};

} // namespace mervantic
