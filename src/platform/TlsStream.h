#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslError>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace mervantic {

struct SocketEnd;

// A TLS client connection over a connected non-blocking TCP socket, through OpenSSL, watched by
// a read notifier that stays on for the life of the connection (the write notifier only while
// the kernel cannot take what is sent). Qt's QSslSocket wakes the event loop two or three times
// more for every request and reply, which a conversation of ten thousand short exchanges pays
// ten thousand times.
//
// The certificate is checked against the trusted authorities and the host name; what is wrong
// with it is handed to the owner as Qt's certificate errors, for the owner to accept (a
// certificate the user trusted) or refuse. Nothing is read or written for the owner before
// that.
class TlsStream final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kReadSlice = 256 * 1024;

    // Takes `fd` (connected to `peer`) and begins the handshake for `host`. The authorities are
    // trusted beside the system's.
    TlsStream(int fd, const QHostAddress& peer, const QString& host,
              const QList<QSslCertificate>& extraAuthorities, QObject* parent = nullptr);
    ~TlsStream() override;

    void write(const QByteArray& bytes);
    QByteArray readAll();
    qint64 bytesAvailable() const { return m_received.size(); }
    void abort();
    QHostAddress peerAddress() const { return m_peer; }
    // The server's certificate (DER), once the handshake has shown it.
    QByteArray peerCertificate() const { return m_peerCertificate; }
    // What is wrong with the certificate beyond the kinds Qt names (whose errors then say
    // only "unspecified"), in plain words.
    QStringList unnamedProblems() const;
    // The name the certificate is held to for a server the user typed: an address in its one
    // canonical form, a name in its ASCII form; none when no check could be made of it.
    // The system's trust store as the TLS library finds it: its bundle and its folder, which
    // every connection trusts.
    static const char* systemAuthorityFile();
    static const char* systemAuthorityFolder();
    static std::optional<QByteArray> checkableName(const QString& host);

Q_SIGNALS:
    // The handshake is done; `errors` is what is wrong with the certificate (none: trusted).
    void encrypted(const QList<QSslError>& errors);
    void readyRead();
    // The server ended the connection in order (with or without TLS's own close).
    void disconnected();
    // `error` is the errno value of a failure of the connection (a reset among them).
    void errorOccurred(int error);
    // The handshake failed through no certificate's fault: the TLS library's words, or none
    // when the server closed the connection during it.
    void handshakeFailed(const QString& library, bool closedByServer);
    // No check of the certificate against `host` could be set up: the handshake never began.
    void nameUncheckable(const QString& host);

private:
    void onReadable();
    void onWritable();
    void handshake();
    // Holds the certificate to the server's address or name; false when that could not be set.
    bool checkNameAgainstCertificate(const QString& host);
    void readRecords();
    void flushPending();
    void fail(int error);
    void release();
    // Called by the TLS library for each certificate of the chain: notes what is wrong with it
    // and lets the handshake go on, so that the owner can decide.
    static int noteProblem(int preverified, X509_STORE_CTX* store);
    QList<QSslError> certificateErrors() const;

    // The certificate's problems as the verification met them (an error code of the TLS library
    // and the certificate it was met at), kept for the handshake's end.
    struct Problem {
        int code;
        QByteArray certificate;
    };
    std::vector<Problem> m_problems;
    // The socket as the TLS library's reader and writer see it; it outlives their calls.
    std::unique_ptr<SocketEnd> m_end;

    int m_fd = -1;
    QHostAddress m_peer;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    bool m_encrypted = false;
    // A write is held until the server's next records have been read.
    bool m_writeWaitsForRead = false;
    QByteArray m_received;
    QByteArray m_pending;
    QByteArray m_peerCertificate;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
};

} // namespace mervantic
