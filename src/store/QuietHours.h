#pragma once

#include <QDateTime>
#include <QTime>

namespace mervantic {

// The user's own quiet time of every day, from one clock time until another (past midnight when
// the second is earlier): no sound, no alarm and no pop-up then. Off when either is unset or
// both are the same.
struct QuietHours {
    QTime from;
    QTime until;

    bool on() const { return from.isValid() && until.isValid() && from != until; }
    bool contains(QTime time) const;
    // The first moment after `now` at which the quiet begins or ends; invalid when off.
    QDateTime nextChange(const QDateTime& now) const;
    // "22:00" and the like, as the settings file keeps them; nothing for a text of another form.
    static QTime timeOf(const QString& text);
    static QString textOf(QTime time);

    bool operator==(const QuietHours&) const = default;
};

} // namespace mervantic
