/*
 * Plays the desktop notification service on the D-Bus connection it is given. The constructor
 * exports this object's slots and properties at the standard path and claims the service name.
 * Notify records each call and hands out ids, while choose and setInhibited send the signals a
 * real service sends when the user acts or toggles Do Not Disturb. A test should check
 * registered() before relying on any of it.
 */
#include "FakeNotificationServer.h"

#include <QDBusMessage>

namespace mervantic::test {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus, bool readsMarkup)
    : m_bus(std::move(bus))
    , m_readsMarkup(readsMarkup) {
    // The && means registerService runs only once registerObject has succeeded, so m_registered is
    // true only when both worked.
    m_registered =
        m_bus.registerObject(
            kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
        m_bus.registerService(kInterface);
}

QStringList FakeNotificationServer::GetCapabilities() {
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    if (m_readsMarkup)
        capabilities << QStringLiteral("body-markup");
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString&, uint replacesId, const QString&,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints, int) {
    // A replacement keeps the id it replaces; otherwise ids count up from 1. For example, a first
    // call gets 1, a second gets 2, and a call replacing 1 gets 1 again while m_nextId stays at 3.
    // Every call is recorded, replacements included.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_received.push_back({id, replacesId, summary, body, actions, hints});
    // ActionInvoked leaves here, inside the call, so it is sent before the reply that carries the
    // id.
    if (!chooseOnArrival.isEmpty())
        choose(id, chooseOnArrival);
    return id;
}

// Closing changes nothing: the notification stays in m_received.
void FakeNotificationServer::CloseNotification(uint) {}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

void FakeNotificationServer::choose(uint id, const QString& key) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    // The signal is broadcast rather than addressed to the caller, and carries the id before the
    // action key.
    signal << id << key;
    m_bus.send(signal);
}

void FakeNotificationServer::setInhibited(bool on) {
    m_inhibited = on;
    QDBusMessage changed =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The three arguments are the interface, its changed properties, and an empty list of
    // invalidated ones.
    changed << kInterface << QVariantMap{{QStringLiteral("Inhibited"), on}} << QStringList();
    m_bus.send(changed);
}

} // namespace mervantic::test
