#include "store/QuietHours.h"

namespace mervantic {

namespace {

// Whole minutes: what the user set, whatever seconds a clock carried.
QTime minuteOf(QTime time) {
    return QTime(time.hour(), time.minute());
}

} // namespace

bool QuietHours::contains(QTime time) const {
    if (!on())
        return false;
    const QTime start = minuteOf(from);
    const QTime end = minuteOf(until);
    if (start < end)
        return time >= start && time < end;
    return time >= start || time < end;
}

QDateTime QuietHours::nextChange(const QDateTime& now) const {
    if (!on())
        return {};
    // Today's and tomorrow's edges: one of them is the next. A time that does not exist on a
    // day (skipped by a change to summer time) is moved by QDateTime to the next that does.
    QDateTime next;
    for (const int days : {0, 1}) {
        const QDate day = now.date().addDays(days);
        for (const QTime edge : {minuteOf(from), minuteOf(until)}) {
            QDateTime at = now; // in the same zone as now
            at.setDate(day);
            at.setTime(edge);
            if (at > now && (!next.isValid() || at < next))
                next = at;
        }
    }
    return next;
}

QTime QuietHours::timeOf(const QString& text) {
    return QTime::fromString(text, QStringLiteral("HH:mm"));
}

QString QuietHours::textOf(QTime time) {
    return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString();
}

} // namespace mervantic
