#include "platform/ClientSocket.h"

#include "platform/CertificateFacts.h"
#include "platform/DnsResolver.h"
#include "platform/TcpStream.h"
#include "platform/TlsStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace mervantic {

namespace {

// The system's own bundle or folder, which every TLS connection loads already (the folder by
// the names OpenSSL looks certificates up by, when one is needed): read here as well it would
// cost some 300 ms of parsing hundreds of files at the first connection, for nothing.
bool isSystemStore(const QString& path, const char* systemPath) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() &&
           canonical == QFileInfo(QString::fromLocal8Bit(systemPath)).canonicalFilePath();
}

QList<QSslCertificate> readAuthorities(const QString& file, const QString& folders) {
    QList<QSslCertificate> found;
    if (!file.isEmpty() && !isSystemStore(file, TlsStream::systemAuthorityFile()))
        found += QSslCertificate::fromPath(file, QSsl::Pem);
    for (const QString& folder : folders.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (isSystemStore(folder, TlsStream::systemAuthorityFolder()))
            continue;
        const QDir dir(folder);
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Readable))
            found += QSslCertificate::fromPath(dir.filePath(entry), QSsl::Pem);
    }
    return found;
}

// What changes when a file is replaced, rewritten or removed (a rename gives a new inode, a
// rewrite a new time of change).
void stampPath(QByteArray& stamp, const QString& path) {
    struct stat status {};
    const QByteArray local = QFile::encodeName(path);
    if (::stat(local.constData(), &status) != 0) {
        stamp += "-;";
        return;
    }
    stamp += QByteArray::number(static_cast<qulonglong>(status.st_ino)) + ',' +
             QByteArray::number(static_cast<qlonglong>(status.st_size)) + ',' +
             QByteArray::number(static_cast<qlonglong>(status.st_ctim.tv_sec)) + '.' +
             QByteArray::number(static_cast<qlonglong>(status.st_ctim.tv_nsec)) + ';';
}

QByteArray stampOf(const QString& file, const QString& folders) {
    QByteArray stamp;
    if (!file.isEmpty())
        stampPath(stamp, file);
    // A folder's own time changes when a file in it is added, removed or renamed over.
    for (const QString& folder : folders.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        stampPath(stamp, folder);
    return stamp;
}

} // namespace

QList<QSslCertificate> authoritiesNamedByEnvironment() {
    // Read again only when the naming or what it names changed: many desktops set these to the
    // system's own bundle and folder, hundreds of certificates that every connection would
    // otherwise parse again. An authority file replaced or emptied while the program runs is
    // what the next connection trusts.
    struct Read {
        QString file;
        QString folders;
        QByteArray stamp;
        QList<QSslCertificate> authorities;
    };
    thread_local std::optional<Read> last;
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    const QString folders = qEnvironmentVariable("SSL_CERT_DIR");
    const QByteArray stamp = stampOf(file, folders);
    if (!last || last->file != file || last->folders != folders || last->stamp != stamp)
        last = Read{file, folders, stamp, readAuthorities(file, folders)};
    return last->authorities;
}

ClientSocket::ClientSocket(TlsPolicy policy, QObject* parent)
    : Socket(parent)
    , m_policy(std::move(policy)) {}

ClientSocket::~ClientSocket() {
    close();
}

bool ClientSocket::connectToServer(const QString& host, int port, Encryption encryption) {
    close();
    if (port < 1 || port > 65535)
        return false;
    m_state = State::Connecting;
    m_certificateProblem.clear();
    m_trouble = CertificateTrouble::None;
    m_presented.clear();
    // An encrypted connection is a TCP connection first, going on under TLS once made; the
    // certificate must name the host as the user gave it, whatever address it was found at.
    m_tlsHost = encryption == Encryption::Tls ? host : QString();
    connectPlain(host, static_cast<quint16>(port));
    return true;
}

