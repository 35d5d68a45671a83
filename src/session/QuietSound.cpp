#include "session/QuietSound.h"

#include <utility>

namespace mervantic {

void QuietSound::setQuiet(bool quiet) {
    if (m_quiet == quiet)
        return;
    m_quiet = quiet;
    if (quiet)
        return;
    const std::optional<QString> held = std::exchange(m_held, std::nullopt);
    if (!held || !m_soundAfterQuiet)
        return;
    if (held->isEmpty())
        m_sound.beep();
    else
        m_sound.play(*held);
}

void QuietSound::beep() {
    if (m_quiet) {
        // The first sound held back is the one heard later: once is enough.
        if (!m_held)
            m_held = QString();
        return;
    }
    m_sound.beep();
}

void QuietSound::play(const QString& soundFile) {
    if (m_quiet) {
        if (!m_held)
            m_held = soundFile;
        return;
    }
    m_sound.play(soundFile);
}

} // namespace mervantic
