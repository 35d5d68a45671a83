#pragma once

#include "platform/Clock.h"
#include "store/QuietHours.h"

#include <QObject>
#include <QTimer>

namespace mervantic {

// The user's quiet hours as the day goes by: whether they hold now, and a word when they begin
// or end. Between those moments nothing wakes: one timer waits for the next edge.
class QuietSchedule final : public QObject {
    Q_OBJECT

public:
    explicit QuietSchedule(const Clock& clock, QObject* parent = nullptr);

    void setHours(const QuietHours& hours);
    const QuietHours& hours() const { return m_hours; }
    bool inside() const { return m_inside; }
    // Looks at the clock again: when the timer ends, and after the computer wakes from a
    // suspend, during which the timer did not run.
    void followClock();
    // How long the timer waits for the next edge; none while the hours are off.
    const QTimer& timer() const { return m_timer; }

Q_SIGNALS:
    void insideChanged(bool inside);

private:
    const Clock& m_clock;
    QuietHours m_hours;
    bool m_inside = false;
    QTimer m_timer;
};

} // namespace mervantic
