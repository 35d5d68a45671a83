/*
 * Wraps one QSystemTrayIcon, which show creates and remove destroys, together with the desktop
 * notification service and GNOME's banner setting. A notification goes to the service first and
 * falls back to the icon's balloon only while the icon exists. The service's action signals are
 * passed on as the Tray's own. Quiet is worked out again from both sources whenever either reports
 * a change, and quietChanged fires only when the combined value flips.
 */
#include "app/SystemTray.h"

#include <QSystemTrayIcon>

namespace mervantic {

SystemTray::SystemTray(QObject* parent)
    : Tray(parent) {
    connect(&m_notifications, &DesktopNotifications::openChosen, this, &Tray::openChosen);
    connect(&m_notifications, &DesktopNotifications::seenChosen, this, &Tray::seenChosen);
    connect(&m_notifications, &DesktopNotifications::readChosen, this, &Tray::readChosen);
    // m_quiet holds the last value announced, so a change in one source while the other still
    // keeps the desktop quiet emits nothing.
    const auto followQuiet = [this] {
        if (quiet() == m_quiet)
            return;
        m_quiet = quiet();
        Q_EMIT quietChanged(m_quiet);
    };
    connect(&m_notifications, &DesktopNotifications::inhibitedChanged, this, followQuiet);
    connect(&m_banners, &GnomeBanners::changed, this, followQuiet);
}

SystemTray::~SystemTray() = default;

bool SystemTray::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::show(const QIcon& icon, const QString& toolTip, QMenu* menu) {
    // Calling show again replaces the icon: the unique_ptr destroys the old one as it takes the
    // new.
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(toolTip);
    m_icon->setContextMenu(menu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    Q_EMIT clicked();
            });
    m_icon->show();
}

void SystemTray::setToolTip(const QString& toolTip) {
    if (m_icon)
        m_icon->setToolTip(toolTip);
}

void SystemTray::setIcon(const QIcon& icon) {
    if (m_icon)
        m_icon->setIcon(icon);
}

void SystemTray::remove() {
    m_icon.reset();
}

bool SystemTray::shown() const {
    return m_icon != nullptr;
}

bool SystemTray::canNotify() const {
    return m_icon != nullptr || m_notifications.available();
}

void SystemTray::notify(const QString& title, const QString& text) {
    if (m_notifications.notify(title, text))
        return;
    // The icon's own balloon shows its text as it is.
    if (m_icon)
        m_icon->showMessage(title, text, QSystemTrayIcon::Information);
}

} // namespace mervantic
