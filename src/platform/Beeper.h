#pragma once

#include <QString>

namespace mervantic {

// The short warning sound of the desktop. The widget layer supplies the real one; the core
// only asks for a beep so that its tests can count them.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
    // A sound file the user chose (an account's own new-mail sound); where none can be played,
    // the usual sound.
    virtual void play(const QString& soundFile) {
        Q_UNUSED(soundFile);
        beep();
    }
};

} // namespace mervantic
