// The settings page's choices, without the page: the coupling of the alarm and the sound, the
// time-out's bounds, and what each page's "Defaults" gives back.

#include "session/SettingsChoices.h"

#include "store/OptionFields.h"

#include <gtest/gtest.h>

namespace mervantic {
namespace {

TEST(SettingsChoices, AContinuousAlarmSwitchesTheSoundOnAndSaysSo) {
    Settings settings;
    SettingsChoices choices(settings);
    settings.options.soundOnNewMail = false;
    EXPECT_TRUE(choices.setOption(OptionCheck::ContinuousAlarm, true));
    EXPECT_TRUE(settings.options.continuousAlarm);
    EXPECT_TRUE(settings.options.soundOnNewMail);
    // Already on, or the alarm switched off: nothing more changes.
    EXPECT_FALSE(choices.setOption(OptionCheck::ContinuousAlarm, true));
    EXPECT_FALSE(choices.setOption(OptionCheck::ContinuousAlarm, false));
    EXPECT_TRUE(settings.options.soundOnNewMail);
}

TEST(SettingsChoices, TheTimeOutStaysWithinItsBounds) {
    Settings settings;
    SettingsChoices choices(settings);
    // The time-out is kept in milliseconds but stepped in seconds; starting at the fewest, a step
    // of -1 stays there, +1 gives one more, and a step as large as the most overshoots and is held
    // at the most.
    settings.options.serverTimeoutMs = std::int64_t{kFewestTimeoutSeconds} * 1000;
    EXPECT_EQ(choices.stepTimeout(-1), kFewestTimeoutSeconds);
    EXPECT_EQ(choices.stepTimeout(+1), kFewestTimeoutSeconds + 1);
    EXPECT_EQ(choices.stepTimeout(kMostTimeoutSeconds), kMostTimeoutSeconds);
    EXPECT_EQ(settings.options.timeoutSeconds(), kMostTimeoutSeconds);
}

TEST(SettingsChoices, DefaultsGiveBackTheirPageOnly) {
    // Each of the three pages gets its own fresh settings, so a page's restore is never seen on
    // top of another's.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        Settings settings;
        SettingsChoices choices(settings);
        // Every check field is set opposite to its default, so a field restoreDefaults touches
        // shows up as a difference and one it leaves shows up unchanged.
        for (const OptionField& option : kOptionFields)
            settings.options.*option.working = !option.byDefault;
        settings.options.dateFormat = 4;
        // 7000 ms is read back by timeoutSeconds() as 7; only page 2 puts it back to the default,
        // along with a date format of 1, while only page 3 empties the APOP secret.
        settings.options.serverTimeoutMs = 7000;
        settings.options.apopSecret = QStringLiteral("shared");
        choices.restoreDefaults(page);
        for (const OptionField& option : kOptionFields)
            EXPECT_EQ(settings.options.*option.working,
                      option.page == page ? option.byDefault : !option.byDefault)
                << static_cast<int>(option.check);
        EXPECT_EQ(settings.options.dateFormat, page == 2 ? 1 : 4);
        EXPECT_EQ(settings.options.timeoutSeconds(), page == 2 ? kDefaultTimeoutSeconds : 7);
        EXPECT_EQ(settings.options.apopSecret.isEmpty(), page == 3);
    }
}

} // namespace
} // namespace mervantic
