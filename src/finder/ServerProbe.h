#pragma once

#include "platform/Socket.h"
#include "store/ConnectionSettings.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace mervantic {

// Asks one server whether it speaks POP3 (or IMAP) and whether it offers STARTTLS: connects
// (plain or TLS from the first byte), reads the greeting, asks for the capabilities (CAPA, or
// CAPABILITY) and nothing else but the goodbye, and says what it found. No user name or password
// is ever sent. A server that does not answer within the time-out is given up.
class ServerProbe : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        // A greeting of the protocol asked for came.
        Speaks,
        // Something answered that is not that protocol.
        OtherProtocol,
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
        // The server listed STLS (IMAP: STARTTLS) among its capabilities.
        bool offersStartTls = false;
        // Why there was no connection, in the system's words; the certificate's trouble.
        QString description;
        QByteArray certificate;
        Socket::CertificateTrouble trouble = Socket::CertificateTrouble::None;
    };

    // The probe talks through `socket` (a client socket of the system's, or a test's).
    ServerProbe(std::unique_ptr<Socket> socket, int timeoutMs, QObject* parent = nullptr);

    // Starts; finished() follows once, unless the probe is destroyed first.
    void start(const QString& host, int port, bool tls, Protocol protocol = Protocol::Pop3);

Q_SIGNALS:
    void finished(const mervantic::ServerProbe::Result& result);

private:
    void onData();
    // One whole line of an IMAP server's; false once the probe is over.
    bool onImapLine(const QByteArray& line);
    void finish(Result result);

    std::unique_ptr<Socket> m_socket;
    QTimer m_timeout;
    QByteArray m_received;
    Protocol m_protocol = Protocol::Pop3;
    bool m_greeted = false;
    bool m_done = false;
    Result m_result;
};

} // namespace mervantic