void ClientSocket::connectPlain(const QString& host, quint16 port) {
    m_plain = std::make_unique<TcpStream>();
    connect(m_plain.get(), &TcpStream::connected, this, &ClientSocket::onTcpConnected);
    connect(m_plain.get(), &TcpStream::readyRead, this, &ClientSocket::onReadyRead);
    connect(m_plain.get(), &TcpStream::disconnected, this, &ClientSocket::reportClosedByPeer);
    connect(m_plain.get(), &TcpStream::errorOccurred, this, &ClientSocket::reportStreamFailure);

    const QHostAddress literal(host);
    if (!literal.isNull()) {
        m_plain->connectTo({literal}, port);
        return;
    }
    const quint64 connection = m_connection;
    // Names are looked up one way, through the resolver given or the system's: an unknown name
    // is no such host, a lookup that failed is said as such.
    if (m_policy.resolver == nullptr && !m_systemNames)
        m_systemNames = std::make_unique<DnsResolver>();
    DnsResolver& names = m_policy.resolver != nullptr ? *m_policy.resolver : *m_systemNames;
    m_lookingUp = true;
    names.addressesOrWhy(host, [this, guard = QPointer<ClientSocket>(this), connection,
                                port](const QList<QHostAddress>& found, const QString& why) {
        if (guard.isNull() || connection != m_connection || !m_plain)
            return;
        m_lookingUp = false;
        if (found.isEmpty())
            reportFailure(Failure::HostNotFound, why);
        else
            m_plain->connectTo(found, port);
    });
}

void ClientSocket::onTcpConnected() {
    if (m_tlsHost.isEmpty())
        reportConnected();
    else
        beginTls(m_tlsHost);
}

void ClientSocket::beginTls(const QString& host) {
    const QHostAddress peer = m_plain ? m_plain->peerAddress() : QHostAddress();
    const int fd = m_plain ? m_plain->releaseDescriptor() : -1;
    if (fd < 0) {
        reportFailure(Failure::Tls, QStringLiteral("the connection could not go on under TLS"));
        return;
    }
    // The plain stream may be the one whose signal is being handled: it goes from the loop.
    TcpStream* retired = m_plain.release();
    retired->disconnect(this);
    retired->deleteLater();
    m_state = State::Handshaking;
    m_certificateProblem.clear();
    m_trouble = CertificateTrouble::None;
    m_presented.clear();
    QList<QSslCertificate> authorities = authoritiesNamedByEnvironment();
    authorities += m_policy.extraAuthorities;
    m_tls = std::make_unique<TlsStream>(fd, peer, host, authorities);
    TlsStream* tls = m_tls.get();
    connect(tls, &TlsStream::encrypted, this, &ClientSocket::onEncrypted);
    connect(tls, &TlsStream::handshakeFailed, this, &ClientSocket::onHandshakeFailed);
    connect(tls, &TlsStream::nameUncheckable, this, [this](const QString& name) {
        reportFailure(Failure::Tls,
                      QStringLiteral("the secure connection could not be set up: the server "
                                     "name \"%1\" cannot be checked against a certificate, so "
                                     "nothing was sent (give the server by its name or its "
                                     "address as usually written)")
                          .arg(name));
    });
    connect(tls, &TlsStream::readyRead, this, &ClientSocket::onReadyRead);
    connect(tls, &TlsStream::disconnected, this, &ClientSocket::reportClosedByPeer);
    connect(tls, &TlsStream::errorOccurred, this, &ClientSocket::reportStreamFailure);
}

void ClientSocket::onEncrypted(const QList<QSslError>& errors) {
    m_presented = m_tls->peerCertificate();
    m_unnamedProblems = m_tls->unnamedProblems();
    if (!errors.isEmpty() && !acceptCertificate(errors)) {
        reportFailure(Failure::Tls, m_certificateProblem);
        return;
    }
    // A certificate the authorities vouch for is still not the one the user pinned.
    if (!m_pinned.isEmpty() && m_presented != m_pinned) {
        m_trouble = CertificateTrouble::Changed;
        reportFailure(Failure::Tls, pinMismatch());
        return;
    }
    if (m_upgrading) {
        m_upgrading = false;
        m_state = State::Connected;
        Q_EMIT tlsStarted();
    } else {
        reportConnected();
    }
}

void ClientSocket::onHandshakeFailed(const QString& library, bool closedByServer) {
    reportFailure(Failure::Tls,
                  closedByServer
                      ? QStringLiteral("the server closed the connection during the TLS handshake")
                      : handshakeFailure(library));
}

