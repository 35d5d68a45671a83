#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace mervantic::test {

// Certificates made to order with the openssl command, under a test authority of their own:
// chosen names, a key as small or a digest as weak as an old server's, a signer that may not
// sign, or none at all.
class CertificateWorkshop {
public:
    // Who signs a certificate.
    enum class Signer {
        // The workshop's authority, which the tests trust.
        Authority,
        // A certificate under the authority that is no authority itself (no keyCertSign).
        NonSigner,
        // The certificate itself.
        Itself,
    };
    struct Order {
        // The subject's common name.
        QString commonName = QStringLiteral("localhost");
        // subjectAltName entries as openssl writes them: "DNS:pop.example.org", "IP:127.0.0.1".
        QStringList alternativeNames = {QStringLiteral("DNS:localhost")};
        int keyBits = 2048;
        QString digest = QStringLiteral("sha256");
        Signer signer = Signer::Authority;
    };
    struct Made {
        // The chain the server presents (PEM, leaf first) and its key.
        QString chainFile;
        QString keyFile;
        QByteArray der;
    };

    CertificateWorkshop();
    bool ready() const { return m_ready; }
    QString why() const { return m_why; }
    QList<QSslCertificate> authority() const { return m_authority; }
    QString authorityFile() const;
    std::optional<Made> make(const QString& name, const Order& order);

private:
    bool run(const QStringList& arguments);

    QTemporaryDir m_dir;
    bool m_ready = false;
    QString m_why;
    QList<QSslCertificate> m_authority;
    int m_serial = 1;
};

// A TLS server on a free loopback port (openssl s_server), presenting a chosen chain: it greets
// a client that finishes the handshake with `greeting` and records what the client sends.
// `extra` gives s_server more options (an old protocol, a lower security level).
class TlsPeer {
public:
    TlsPeer(const CertificateWorkshop::Made& made, const QByteArray& greeting = "+OK ready\n",
            const QStringList& extra = {});
    ~TlsPeer();
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;
    bool ready() const { return m_port > 0; }
    QString why() const { return m_why; }
    int port() const { return m_port; }
    // What the client sent after the handshake, as far as it arrived.
    QByteArray received();

private:
    QProcess m_process;
    int m_port = 0;
    QString m_why;
    QByteArray m_output;
};

} // namespace mervantic::test
