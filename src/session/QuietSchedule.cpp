#include "session/QuietSchedule.h"

#include <algorithm>
#include <limits>

namespace mervantic {

QuietSchedule::QuietSchedule(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {
    m_timer.setSingleShot(true);
    // A coarse timer may end a little early, before the edge; a precise one ends on it.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QuietSchedule::followClock);
}

void QuietSchedule::setHours(const QuietHours& hours) {
    m_hours = hours;
    followClock();
}

void QuietSchedule::followClock() {
    const QDateTime now = m_clock.now();
    const bool inside = m_hours.contains(now.time());
    m_timer.stop();
    if (const QDateTime next = m_hours.nextChange(now); next.isValid()) {
        // At most a day away; the extra millisecond lands past the edge, not on its eve.
        const qint64 wait =
            std::clamp<qint64>(now.msecsTo(next) + 1, 1, std::numeric_limits<int>::max());
        m_timer.start(static_cast<int>(wait));
    }
    if (inside == m_inside)
        return;
    m_inside = inside;
    Q_EMIT insideChanged(inside);
}

} // namespace mervantic