void ClientSocket::startTls(const QString& host) {
    if (!m_plain || m_state != State::Connected) {
        reportFailure(Failure::Tls, QStringLiteral("the connection could not go on under TLS"));
        return;
    }
    m_upgrading = true;
    beginTls(host);
}

QString ClientSocket::handshakeFailure(const QString& library) {
    const QString start = QStringLiteral("the secure connection could not be set up: ");
    // The TLS library's words name what it met; the user needs what it means.
    const char* const plainText =
        "the server does not speak TLS on this port, it answered in plain text (the port may "
        "expect STARTTLS or no encryption: choose the security that fits the port)";
    const char* const tooOld = "the server speaks only an old TLS version, too old for this "
                               "computer to accept (its administrator must update it)";
    const struct {
        const char* said;
        const char* means;
    } known[] = {
        {"wrong version number", plainText},
        {"packet length too long", plainText},
        {"unsupported protocol", tooOld},
        {"no protocols available", tooOld},
        {"alert protocol version", tooOld},
        {"unsupported protocol version", tooOld},
        {"handshake failure",
         "the server refused the TLS handshake (no TLS version or cipher in common)"},
        {"alert", "the server broke off the TLS handshake"},
    };
    for (const auto& [said, means] : known) {
        if (library.contains(QLatin1String(said), Qt::CaseInsensitive))
            return start + QLatin1String(means);
    }
    // Qt's own words with nothing after them: the handshake simply ended.
    const QString detail = library.section(QLatin1Char(':'), 1).trimmed();
    if (library.isEmpty() || (library.contains(QLatin1Char(':')) && detail.isEmpty()))
        return start + QStringLiteral("the server ended the TLS handshake without saying why");
    return start + QStringLiteral("the TLS library says \"") + library + QLatin1Char('"');
}

bool ClientSocket::signerNotTrusted(QSslError::SslError error) {
    switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return true;
    default:
        return false;
    }
}

bool ClientSocket::acceptCertificate(const QList<QSslError>& errors) {
    if (m_pinned.isEmpty()) {
        m_certificateProblem = certificateProblem(errors, m_unnamedProblems);
        m_trouble = troubleOf(errors);
        return false;
    }
    if (m_presented != m_pinned) {
        m_certificateProblem = pinMismatch();
        m_trouble = CertificateTrouble::Changed;
        // Out of its dates, the new certificate could not be trusted either: that is what the
        // user can act on.
        QList<QSslError> dates;
        for (const QSslError& error : errors) {
            if (error.error() == QSslError::CertificateExpired ||
                error.error() == QSslError::CertificateNotYetValid)
                dates << error;
        }
        if (!dates.isEmpty()) {
            m_certificateProblem =
                certificateProblem(dates, {}) + QStringLiteral("; ") + pinMismatch();
            m_trouble = CertificateTrouble::OutOfDate;
        }
        return false;
    }
    // The user vouched for this very certificate: who signed it, and the name it holds, no
    // longer matter. Its dates and a revocation still do.
    QList<QSslError> remaining;
    for (const QSslError& error : errors) {
        if (error.error() != QSslError::HostNameMismatch && !signerNotTrusted(error.error()))
            remaining << error;
    }
    if (remaining.isEmpty())
        return true;
    m_certificateProblem = certificateProblem(remaining, m_unnamedProblems);
    m_trouble = troubleOf(remaining);
    return false;
}

Socket::CertificateTrouble ClientSocket::troubleOf(const QList<QSslError>& errors) {
    bool unvouched = false;
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            return CertificateTrouble::OutOfDate;
        case QSslError::HostNameMismatch:
            unvouched = true;
            break;
        default:
            if (!signerNotTrusted(error.error()))
                return CertificateTrouble::Other;
            unvouched = true;
            break;
        }
    }
    return unvouched ? CertificateTrouble::Unvouched : CertificateTrouble::None;
}

QString ClientSocket::pinMismatch() const {
    return QStringLiteral("the server's certificate is not the one trusted for it (trusted: "
                          "SHA-256 %1; presented: SHA-256 %2)")
        .arg(sha256Fingerprint(m_pinned), sha256Fingerprint(m_presented));
}

