#include "platform/TlsStream.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mervantic {

// The socket as the TLS library reads and writes it: send() that raises no SIGPIPE when the
// server has gone (the library's own socket writer would end the program), and an end of the
// stream that the library can ask about, so that a server closing without TLS's close alert
// reads as the end it is rather than as a broken record.
struct SocketEnd {
    int fd = -1;
    bool ended = false;
};

namespace {

// Where the library keeps a connection's stream, for the certificate check to find it.
int streamIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

QByteArray derOf(X509* certificate) {
    if (certificate == nullptr)
        return {};
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(certificate, &bytes);
    if (length <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(bytes), length);
    OPENSSL_free(bytes);
    return der;
}

SocketEnd& endOf(BIO* bio) {
    return *static_cast<SocketEnd*>(BIO_get_data(bio));
}

int descriptorOf(BIO* bio) {
    return endOf(bio).fd;
}

int socketWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    ssize_t sent;
    do {
        sent = ::send(descriptorOf(bio), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int socketRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    ssize_t got;
    do {
        got = ::recv(descriptorOf(bio), data, static_cast<size_t>(length), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_read(bio);
    if (got == 0 && length > 0)
        endOf(bio).ended = true;
    return static_cast<int>(got);
}

long socketControl(BIO* bio, int command, long, void*) {
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return endOf(bio).ended ? 1 : 0;
    default:
        return 0;
    }
}

int socketCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* socketMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "mervantic socket");
        BIO_meth_set_write(made, socketWrite);
        BIO_meth_set_read(made, socketRead);
        BIO_meth_set_ctrl(made, socketControl);
        BIO_meth_set_create(made, socketCreate);
        return made;
    }();
    return method;
}

QSslError::SslError qtErrorOf(int code) {
    switch (code) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return QSslError::UnableToGetIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        return QSslError::UnableToDecryptCertificateSignature;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return QSslError::UnableToDecodeIssuerPublicKey;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QSslError::CertificateSignatureFailed;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QSslError::CertificateNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QSslError::CertificateExpired;
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        return QSslError::InvalidNotBeforeField;
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return QSslError::InvalidNotAfterField;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QSslError::SelfSignedCertificate;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QSslError::SelfSignedCertificateInChain;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return QSslError::UnableToGetLocalIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QSslError::UnableToVerifyFirstCertificate;
    case X509_V_ERR_CERT_REVOKED:
        return QSslError::CertificateRevoked;
    case X509_V_ERR_INVALID_CA:
        return QSslError::InvalidCaCertificate;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return QSslError::PathLengthExceeded;
    case X509_V_ERR_INVALID_PURPOSE:
        return QSslError::InvalidPurpose;
    case X509_V_ERR_CERT_UNTRUSTED:
        return QSslError::CertificateUntrusted;
    case X509_V_ERR_CERT_REJECTED:
        return QSslError::CertificateRejected;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QSslError::HostNameMismatch;
    default:
        return QSslError::UnspecifiedError;
    }
}

// What is wrong with a certificate, for the problems that Qt has no kind of its own for.
QString wordsFor(int code) {
    switch (code) {
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
        return QStringLiteral("the certificate uses a key too weak to be trusted");
    case X509_V_ERR_CA_MD_TOO_WEAK:
        return QStringLiteral(
            "the certificate is signed with a digest too weak to be trusted (such as SHA-1)");
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
        return QStringLiteral(
            "the certificate was signed by one that is not allowed to sign certificates");
    default:
        return QStringLiteral("the certificate was refused (") +
               QString::fromLatin1(X509_verify_cert_error_string(code)) + QLatin1Char(')');
    }
}

// The first error the library queued, in its words; the queue is emptied.
QString libraryError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

const char* TlsStream::systemAuthorityFile() {
    return X509_get_default_cert_file();
}

const char* TlsStream::systemAuthorityFolder() {
    return X509_get_default_cert_dir();
}

