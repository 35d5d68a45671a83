#pragma once

#include "store/AccountId.h"
#include "store/ConnectionFields.h"
#include "store/DataFile.h"
#include "store/QuietHours.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mervantic {

// How a conversation with an account's server is protected.
enum class Security {
    // TLS from the first byte (POP3S).
    Tls,
    // A plain connection upgraded with STLS before anything is sent; no log-on without it.
    StartTls,
    // STLS when the server offers it; plain when it never did.
    StartTlsWhenOffered,
    // Plain all the way: the password crosses the network as it is.
    None,
};

// Every choice, safest first, as the security boxes list them.
inline constexpr std::array<Security, 4> kSecurities{Security::Tls, Security::StartTls,
                                                     Security::StartTlsWhenOffered, Security::None};

// The words the account page and the file use for each choice.
QString securityText(Security security);
std::optional<Security> securityFromText(const QString& text);
// What an account has until the user chooses: TLS on 995 (POP3S) and 993 (IMAPS), STARTTLS
// (required) elsewhere, so that nobody who strips STARTTLS on the way receives the password.
Security defaultSecurity(const QString& port);

// The protocol an account's server is read with. POP3 unless the account says otherwise, so
// that every account of the account file stays as it was.
enum class Protocol { Pop3, Imap };

// The words the file and the account page use for each ("POP3", "IMAP").
QString protocolText(Protocol protocol);

// How an account proves who it is to its server.
struct SignIn {
    enum class Kind {
        // The account file's password: USER and PASS, APOP, or SASL PLAIN.
        Password,
        // An OAuth2 access token from the account's provider (XOAUTH2 or OAUTHBEARER).
        OAuth2,
    };
    Kind kind = Kind::Password;
    // "Microsoft", "Google", or another provider's issuer URL.
    QString provider;
    // The application the user (or the organisation) registered with the provider.
    QString clientId;
    // A desktop application's client secret, which the provider gives but does not keep secret.
    QString clientSecret;
    // Scopes asked for beside the provider's usual ones (another provider's own mail scope),
    // separated by blanks.
    QString extraScope;

    bool oauth2() const { return kind == Kind::OAuth2; }
    bool operator==(const SignIn&) const = default;
};

// Where an account's mail is read once the program has announced it: as the program decides
// (the provider's web mail for a known provider, else the desktop's mail client), the desktop's
// mail client, a web page, or a command of the user's.
struct ReadMailIn {
    enum class Kind { Default, MailClient, WebPage, Command };
    Kind kind = Kind::Default;
    // The web page's address, or the command line.
    QString target;
    bool operator==(const ReadMailIn&) const = default;
};

// Per-account connection settings, beside the account file whose layout stays as it is: the
// security chosen, and whether the server was ever seen over STARTTLS (so that a conversation
// stripped of it later is refused). Entries of accounts this run does not list, and fields it
// does not know, are kept as they were read.
class ConnectionSettings {
public:
    Security security(const AccountId& account) const;
    // Whether the user ever chose the account's security (else it is its port's default).
    bool securityChosen(const AccountId& account) const;
    // A changed choice forgets that STARTTLS was seen: the user decided anew.
    void setSecurity(const AccountId& account, Security security);
    // The same, kept as the user's choice even where it is the port's default: a new account's
    // security was chosen as it was added, and it was never checked without it.
    void chooseSecurity(const AccountId& account, Security security);
    bool startTlsSeen(const AccountId& account) const;
    Protocol protocol(const AccountId& account) const;
    void setProtocol(const AccountId& account, Protocol protocol);
    // The UIDVALIDITY of the account's IMAP inbox at the last check: another one says that the
    // server numbered its messages anew. Empty when none was seen.
    QString uidValidity(const AccountId& account) const {
        return text(account, AccountField::UidValidity);
    }
    void setUidValidity(const AccountId& account, const QString& value) {
        setText(account, AccountField::UidValidity, value);
    }
    SignIn signIn(const AccountId& account) const;
    void setSignIn(const AccountId& account, const SignIn& signIn);
    // The account is left out of the timed re-checks, checked only when the user asks.
    bool handChecksOnly(const AccountId& account) const;
    void setHandChecksOnly(const AccountId& account, bool only);
    // The account's server gives ids that do not stay with their messages: every check reads
    // every message, and the ids are not used.
    bool readEveryMessage(const AccountId& account) const;
    void setReadEveryMessage(const AccountId& account, bool every);
    // Why the last check could not read the account to its end, as its row said, and the name of
    // the row's remedy: the row comes back at the next start. Empty words: it was read.
    struct LastFailure {
        QString words;
        QString remedy;
        bool operator==(const LastFailure&) const = default;
    };
    LastFailure lastFailure(const AccountId& account) const;
    void setLastFailure(const AccountId& account, const LastFailure& failure);
    // The account's own new-mail sound (a file); empty: the program's.
    QString newMailSound(const AccountId& account) const;
    void setNewMailSound(const AccountId& account, const QString& soundFile);
    ReadMailIn readMailIn(const AccountId& account) const;
    void setReadMailIn(const AccountId& account, const ReadMailIn& where);
    // The account's password is in the desktop keyring; the account file holds a stand-in.
    bool passwordInKeyring(const AccountId& account) const;
    void setPasswordInKeyring(const AccountId& account, bool inKeyring);
    // "Keep Passwords In The Desktop Keyring": new and changed passwords go there too.
    bool keepPasswordsInKeyring() const;
    void setKeepPasswordsInKeyring(bool keep);
    // "Sound When Do Not Disturb Ends": new mail found while the desktop was quiet is heard
    // once it no longer is.
    bool soundAfterQuiet() const;
    void setSoundAfterQuiet(bool on);
    // The user's own quiet hours of every day; off (no fields) by default.
    QuietHours quietHours() const;
    void setQuietHours(const QuietHours& hours);
    // The name under which the account's secrets are kept outside this file (in the desktop
    // keyring): made once, so that they follow the account through a change in place.
    QString secretName(const AccountId& account);
    // The same, empty when none was ever made.
    QString existingSecretName(const AccountId& account) const;
    void markStartTlsSeen(const AccountId& account);
    // The certificate (DER) the user trusted for a server and port, which is then taken instead
    // of the authorities' word; empty when there is none. Pinning replaces the one before;
    // pinning nothing forgets it.
    QByteArray pinnedCertificate(const QString& server, const QString& port) const;
    void pinCertificate(const QString& server, const QString& port, const QByteArray& der);

