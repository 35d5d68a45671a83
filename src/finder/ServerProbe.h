#pragma once

#include "platform/Socket.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace mervantic {

// Asks one server whether it speaks POP3 and whether it offers STARTTLS: connects (plain or
// TLS from the first byte), reads the greeting, sends CAPA and nothing else but QUIT, and says
// what it found. No user name or password is ever sent. A server that does not answer within
// the time-out is given up.
class ServerProbe : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        // A POP3 greeting came.
        Pop3,
        // Something answered that is not POP3.
        NotPop3,
        // Nothing answered within the time-out.
        NoAnswer,
        // No connection: no such host, refused, unreachable, or TLS that failed for a reason
        // other than the certificate.
        NoConnection,
        // The host's name could not be looked up (the name server failed or did not answer):
        // whether the host exists is not known. The description says why.
        NameNotLookedUp,
        // TLS stopped at a certificate this computer does not trust; it is kept for review.
        UntrustedCertificate,
    };
    struct Result {
        Outcome outcome = Outcome::NoAnswer;
        // The server listed STLS among its capabilities.
        bool offersStartTls = false;
        // Why there was no connection, in the system's words; the certificate's trouble.
        QString description;
        QByteArray certificate;
        Socket::CertificateTrouble trouble = Socket::CertificateTrouble::None;
    };

    // The probe talks through `socket` (a client socket of the system's, or a test's).
    ServerProbe(std::unique_ptr<Socket> socket, int timeoutMs, QObject* parent = nullptr);

    // Starts; finished() follows once, unless the probe is destroyed first.
    void start(const QString& host, int port, bool tls);

Q_SIGNALS:
    void finished(const mervantic::ServerProbe::Result& result);

private:
    void onData();
    void finish(Result result);

    std::unique_ptr<Socket> m_socket;
    QTimer m_timeout;
    QByteArray m_received;
    bool m_greeted = false;
    bool m_done = false;
    Result m_result;
};

} // namespace mervantic