namespace {

SSL_CTX* makeContext(const QList<QSslCertificate>& extraAuthorities) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A server that ends the connection without TLS's own close has still ended it in order.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Whole records, and what follows them, in one read of the socket.
    SSL_CTX_set_read_ahead(context, 1);
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    // The system's authorities where the library keeps them; SSL_CERT_FILE and SSL_CERT_DIR
    // come with the extra ones, beside these rather than instead.
    X509_STORE_load_path(store, X509_get_default_cert_dir());
    if (QFileInfo::exists(QString::fromLocal8Bit(X509_get_default_cert_file())))
        X509_STORE_load_file(store, X509_get_default_cert_file());
    for (const QSslCertificate& authority : extraAuthorities) {
        const QByteArray der = authority.toDer();
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        if (X509* certificate = d2i_X509(nullptr, &bytes, der.size())) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
    ERR_clear_error();
    return context;
}

// One context for as long as the authorities asked for stay the same: loading the system's store
// takes some 20 ms, which each account's connection would otherwise pay again. Each stream holds
// a reference of its own.
SSL_CTX* sharedContext(const QList<QSslCertificate>& extraAuthorities) {
    struct Made {
        QList<QSslCertificate> authorities;
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{nullptr, &SSL_CTX_free};
    };
    thread_local Made last;
    if (!last.context || last.authorities != extraAuthorities) {
        last.context.reset(makeContext(extraAuthorities));
        last.authorities = extraAuthorities;
    }
    if (last.context == nullptr || SSL_CTX_up_ref(last.context.get()) != 1)
        return nullptr;
    return last.context.get();
}

} // namespace

TlsStream::TlsStream(int fd, const QHostAddress& peer, const QString& host,
                     const QList<QSslCertificate>& extraAuthorities, QObject* parent)
    : QObject(parent)
    , m_end(std::make_unique<SocketEnd>())
    , m_fd(fd)
    , m_peer(peer) {
    m_end->fd = fd;
    m_context = sharedContext(extraAuthorities);
    m_ssl = m_context != nullptr ? SSL_new(m_context) : nullptr;
    BIO* bio = m_ssl != nullptr ? BIO_new(socketMethod()) : nullptr;
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &TlsStream::onReadable);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &TlsStream::onWritable);
    if (bio == nullptr) {
        // Said from the event loop, as every other end of the handshake.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT handshakeFailed(libraryError(), false); }, Qt::QueuedConnection);
        return;
    }
    BIO_set_data(bio, m_end.get());
    SSL_set_bio(m_ssl, bio, bio);
    SSL_set_ex_data(m_ssl, streamIndex(), this);
    SSL_set_verify(m_ssl, SSL_VERIFY_PEER, &TlsStream::noteProblem);
    if (!checkNameAgainstCertificate(host)) {
        // Without a name to hold the certificate to, any certificate an authority vouches for
        // would do: nothing goes out at all.
        ERR_clear_error();
        const QString name = host;
        QMetaObject::invokeMethod(
            this,
            [this, name] {
                release();
                Q_EMIT nameUncheckable(name);
            },
            Qt::QueuedConnection);
        return;
    }
    SSL_set_connect_state(m_ssl);
    // The first flight goes out from the event loop, so that the owner has connected first.
    QMetaObject::invokeMethod(this, &TlsStream::handshake, Qt::QueuedConnection);
}

std::optional<QByteArray> TlsStream::checkableName(const QString& host) {
    if (host.isEmpty())
        return std::nullopt;
    QHostAddress address;
    if (address.setAddress(host)) {
        // An address in any form the connection takes it ("127.1", "2130706433", a zone after
        // an IPv6 address) is the address the connection went to: the certificate must hold
        // that address, written as the TLS library reads addresses.
        address.setScopeId(QString());
        return address.toString().toLatin1();
    }
    // A name as the certificate holds it: an international name in its ASCII form.
    const QByteArray ascii = QUrl::toAce(host, QUrl::AceTransitionalProcessing);
    if (ascii.isEmpty() || ascii.contains('\0'))
        return std::nullopt;
    return ascii;
}

