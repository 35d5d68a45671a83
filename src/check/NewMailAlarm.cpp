/*
 * The period timer drives tick(), which lights the label, beeps and starts the single-shot flash
 * timer that puts the label back; start() and stop() show or hide the label.
 */
#include "check/NewMailAlarm.h"

namespace mervantic {

NewMailAlarm::NewMailAlarm(Beeper& beeper, int periodMs, int flashMs, QObject* parent)
    : QObject(parent)
    , m_beeper(beeper) {
    m_period.setInterval(periodMs);
    m_flash.setInterval(flashMs);
    m_flash.setSingleShot(true);
    connect(&m_period, &QTimer::timeout, this, &NewMailAlarm::tick);
    connect(&m_flash, &QTimer::timeout, this, [this] { Q_EMIT lit(false); });
}

void NewMailAlarm::start() {
    // A second start() leaves a running period alone, so its count toward the next beep is not
    // restarted.
    if (!m_period.isActive())
        m_period.start();
    Q_EMIT shown(true);
}

void NewMailAlarm::stop() {
    m_period.stop();
    // Only a flash in progress needs putting out, so the label is never left lit after a stop.
    if (m_flash.isActive()) {
        m_flash.stop();
        Q_EMIT lit(false);
    }
    Q_EMIT shown(false);
}

void NewMailAlarm::tick() {
    Q_EMIT lit(true);
    m_beeper.beep();
    m_flash.start();
}

} // namespace mervantic
