#include "platform/GnomeBanners.h"

#include "EventLoop.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vector>

namespace mervantic {
namespace {

// GNOME's settings kept in a file of the test's own (the keyfile back end), which the desktop's
// gsettings tool reads and changes as it would the user's.
class GnomeBannersTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME", "GSETTINGS_BACKEND"})
            saved.emplace_back(name, qgetenv(name));
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }
    // The user switches the banners on or off.
    static void showBanners(bool on) {
        QProcess gsettings;
        gsettings.start(QStringLiteral("gsettings"),
                        {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.notifications"),
                         QStringLiteral("show-banners"),
                         on ? QStringLiteral("true") : QStringLiteral("false")});
        ASSERT_TRUE(gsettings.waitForFinished(10000));
        ASSERT_EQ(gsettings.exitCode(), 0) << gsettings.readAllStandardError().toStdString();
    }

    QTemporaryDir home;
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// Off at the start is seen; switched on and off again, followed; another desktop's programs
// never take GNOME's switch for their own.
TEST_F(GnomeBannersTest, TheBannersSwitchIsReadAndFollowedOnGnomeOnly) {
    showBanners(false);
    GnomeBanners banners;
    ASSERT_TRUE(test::waitUntil([&] { return banners.off(); }));
    showBanners(true);
    ASSERT_TRUE(test::waitUntil([&] { return !banners.off(); }));
    showBanners(false);
    ASSERT_TRUE(test::waitUntil([&] { return banners.off(); }));

    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    GnomeBanners elsewhere;
    test::settle();
    EXPECT_FALSE(elsewhere.off());
}

} // namespace
} // namespace mervantic
