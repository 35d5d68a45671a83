#pragma once

#include "check/RunView.h"

#include <QString>

#include <functional>

namespace mervantic::test {

// A run view that shows nothing and answers every question Yes: for the fuzz targets and the
// benchmarks, which watch what a run does rather than what it shows. `logLine`, when set, sees
// each log line (a fuzz target holds them to a bound).
class SilentView final : public RunView {
public:
    std::function<void(const QString&)> logLine;

    void logBeginRun(const QString&) override {}
    void logAppend(const QString& line) override {
        if (logLine)
            logLine(line);
    }
    void logEndRun() override {}
    void showStatus(const QString&) override {}
    void runPhaseChanged(RunPhase) override {}
    void runRequested() override {}
    void runCompleted(const QDateTime&) override {}
    void showMessage(const QString&) override {}
    void askYesNo(const Question&, std::function<void(bool)> answered) override { answered(true); }
    void showRawBlock(QByteArrayView) override {}
    bool showsRawBlocks() const override { return false; }
};

} // namespace mervantic::test
