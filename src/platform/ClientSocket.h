#pragma once

#include "platform/Socket.h"

#include <QList>
#include <QSslCertificate>
#include <QSslError>

#include <functional>
#include <memory>

namespace mervantic {

class TcpStream;
class TlsStream;

// Which extra authorities are trusted. The product uses the default: certificates checked
// against the system's trust store and the server name. Tests add their own authority here.
// The authorities SSL_CERT_FILE (a PEM file) and SSL_CERT_DIR (folders, separated by ':') name,
// as OpenSSL programs take them: trusted beside the system's, so that a private authority can be
// trusted without adding it to the system as root.
QList<QSslCertificate> authoritiesNamedByEnvironment();

class DnsResolver;

struct TlsPolicy {
    QList<QSslCertificate> extraAuthorities;
    // Where host names are looked up; none: as the system finds them. The certificate is still
    // checked against the name.
    DnsResolver* resolver = nullptr;
};

// The real socket: a lean TcpStream, on which a TlsStream goes on for an encrypted connection
// (at once, or after STLS); a fresh one for every connection, so that a conversation which moves on
// to the next account from inside a data event never reuses the object whose signal is still being
// emitted. Data and the connection itself are reported as they happen; a close by the peer and a
// failure are re-posted to the event loop, stamped with their connection, so that nothing of a
// closed connection reaches the next one.
class ClientSocket final : public Socket {
    Q_OBJECT

public:
    explicit ClientSocket(TlsPolicy policy = {}, QObject* parent = nullptr);
    ~ClientSocket() override;

    bool connectToServer(const QString& host, int port, Encryption encryption) override;
    void send(const QByteArray& bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    void close() override;
    bool lookingUp() const override { return m_lookingUp; }
    State state() const override;
    QString peerAddress() const override;
    void startTls(const QString& host) override;
    void setPinnedCertificate(const QByteArray& der) override { m_pinned = der; }
    QByteArray presentedCertificate() const override { return m_presented; }
    CertificateTrouble certificateTrouble() const override { return m_trouble; }

private:
    // The handshake's certificate errors, less what a pinned certificate answers for: true when
    // nothing is left, and the connection may go on.
    bool acceptCertificate(const QList<QSslError>& errors);
    // A pinned certificate that is not the one presented, in words naming both.
    QString pinMismatch() const;
    void connectPlain(const QString& host, quint16 port);
    void onTcpConnected();
    // The connected TCP stream goes on under TLS, checked for `host`.
    void beginTls(const QString& host);
    void onEncrypted(const QList<QSslError>& errors);
    void onHandshakeFailed(const QString& library, bool closedByServer);
    void onReadyRead();
    void reportConnected();
    void reportClosedByPeer();
    void reportFailure(Failure kind, const QString& description);
    void reportStreamFailure(int error);
    void post(std::function<void()> deliver);
    // What is wrong with the server's certificate, in plain words.
    // `unnamed`: the problems Qt has no kind for, in words already.
    static QString certificateProblem(const QList<QSslError>& errors, const QStringList& unnamed);
    // Whether trusting the certificate could answer for these errors.
    static CertificateTrouble troubleOf(const QList<QSslError>& errors);
    // The error says no trusted authority signed the certificate (which a pin answers for).
    static bool signerNotTrusted(QSslError::SslError error);

public:
    // The kind of failure an errno value of a connection stands for, and its description in
    // English whatever the locale (the user's language is not the log's).
    static Failure failureOf(int error);
    static QString describe(int error);
    // Why a handshake failed that was no certificate's fault, in plain words rather than the TLS
    // library's ("error:0A00010B:SSL routines::wrong version number").
    static QString handshakeFailure(const QString& library);

    TlsPolicy m_policy;
    // The system's names, where the policy gives no resolver of its own.
    std::unique_ptr<DnsResolver> m_systemNames;
    std::unique_ptr<TcpStream> m_plain;
    std::unique_ptr<TlsStream> m_tls;
    // The host an encrypted connection is for, to go on under TLS once TCP has connected.
    QString m_tlsHost;
    // A plain connection going on under TLS: its handshake's end is not a new connection.
    bool m_upgrading = false;
    quint64 m_connection = 0;
    // The host's name is being looked up.
    bool m_lookingUp = false;
    State m_state = State::Closed;
    QString m_certificateProblem;
    QStringList m_unnamedProblems;
    CertificateTrouble m_trouble = CertificateTrouble::None;
    QByteArray m_pinned;
    QByteArray m_presented;
};

} // namespace mervantic
