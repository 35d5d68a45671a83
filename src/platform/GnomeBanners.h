#pragma once

#include <QObject>
#include <QProcess>

namespace mervantic {

// GNOME's Do Not Disturb: its notification banners switched off
// (org.gnome.desktop.notifications show-banners). Read once and then followed, through the
// desktop's own gsettings tool, on a GNOME desktop only; elsewhere, or without the tool or the
// setting, it is never off.
class GnomeBanners : public QObject {
    Q_OBJECT

public:
    explicit GnomeBanners(QObject* parent = nullptr);
    ~GnomeBanners() override;

    // Whether the banners are switched off now.
    bool off() const { return m_off; }
    // Whether this desktop is GNOME (XDG_CURRENT_DESKTOP names it).
    static bool onGnome();

Q_SIGNALS:
    void changed(bool off);

private:
    void take(const QByteArray& value);

    QProcess m_read;
    QProcess m_monitor;
    QByteArray m_lines;
    bool m_off = false;
};

} // namespace mervantic
