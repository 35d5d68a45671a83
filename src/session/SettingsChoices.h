#pragma once

#include "store/Options.h"
#include "store/Settings.h"

#include <QDateTime>

namespace mervantic {

// What the user chooses on the settings page, and what the window reports of itself (its place,
// size and font, its columns, the log pane's place) and of the last check: the one door to the
// settings the settings file keeps. The windows read the settings and change them only here.
class SettingsChoices {
public:
    explicit SettingsChoices(Settings& settings)
        : m_settings(settings) {}

    const Settings& settings() const { return m_settings; }

    // An option box ticked or cleared. A continuous alarm needs the sound: it switches it on,
    // and says so (true) for its box to show it.
    bool setOption(OptionCheck option, bool on);
    // The date format, counted from 1; anything else is the first.
    void setDateFormat(int format);
    // The server time-out stepped by `seconds`, within its bounds; the seconds it is now.
    int stepTimeout(int seconds);
    // "Defaults" of a page (1 to 3): its options, and on page 2 the date format and time-out,
    // on page 3 the APOP secret.
    void restoreDefaults(int page);
    // When the last check completed, for the caption.
    void noteCheckCompleted(const QDateTime& at) { m_settings.options.lastCheckTime = at; }
    // The window's place, size, font and columns as they are now.
    void keepWindow(const WindowValues& window) { m_settings.window = window; }

private:
    Settings& m_settings;
};

} // namespace mervantic