bool TlsStream::checkNameAgainstCertificate(const QString& host) {
    const std::optional<QByteArray> name = checkableName(host);
    if (!name)
        return false;
    if (!QHostAddress(QString::fromLatin1(*name)).isNull())
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), name->constData()) == 1;
    // A wildcard stands for a whole label or nothing: "p*.example.org" names no server.
    SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The server name indication (what SSL_set_tlsext_host_name does, without its C cast).
    return SSL_ctrl(m_ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                    const_cast<char*>(name->constData())) == 1 &&
           SSL_set1_host(m_ssl, name->constData()) == 1;
}

TlsStream::~TlsStream() {
    release();
}

int TlsStream::noteProblem(int preverified, X509_STORE_CTX* store) {
    if (preverified == 1)
        return 1;
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* stream =
        ssl != nullptr ? static_cast<TlsStream*>(SSL_get_ex_data(ssl, streamIndex())) : nullptr;
    if (stream != nullptr)
        stream->m_problems.push_back(
            {X509_STORE_CTX_get_error(store), derOf(X509_STORE_CTX_get_current_cert(store))});
    return 1;
}

QStringList TlsStream::unnamedProblems() const {
    QStringList words;
    for (const Problem& problem : m_problems) {
        if (qtErrorOf(problem.code) != QSslError::UnspecifiedError)
            continue;
        const QString text = wordsFor(problem.code);
        if (!words.contains(text))
            words << text;
    }
    return words;
}

QList<QSslError> TlsStream::certificateErrors() const {
    QList<QSslError> errors;
    if (m_peerCertificate.isEmpty()) {
        errors << QSslError(QSslError::NoPeerCertificate);
        return errors;
    }
    for (const Problem& problem : m_problems) {
        const QSslError error(qtErrorOf(problem.code),
                              QSslCertificate(problem.certificate, QSsl::Der));
        if (!errors.contains(error))
            errors << error;
    }
    // The name first, then the chain, as the user reads them.
    std::stable_partition(errors.begin(), errors.end(), [](const QSslError& error) {
        return error.error() == QSslError::HostNameMismatch;
    });
    return errors;
}

void TlsStream::onReadable() {
    if (!m_encrypted) {
        handshake();
        return;
    }
    // A write that waited for the server's records (a renegotiation, a key update) goes on
    // first; it may have ended the stream.
    if (m_writeWaitsForRead) {
        const QPointer<TlsStream> alive(this);
        flushPending();
        if (!alive || m_ssl == nullptr)
            return;
    }
    readRecords();
}

void TlsStream::onWritable() {
    if (!m_encrypted) {
        handshake();
        return;
    }
    flushPending();
    // A read that had to write first (a key update) goes on.
    if (m_ssl != nullptr && m_pending.isEmpty())
        readRecords();
}

void TlsStream::handshake() {
    if (m_ssl == nullptr || m_encrypted)
        return;
    ERR_clear_error();
    const int result = SSL_connect(m_ssl);
    if (result == 1) {
        m_encrypted = true;
        m_writeNotifier->setEnabled(false);
        X509* leaf = SSL_get1_peer_certificate(m_ssl);
        m_peerCertificate = derOf(leaf);
        X509_free(leaf);
        const QPointer<TlsStream> alive(this);
        Q_EMIT encrypted(certificateErrors());
        // What came with the handshake's end (a greeting) is read now.
        if (alive && m_ssl != nullptr)
            readRecords();
        return;
    }
    const int error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        m_writeNotifier->setEnabled(error == SSL_ERROR_WANT_WRITE);
        return;
    }
    const int systemError = errno;
    const QString library = libraryError();
    // An end of the stream or a reset in the middle: the server closed the connection.
    const bool closed = error == SSL_ERROR_ZERO_RETURN ||
                        (error == SSL_ERROR_SYSCALL && (library.isEmpty() || systemError != 0)) ||
                        library.contains(QLatin1String("unexpected eof"), Qt::CaseInsensitive);
    release();
    Q_EMIT handshakeFailed(library, closed);
}

