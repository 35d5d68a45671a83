// The desktop's notification service, played on a private bus: one notification replaced by the
// next, its actions reported, and its text sent as markup only to a service that reads markup.
#include "platform/DesktopNotifications.h"

#include "EventLoop.h"
#include "FakeNotificationServer.h"
#include "PrivateBus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>

namespace mervantic {
namespace {

TEST(DesktopNotifications, TheTextIsMarkupOnlyForAServiceThatReadsMarkup) {
    const QString text = QStringLiteral("1 New Mail Item\n<b>Ann</b> & Co: <img src=x>");
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup ? "reads markup" : "plain text");
        test::PrivateBus bus;
        ASSERT_TRUE(bus.start()) << bus.why().toStdString();
        test::FakeNotificationServer server(bus.connection(QStringLiteral("server")), markup);
        ASSERT_TRUE(server.registered());
        DesktopNotifications notifications(bus.connection(QStringLiteral("client")));
        ASSERT_TRUE(notifications.available());
        ASSERT_TRUE(notifications.notify(QStringLiteral("Mervantic"), text));
        ASSERT_TRUE(test::waitUntil([&] { return server.received().size() == 1; }));
        EXPECT_EQ(server.received().first().summary, QStringLiteral("Mervantic"));
        EXPECT_EQ(server.received().first().body,
                  markup ? QStringLiteral("1 New Mail Item\n&lt;b&gt;Ann&lt;/b&gt; &amp; Co: "
                                          "&lt;img src=x&gt;")
                         : text);
        EXPECT_EQ(server.received().first().actions,
                  (QStringList{"open", "Open", "read", "Read", "seen", "Seen"}));
    }
}

TEST(DesktopNotifications, EachReplacesTheLastAndItsActionsAreReported) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.why().toStdString();
    test::FakeNotificationServer server(bus.connection(QStringLiteral("server")), false);
    DesktopNotifications notifications(bus.connection(QStringLiteral("client")));
    QSignalSpy opened(&notifications, &DesktopNotifications::openChosen);
    QSignalSpy seen(&notifications, &DesktopNotifications::seenChosen);
    QSignalSpy read(&notifications, &DesktopNotifications::readChosen);
    ASSERT_TRUE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("first")));
    ASSERT_TRUE(test::waitUntil([&] { return server.received().size() == 1; }));
    // Asked for one after the other, perhaps before the first one's number came back: each
    // waits for it, the newest goes, and each replaces the first.
    ASSERT_TRUE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("second")));
    ASSERT_TRUE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("third")));
    ASSERT_TRUE(
        test::waitUntil([&] { return server.received().last().body == QStringLiteral("third"); }));
    EXPECT_EQ(server.received().at(0).replaces, 0u);
    // New mail, which the program sounds itself: the service adds no sound of its own.
    EXPECT_EQ(server.received().at(0).hints.value(QStringLiteral("category")).toString(),
              QStringLiteral("email.arrived"));
    EXPECT_TRUE(server.received().at(0).hints.value(QStringLiteral("suppress-sound")).toBool());
    for (qsizetype i = 1; i < server.received().size(); ++i)
        EXPECT_EQ(server.received().at(i).replaces, server.received().at(0).id);

    const uint id = server.received().last().id;
    server.choose(id, QStringLiteral("seen"));
    ASSERT_TRUE(test::waitUntil([&] { return seen.count() == 1; }));
    server.choose(id, QStringLiteral("open"));
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
    server.choose(id, QStringLiteral("read"));
    ASSERT_TRUE(test::waitUntil([&] { return read.count() == 1; }));
    // Another program's notification is none of this one's business.
    server.choose(id + 100, QStringLiteral("open"));
    test::settle();
    EXPECT_EQ(opened.count(), 1);
}

// A busy desktop may hand the program the user's click on a notification before the answer that
// gives the notification's number: the click is kept until the number comes, not dropped.
TEST(DesktopNotifications, AnActionThatComesBeforeTheNotificationsNumberIsNotLost) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.why().toStdString();
    test::FakeNotificationServer server(bus.connection(QStringLiteral("server")), false);
    server.chooseOnArrival = QStringLiteral("seen");
    DesktopNotifications notifications(bus.connection(QStringLiteral("client")));
    QSignalSpy seen(&notifications, &DesktopNotifications::seenChosen);
    ASSERT_TRUE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("first")));
    EXPECT_TRUE(test::waitUntil([&] { return seen.count() == 1; }, 5000));
    // Another program's notification, chosen while ours was on its way, is still not ours.
    server.chooseOnArrival.clear();
    server.choose(server.received().last().id + 100, QStringLiteral("seen"));
    test::settle();
    EXPECT_EQ(seen.count(), 1);
}

TEST(DesktopNotifications, WithoutAServiceNothingIsSent) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.why().toStdString();
    DesktopNotifications notifications(bus.connection(QStringLiteral("client")));
    EXPECT_FALSE(notifications.available());
    EXPECT_FALSE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("text")));
}

// Do Not Disturb, as a service that has it says it: asked when the program starts, followed
// as the user switches it; a service without it never holds anything back.
TEST(DesktopNotifications, DoNotDisturbIsFollowedWhereTheServiceHasIt) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.why().toStdString();
    test::FakeNotificationServer server(bus.connection(QStringLiteral("server")), false);
    server.setInhibited(true);
    DesktopNotifications notifications(bus.connection(QStringLiteral("client")));
    QSignalSpy changed(&notifications, &DesktopNotifications::inhibitedChanged);
    ASSERT_TRUE(test::waitUntil([&] { return notifications.inhibited(); }));
    server.setInhibited(false);
    ASSERT_TRUE(test::waitUntil([&] { return !notifications.inhibited(); }));
    server.setInhibited(true);
    ASSERT_TRUE(test::waitUntil([&] { return notifications.inhibited(); }));
    EXPECT_EQ(changed.count(), 3);
}

// The notification service restarts under the running program (the desktop's shell came back):
// the next notification goes to the new one, asked anew what it reads and whether it is quiet.
TEST(DesktopNotifications, ARestartedServiceIsUsedWithoutARestartOfTheProgram) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.why().toStdString();
    auto server = std::make_unique<test::FakeNotificationServer>(
        bus.connection(QStringLiteral("server")), false);
    DesktopNotifications notifications(bus.connection(QStringLiteral("client")));
    ASSERT_TRUE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("before")));
    ASSERT_TRUE(test::waitUntil([&] { return server->received().size() == 1; }));
    server.reset();
    bus.disconnect(QStringLiteral("server"));
    ASSERT_TRUE(test::waitUntil([&] { return !notifications.available(); }));
    EXPECT_FALSE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("nobody")));

    server = std::make_unique<test::FakeNotificationServer>(
        bus.connection(QStringLiteral("server again")), true);
    server->setInhibited(true);
    ASSERT_TRUE(test::waitUntil([&] { return notifications.available(); }));
    ASSERT_TRUE(test::waitUntil([&] { return notifications.inhibited(); }));
    ASSERT_TRUE(notifications.notify(QStringLiteral("Mervantic"), QStringLiteral("<after>")));
    ASSERT_TRUE(test::waitUntil([&] { return server->received().size() == 1; }));
    // This one reads markup: asked anew, and the text escaped for it.
    EXPECT_EQ(server->received().first().body, QStringLiteral("&lt;after&gt;"));
    EXPECT_EQ(server->received().first().replaces, 0u);
}

} // namespace
} // namespace mervantic
