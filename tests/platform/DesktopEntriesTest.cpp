#include "platform/DesktopEntries.h"

#include "EventLoop.h"
#include "platform/Desktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mervantic {
namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A desktop of the test's own: its configuration and application folders, and none else.
class DesktopEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                 "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"})
            saved.emplace_back(name, qgetenv(name));
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", home.filePath(QStringLiteral("etc")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", home.filePath(QStringLiteral("share")).toLocal8Bit());
        qputenv("XDG_CURRENT_DESKTOP", "Test");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }
    // An application whose start leaves a file behind, with the field codes of its kind.
    void addRecorder(const QString& folder, const QString& id) {
        write(folder + QStringLiteral("/applications/") + id,
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=/bin/sh -c \"echo "
              "100%% > " +
                  marker().toLocal8Bit() + "\" %u\n");
    }
    QString marker() const { return home.filePath(QStringLiteral("started")); }

    QTemporaryDir home;
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// The user's choice comes first (the desktop's own list before the general one), then the
// system's; without any, the first application the cache names for the type.
TEST_F(DesktopEntriesTest, TheChosenMailClientIsFoundWhereTheDesktopKeepsIt) {
    const QString user = home.filePath(QStringLiteral("data"));
    const QString system = home.filePath(QStringLiteral("share"));
    addRecorder(user, QStringLiteral("mine.desktop"));
    addRecorder(system, QStringLiteral("theirs.desktop"));
    addRecorder(system, QStringLiteral("cached.desktop"));
    const QString mailto = QStringLiteral("x-scheme-handler/mailto");
    EXPECT_EQ(DesktopEntries::defaultApplication(mailto), QString());
    write(system + QStringLiteral("/applications/mimeinfo.cache"),
          "[MIME Cache]\nx-scheme-handler/mailto=missing.desktop;cached.desktop;\n");
    EXPECT_EQ(DesktopEntries::defaultApplication(mailto), QStringLiteral("cached.desktop"));
    write(home.filePath(QStringLiteral("etc/mimeapps.list")),
          "[Default Applications]\nx-scheme-handler/mailto=theirs.desktop\n");
    EXPECT_EQ(DesktopEntries::defaultApplication(mailto), QStringLiteral("theirs.desktop"));
    write(home.filePath(QStringLiteral("config/mimeapps.list")),
          "[Added Associations]\nx-scheme-handler/mailto=theirs.desktop\n"
          "[Default Applications]\nx-scheme-handler/mailto=gone.desktop;mine.desktop\n");
    EXPECT_EQ(DesktopEntries::defaultApplication(mailto), QStringLiteral("mine.desktop"));
    write(home.filePath(QStringLiteral("config/test-mimeapps.list")),
          "[Default Applications]\nx-scheme-handler/mailto=theirs.desktop\n");
    EXPECT_EQ(DesktopEntries::defaultApplication(mailto), QStringLiteral("theirs.desktop"));
    // Not a file name of the applications' folder.
    EXPECT_EQ(DesktopEntries::pathOf(QStringLiteral("../mine.desktop")), QString());
}

// The client starts with nothing to open: the field codes are left out, a doubled percent
// sign is one.
TEST_F(DesktopEntriesTest, TheMailClientStartsWithNothingToOpen) {
    SystemDesktop desktop;
    QString why;
    EXPECT_FALSE(desktop.openMailClient(&why));
    EXPECT_EQ(why, QStringLiteral("no mail client is chosen on this desktop"));

    addRecorder(home.filePath(QStringLiteral("data")), QStringLiteral("recorder.desktop"));
    write(home.filePath(QStringLiteral("config/mimeapps.list")),
          "[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\n");
    EXPECT_EQ(DesktopEntries::commandOf(DesktopEntries::pathOf(QStringLiteral("recorder.desktop"))),
              (QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                           QStringLiteral("echo 100% > ") + marker()}));
    ASSERT_TRUE(desktop.openMailClient(&why)) << why.toStdString();
    ASSERT_TRUE(test::waitUntil([&] {
        QFile started(marker());
        return started.open(QIODevice::ReadOnly) && started.readAll() == "100%\n";
    }));
}

} // namespace
} // namespace mervantic
