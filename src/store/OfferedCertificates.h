#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>

namespace mervantic {

// The certificate each server presented in this run's last refused handshake (or a search
// found), offered to the user to review and trust. Kept for this run only, never in a file: what
// a server presented once is no reason to trust it later.
class OfferedCertificates {
public:
    QByteArray offered(const QString& server, const QString& port) const {
        const auto found = m_offered.find({server, port});
        return found == m_offered.end() ? QByteArray() : found->second;
    }
    void offer(const QString& server, const QString& port, const QByteArray& der) {
        m_offered[{server, port}] = der;
    }
    // The offer was answered: the certificate is trusted now, or the trust was forgotten.
    void withdraw(const QString& server, const QString& port) { m_offered.erase({server, port}); }

private:
    std::map<std::pair<QString, QString>, QByteArray> m_offered;
};

} // namespace mervantic