    // An account's yes/no field (off is no field at all) and its text field (empty is none),
    // and a yes/no field of the whole file: what an option of the field tables is read and
    // written with.
    bool flag(const AccountId& account, AccountField field) const;
    void setFlag(const AccountId& account, AccountField field, bool on);
    QString text(const AccountId& account, AccountField field) const;
    void setText(const AccountId& account, AccountField field, const QString& value);
    bool flag(FileField field) const;
    void setFlag(FileField field, bool on);

    // The accounts the settings hold entries for, in the file's order.
    std::vector<AccountId> accountsHeld() const;

    // The account was changed in place: its settings follow it.
    void moveAccount(const AccountId& from, const AccountId& to);
    void removeAccount(const AccountId& account);

    // Told after every change, so that it can be saved.
    void setChanged(std::function<void()> handler) { m_changed = std::move(handler); }
    // Takes the entries of `other` (a file just read), keeping this one's change handler.
    void adopt(ConnectionSettings other) {
        m_entries = std::move(other.m_entries);
        m_pins = std::move(other.m_pins);
        m_rest = std::move(other.m_rest);
    }

    // Why the settings of every account are not known this run (their file could not be read,
    // or was damaged); empty when they are. Security then fails closed: no account is checked.
    const QString& unknownBecause() const { return m_unknown; }
    void setUnknown(const QString& why) { m_unknown = why; }

    // The file's bytes (JSON); nothing, with why, when they are not a file of this kind or are
    // damaged (a key held twice, a value of the wrong kind).
    static std::optional<ConnectionSettings> fromBytes(const QByteArray& bytes,
                                                       QString* damage = nullptr);
    QByteArray toBytes() const;

private:
    QJsonObject* find(const AccountId& account);
    const QJsonObject* find(const AccountId& account) const;
    QJsonObject& entry(const AccountId& account);
    void changed() const;

    std::vector<QJsonObject> m_entries;
    std::vector<QJsonObject> m_pins;
    // The file's other top-level fields.
    QJsonObject m_rest;
    std::function<void()> m_changed;
    QString m_unknown;
};

// The file that keeps them (mervconn.json beside the account file): private to the user and
// replaced whole, like the other data files.
class ConnectionSettingsFile : public DataFile {
public:
    explicit ConnectionSettingsFile(QString path)
        : DataFile(std::move(path)) {}

    // An unreadable or damaged file (or one of another kind) leaves the settings empty, with
    // why, and is left as it is by this run: the accounts' security is then unknown, which the
    // user must mend, and writing settings over it would lose the trusted certificates it holds.
    FileLoad load(ConnectionSettings& settings);
    FileSave save(const ConnectionSettings& settings) const;

    static constexpr qint64 kLargestFile = 4 * 1024 * 1024;
};

} // namespace mervantic
