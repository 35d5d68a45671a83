#pragma once

#include "platform/SecretStore.h"

#include <QDBusServiceWatcher>
#include <QObject>

#include <memory>

namespace mervantic {

// The desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) through QtKeychain. Secrets
// are kept under the service "Mervantic", one per name.
class DesktopKeyring final : public QObject, public SecretStore {
    Q_OBJECT

public:
    explicit DesktopKeyring(QObject* parent = nullptr);
    ~DesktopKeyring() override;

    void read(const QString& name, Callback callback) override;
    void write(const QString& name, const QByteArray& secret, const QString& label,
               Callback callback) override;
    void remove(const QString& name, Callback callback) override;

    // A keyring that asks the user to unlock it is given this long; an answer after it is
    // dropped.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    static constexpr int kTimeoutMs = 120000;

private:
    int m_timeoutMs = kTimeoutMs;
    // Watches the Secret Service from the first request on (the session bus is the one the
    // requests use then): when it goes, what the keyring library of this process kept of it
    // (its session) is of no use with the next one.
    void watchService();
    std::unique_ptr<QDBusServiceWatcher> m_service;
    // False once this keyring is gone: answers that come later are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace mervantic