void TlsStream::readRecords() {
    qsizetype readNow = 0;
    bool peerClosed = false;
    int failure = 0;
    char buffer[65536];
    while (readNow < kReadSlice) {
        ERR_clear_error();
        const int got = SSL_read(m_ssl, buffer, sizeof buffer);
        if (got > 0) {
            m_received.append(buffer, got);
            readNow += got;
            // Nothing more in the library's hands: the notifier tells when the kernel has more.
            if (SSL_has_pending(m_ssl) == 0)
                break;
            continue;
        }
        const int error = SSL_get_error(m_ssl, got);
        if (error == SSL_ERROR_WANT_READ)
            break;
        if (error == SSL_ERROR_WANT_WRITE) {
            m_writeNotifier->setEnabled(true);
            break;
        }
        if (error == SSL_ERROR_ZERO_RETURN) {
            peerClosed = true;
            break;
        }
        if (error == SSL_ERROR_SYSCALL && errno != 0) {
            failure = errno;
            break;
        }
        // A stream the library cannot read on (a damaged record) cannot go on.
        failure = EPROTO;
        ERR_clear_error();
        break;
    }
    // A slice's end with records still in the library's buffer: the kernel has nothing more to
    // announce, so the rest is read from the event loop rather than waited for.
    const bool more =
        failure == 0 && !peerClosed && readNow >= kReadSlice && SSL_has_pending(m_ssl) == 1;
    const QPointer<TlsStream> alive(this);
    if (readNow > 0)
        Q_EMIT readyRead();
    // What was read is handed over first; the reader may have closed the stream meanwhile.
    if (!alive || m_ssl == nullptr)
        return;
    if (more)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_ssl != nullptr && m_encrypted)
                    readRecords();
            },
            Qt::QueuedConnection);
    if (failure != 0) {
        fail(failure);
        return;
    }
    if (peerClosed) {
        m_readNotifier->setEnabled(false);
        Q_EMIT disconnected();
    }
}

void TlsStream::write(const QByteArray& bytes) {
    if (!m_encrypted || m_ssl == nullptr)
        return;
    m_pending.append(bytes);
    flushPending();
}

void TlsStream::flushPending() {
    while (!m_pending.isEmpty()) {
        ERR_clear_error();
        const int sent =
            SSL_write(m_ssl, m_pending.constData(),
                      static_cast<int>(std::min<qsizetype>(m_pending.size(), INT_MAX)));
        if (sent > 0) {
            m_pending.remove(0, sent);
            continue;
        }
        const int error = SSL_get_error(m_ssl, sent);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
            // Waiting for the server's records, the socket is writable all along: the write
            // notifier would fire with nothing to do. The read notifier carries the write on.
            m_writeWaitsForRead = error == SSL_ERROR_WANT_READ;
            m_writeNotifier->setEnabled(error == SSL_ERROR_WANT_WRITE);
            return;
        }
        const int systemError = errno;
        ERR_clear_error();
        fail(error == SSL_ERROR_SYSCALL && systemError != 0 ? systemError : EPIPE);
        return;
    }
    m_writeWaitsForRead = false;
    m_writeNotifier->setEnabled(false);
}

QByteArray TlsStream::readAll() {
    return std::exchange(m_received, {});
}

void TlsStream::fail(int error) {
    release();
    Q_EMIT errorOccurred(error);
}

void TlsStream::abort() {
    release();
    m_received.clear();
    m_pending.clear();
}

void TlsStream::release() {
    // The notifier may be the one whose signal is being handled: it goes from the event loop.
    for (auto* notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            notifier->release()->deleteLater();
        }
    }
    if (m_ssl != nullptr)
        SSL_free(m_ssl);
    m_ssl = nullptr;
    if (m_context != nullptr)
        SSL_CTX_free(m_context);
    m_context = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace mervantic
