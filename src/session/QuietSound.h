#pragma once

#include "platform/Beeper.h"

#include <QString>

#include <optional>

namespace mervantic {

// The new-mail sound, silent while the desktop is quiet (Do Not Disturb): what would have
// sounded then is held back, and heard once the quiet ends when the user asks for that; the
// alarm's beeps go through it too.
class QuietSound final : public Beeper {
public:
    explicit QuietSound(Beeper& sound)
        : m_sound(sound) {}

    void setQuiet(bool quiet);
    bool quiet() const { return m_quiet; }
    void setSoundAfterQuiet(bool on) { m_soundAfterQuiet = on; }

    void beep() override;
    void play(const QString& soundFile) override;

private:
    Beeper& m_sound;
    bool m_quiet = false;
    bool m_soundAfterQuiet = false;
    // What was held back while quiet: a sound file, or the usual sound (an empty name).
    std::optional<QString> m_held;
};

} // namespace mervantic