QString ClientSocket::certificateProblem(const QList<QSslError>& errors,
                                         const QStringList& unnamed) {
    QStringList words;
    for (const QSslError& error : errors) {
        QString text;
        switch (signerNotTrusted(error.error()) ? QSslError::CertificateUntrusted : error.error()) {
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
            text = QStringLiteral(
                "the certificate is not signed by an authority this computer trusts");
            break;
        case QSslError::HostNameMismatch:
            text = QStringLiteral("the certificate is for another server name");
            break;
        case QSslError::CertificateExpired:
            text = QStringLiteral("the certificate has expired");
            break;
        case QSslError::CertificateNotYetValid:
            text = QStringLiteral("the certificate is not valid yet");
            break;
        case QSslError::CertificateRevoked:
            text = QStringLiteral("the certificate has been revoked");
            break;
        case QSslError::UnspecifiedError:
            // Said below, each in its own words.
            if (!unnamed.isEmpty())
                continue;
            text = QStringLiteral("the certificate was refused for a reason the TLS library "
                                  "does not name");
            break;
        default:
            text = QStringLiteral("the certificate was refused (") + error.errorString() +
                   QLatin1Char(')');
            break;
        }
        if (!words.contains(text))
            words << text;
    }
    for (const QString& text : unnamed) {
        if (!words.contains(text))
            words << text;
    }
    return words.join(QStringLiteral("; "));
}

ClientSocket::Failure ClientSocket::failureOf(int error) {
    switch (error) {
    case ECONNREFUSED:
        return Failure::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return Failure::Unreachable;
    case ETIMEDOUT:
        return Failure::TimedOut;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return Failure::Reset;
    default:
        return Failure::Network;
    }
}

QString ClientSocket::describe(int error) {
    // glibc's own English texts: strerror() follows the locale the program set.
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(error);
}

void ClientSocket::reportStreamFailure(int error) {
    reportFailure(failureOf(error), describe(error));
}

void ClientSocket::reportConnected() {
    m_state = State::Connected;
    Q_EMIT connected();
}

void ClientSocket::onReadyRead() {
    if (m_state == State::Connected)
        Q_EMIT dataArrived();
}

void ClientSocket::reportClosedByPeer() {
    post([this] {
        if (m_state == State::Closed)
            return;
        m_state = State::Closed;
        Q_EMIT closedByPeer();
    });
}

void ClientSocket::reportFailure(Failure kind, const QString& description) {
    post([this, kind, description] {
        if (m_state == State::Closed)
            return;
        m_state = State::Closed;
        Q_EMIT failed(kind, description);
    });
}

void ClientSocket::post(std::function<void()> deliver) {
    const quint64 connection = m_connection;
    QMetaObject::invokeMethod(
        this,
        [this, connection, deliver = std::move(deliver)] {
            if (connection == m_connection)
                deliver();
        },
        Qt::QueuedConnection);
}

void ClientSocket::send(const QByteArray& bytes) {
    if (m_state != State::Connected)
        return;
    if (m_plain) {
        m_plain->write(bytes);
    } else if (m_tls) {
        m_tls->write(bytes);
    }
}

QByteArray ClientSocket::readAll() {
    if (m_plain)
        return m_plain->readAll();
    return m_tls ? m_tls->readAll() : QByteArray();
}

qint64 ClientSocket::bytesAvailable() const {
    if (m_plain)
        return m_plain->bytesAvailable();
    return m_tls ? m_tls->bytesAvailable() : 0;
}

void ClientSocket::close() {
    ++m_connection;
    m_state = State::Closed;
    m_lookingUp = false;
    m_upgrading = false;
    // Nothing the connection says from here on is an event of the program's. Its own signal may
    // still be on the stack (the conversation closes from inside a data event), so the object is
    // deleted later, from the event loop.
    if (m_plain) {
        TcpStream* retired = m_plain.release();
        retired->disconnect(this);
        retired->abort();
        retired->deleteLater();
    }
    if (m_tls) {
        TlsStream* retired = m_tls.release();
        retired->disconnect(this);
        retired->abort();
        retired->deleteLater();
    }
}

Socket::State ClientSocket::state() const {
    return m_state;
}

QString ClientSocket::peerAddress() const {
    if (m_plain)
        return m_plain->peerAddress().toString();
    return m_tls ? m_tls->peerAddress().toString() : QString();
}

} // namespace mervantic
