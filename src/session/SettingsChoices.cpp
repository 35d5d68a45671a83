/*
 * Applies settings-page choices to the shared Settings while keeping the rules between values: a
 * continuous alarm forces the sound on, and the date format and time-out are held in range. Page
 * defaults are applied row by row from the kOptionFields table.
 */
#include "session/SettingsChoices.h"

#include "store/OptionFields.h"

#include <algorithm>
#include <cstdint>

namespace mervantic {

bool SettingsChoices::setOption(OptionCheck option, bool on) {
    m_settings.option(option) = on;
    // Only switching the alarm on forces the sound; clearing the alarm leaves the sound as it was.
    if (option == OptionCheck::ContinuousAlarm && on && !m_settings.options.soundOnNewMail) {
        m_settings.options.soundOnNewMail = true;
        return true;
    }
    return false;
}

void SettingsChoices::setDateFormat(int format) {
    // For example, 0 or -3 become 1. There is no upper bound here.
    m_settings.options.dateFormat = format >= 1 ? format : 1;
}

int SettingsChoices::stepTimeout(int seconds) {
    Options& options = m_settings.options;
    // For example, 30 seconds now and a step of +10, within the bounds, keeps 40, stored as 40000
    // ms. The int64 widening keeps the product out of int overflow.
    const int kept =
        std::clamp(options.timeoutSeconds() + seconds, kFewestTimeoutSeconds, kMostTimeoutSeconds);
    options.serverTimeoutMs = std::int64_t{kept} * 1000;
    return kept;
}

void SettingsChoices::restoreDefaults(int page) {
    for (const OptionField& option : kOptionFields) {
        // Each table row names a field of Options through a pointer to member, with the default to
        // put into it.
        if (option.page == page)
            m_settings.options.*option.working = option.byDefault;
    }
    if (page == 2) {
        m_settings.options.dateFormat = 1;
        m_settings.options.serverTimeoutMs = std::int64_t{kDefaultTimeoutSeconds} * 1000;
    } else if (page == 3) {
        m_settings.options.apopSecret.clear();
    }
}

} // namespace mervantic
