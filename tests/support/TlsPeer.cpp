/*
 * Builds test certificates and runs a TLS server by driving the openssl command.
 * CertificateWorkshop makes, in its temporary directory, a self-signed authority and a certificate
 * under it that may not sign, then issues leaf certificates on demand with make(). Every openssl
 * run uses that directory as its working directory, so the bare file names in the arguments
 * (ca.pem, nonsigner.key) resolve there. make() relies on the constructor having succeeded
 * (ready()). TlsPeer starts openssl s_server with a Made chain, learns its port from the ACCEPT
 * line it prints, and keeps later standard output as what the client sent.
 */
#include "TlsPeer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace mervantic::test {

namespace {

// Does nothing when the file cannot be opened, so the openssl step that reads it is where the
// failure shows.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Gives an empty array on failure, which make() turns into nullopt because no certificate parses
// from it.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

CertificateWorkshop::CertificateWorkshop() {
    // Without the executable nothing can be made: m_ready stays false and why() says so.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        m_why = QStringLiteral("openssl is not installed");
        return;
    }
    // -nodes leaves ca.key unencrypted, so later signing runs need no passphrase.
    m_ready = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Mervantic Workshop Authority"), QStringLiteral("-addext"),
                   QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // A certificate under the authority, allowed to be a CA but not to sign certificates.
    writeFile(m_dir.filePath(QStringLiteral("nonsigner.ext")),
              "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature\n");
    // Chained with && so a failed step skips the rest. The serial 1000 stays apart from the
    // leaves' serials, which start at 2 (m_serial 1, incremented before use).
    m_ready =
        m_ready &&
        run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("nonsigner.key"),
             QStringLiteral("-out"), QStringLiteral("nonsigner.csr"), QStringLiteral("-subj"),
             QStringLiteral("/CN=Mervantic Workshop Non-Signer")}) &&
        run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("nonsigner.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
             QStringLiteral("1000"), QStringLiteral("-out"), QStringLiteral("nonsigner.pem"),
             QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
             QStringLiteral("nonsigner.ext")});
    if (!m_ready) {
        m_why = QStringLiteral("openssl could not make the workshop's authority");
        return;
    }
    // Loaded only after success, so authority() is empty whenever ready() is false.
    m_authority = QSslCertificate::fromPath(authorityFile());
}

QString CertificateWorkshop::authorityFile() const {
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

// The name is the stem of every file, so a second make() with the same name overwrites the first
// one's files.
std::optional<CertificateWorkshop::Made> CertificateWorkshop::make(const QString& name,
                                                                   const Order& order) {
    const QString key = name + QStringLiteral(".key");
    const QString request = name + QStringLiteral(".csr");
    const QString certificate = name + QStringLiteral(".pem");
    const QString extensions = name + QStringLiteral(".ext");
    QByteArray ext = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n";
    if (!order.alternativeNames.isEmpty())
        ext += "subjectAltName=" + order.alternativeNames.join(QLatin1Char(',')).toUtf8() + "\n";
    writeFile(m_dir.filePath(extensions), ext);
    QStringList signer;
    switch (order.signer) {
    case Signer::Authority:
        signer = {QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"),
                  QStringLiteral("ca.key")};
        break;
    case Signer::NonSigner:
        signer = {QStringLiteral("-CA"), QStringLiteral("nonsigner.pem"), QStringLiteral("-CAkey"),
                  QStringLiteral("nonsigner.key")};
        break;
    case Signer::Itself:
        // -signkey with the key the request step creates makes the certificate self-signed.
        signer = {QStringLiteral("-signkey"), key};
        break;
    }
    // keyBits 1024 gives "rsa:1024"; digest "sha1" becomes the option "-sha1". The first call
    // signs with serial 2.
    const bool made =
        run({QStringLiteral("req"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:") + QString::number(order.keyBits), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), request,
             QStringLiteral("-subj"), QStringLiteral("/CN=") + order.commonName}) &&
        run(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        request, QStringLiteral("-") + order.digest, QStringLiteral("-set_serial"),
                        QString::number(++m_serial)} +
            signer +
            QStringList{QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                        QStringLiteral("30"), QStringLiteral("-extfile"), extensions});
    if (!made)
        return std::nullopt;
    QByteArray chain = readFile(m_dir.filePath(certificate));
    // At this point the file holds only the new certificate, so first() is the leaf whose DER is
    // returned.
    const QList<QSslCertificate> leaf = QSslCertificate::fromData(chain);
    if (leaf.isEmpty())
        return std::nullopt;
    // A server sends its intermediate with its own certificate.
    if (order.signer == Signer::NonSigner)
        chain += readFile(m_dir.filePath(QStringLiteral("nonsigner.pem")));
    const QString chainFile = m_dir.filePath(name + QStringLiteral(".chain.pem"));
    writeFile(chainFile, chain);
    return Made{chainFile, m_dir.filePath(key), leaf.first().toDer()};
}

// Waits at most 60 seconds; a time-out, a crash or a non-zero exit code all give false. Merged
// output is never read.
bool CertificateWorkshop::run(const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TlsPeer::TlsPeer(const CertificateWorkshop::Made& made, const QByteArray& greeting,
                 const QStringList& extra) {
    // The kernel sends s_server SIGTERM if the test process dies, so the server does not outlive
    // it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the system pick a free port; -crlf turns each LF from standard input into CR LF,
    // and -ign_eof keeps the server from quitting at end of input.
    m_process.start(QStringLiteral("openssl"),
                    QStringList{QStringLiteral("s_server"), QStringLiteral("-accept"),
                                QStringLiteral("127.0.0.1:0"), QStringLiteral("-cert"),
                                made.chainFile, QStringLiteral("-key"), made.keyFile,
                                QStringLiteral("-crlf"), QStringLiteral("-ign_eof")} +
                        extra);
    if (!m_process.waitForStarted(10000)) {
        m_why = QStringLiteral("openssl s_server did not start");
        return;
    }
    // Read by the server once a client has finished its handshake.
    m_process.write(greeting);
    static const QRegularExpression accepting(QStringLiteral("ACCEPT [0-9.]+:([0-9]+)"));
    const QDeadlineTimer deadline(20000);
    // Polls in 200 ms slices for up to 20 seconds, stopping early if s_server exits.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        m_output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch found = accepting.match(QString::fromLatin1(m_output));
        if (found.hasMatch()) {
            m_port = found.captured(1).toInt();
            // Drops everything through the end of the ACCEPT line so received() starts after it;
            // with no newline yet, indexOf gives -1 and the whole buffer is kept.
            m_output = m_output.mid(m_output.indexOf('\n', found.capturedEnd()) + 1);
            return;
        }
    }
    // m_port stays 0 here, so ready() is false; the reason carries both output streams.
    m_why = QStringLiteral("openssl s_server did not listen: ") +
            QString::fromLocal8Bit(m_output + m_process.readAllStandardError());
}

TlsPeer::~TlsPeer() {
    // Waits after killing so the process is reaped before QProcess is destroyed.
    m_process.kill();
    m_process.waitForFinished(5000);
}

// Waits up to 100 ms for more output and returns everything gathered since the ACCEPT line,
// including any other text s_server printed.
QByteArray TlsPeer::received() {
    m_process.waitForReadyRead(100);
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

} // namespace mervantic::test
