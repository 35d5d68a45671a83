#pragma once

#include "check/Question.h"
#include "check/RunState.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>

namespace mervantic {

// What a run shows to the user and asks of them. The main window implements it; tests record
// it. The log pane lines are plain text; server replies arrive here verbatim. Nothing here may
// wait for the user on the run's stack: a message box is shown and the call returns, and a
// question is answered through its callback whenever the user answers.
class RunView {
public:
    virtual ~RunView() = default;

    // Restarts the log with the date-time line and `firstLine`, in the colours of a run.
    virtual void logBeginRun(const QString& firstLine) = 0;
    virtual void logAppend(const QString& line) = 0;
    // Back to the normal colours.
    virtual void logEndRun() = 0;
    virtual void showStatus(const QString& text) = 0;

    // The runs moved to `phase` (a check, a delete run, the close's wait, or none).
    virtual void runPhaseChanged(RunPhase phase) = 0;
    // A run was asked for (a check by the user or the timer, the delete run by its button).
    virtual void runRequested() = 0;
    // A run completed at `at`: the last check, which the window keeps and shows in its caption.
    virtual void runCompleted(const QDateTime& at) = 0;

    virtual void showMessage(const QString& text) = 0;
    // `answered` receives true for Yes. It may run before this call returns or much later.
    virtual void askYesNo(const Question& question, std::function<void(bool yes)> answered) = 0;

    // One message as the server sent it (one byte per character), for the raw-data window.
    virtual void showRawBlock(QByteArrayView block) = 0;
    // The raw-data window is wanted: a check then reads every message from the server, even
    // those whose headers it knows, so that the window shows what the server sends.
    virtual bool showsRawBlocks() const = 0;
};

} // namespace mervantic
