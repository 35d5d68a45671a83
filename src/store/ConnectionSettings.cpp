/*
 * Holds the connection settings as JSON objects: one per account, found by its user name, server
 * and port; the file-wide options beside them; and the trusted certificates by server and port.
 * fromBytes accepts a document only when the parse, a repeated-key check, the shape of both lists
 * and the kind of each known field all pass, and keeps unknown fields for toBytes to write back.
 * Each setter compares with what is stored and returns when equal; otherwise it writes, creating
 * the entry on demand, and calls the change callback. A default value is stored as an absent
 * field. ConnectionSettingsFile never writes a file it could not read or understand.
 */
#include "store/ConnectionSettings.h"

#include "store/ConnectionFields.h"
#include "store/DataFile.h"
#include "store/FileReplacement.h"
#include "store/JsonDamage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <array>

namespace mervantic {

namespace {

// Both securityText and securityFromText walk this one table, so each choice has exactly one word
// in the file, and a new choice is one more row.
struct SecurityName {
    Security security;
    const char* text;
};
constexpr std::array kSecurityNames{
    SecurityName{Security::Tls, "TLS"},
    SecurityName{Security::StartTls, "STARTTLS"},
    SecurityName{Security::StartTlsWhenOffered, "STARTTLS when offered"},
    SecurityName{Security::None, "None"},
};

// The two lists are taken out of the top-level object on reading and put back on writing, so the
// remaining object holds only file-wide fields and any a later version added.
const QString kAccounts = QStringLiteral("accounts");
const QString kPins = QStringLiteral("pins");
// The field keys come from the field tables, so the spelling the type checks use and the spelling
// read and written here cannot drift apart.
const QString kUsername = keyOf(AccountField::Username);
const QString kServer = keyOf(AccountField::Server);
const QString kPort = keyOf(AccountField::Port);
const QString kSecurity = keyOf(AccountField::Security);
const QString kStartTlsSeen = keyOf(AccountField::StartTlsSeen);
const QString kSignIn = keyOf(AccountField::SignIn);
// The one value of "signIn" that means OAuth2; "Password" or any other text reads as a password
// sign-in.
const QString kOAuth2 = QStringLiteral("OAuth2");
const QString kSecretName = keyOf(AccountField::SecretName);
const QString kReadMailIn = keyOf(AccountField::ReadMailIn);
const QString kReadMailTarget = keyOf(AccountField::ReadMailTarget);
const QString kCertificate = keyOf(PinField::Certificate);

// The words of the file for each place mail is read; the default is no word at all.
const std::array<std::pair<ReadMailIn::Kind, const char*>, 3> kReaderNames{{
    {ReadMailIn::Kind::MailClient, "mailClient"},
    {ReadMailIn::Kind::WebPage, "webPage"},
    {ReadMailIn::Kind::Command, "command"},
}};

// Server and port are compared as exact texts, so a pin saved for port "993" does not match "
// 993".
bool names(const QJsonObject& pin, const QString& server, const QString& port) {
    return pin.value(kServer).toString() == server && pin.value(kPort).toString() == port;
}

// A text field of an entry; an empty text is no field at all.
void keepText(QJsonObject& settings, const QString& key, const QString& value) {
    // Clearing the new-mail sound, for example, removes its key instead of storing "", which keeps
    // an entry down to the fields that differ from the default.
    if (value.isEmpty())
        settings.remove(key);
    else
        settings.insert(key, value);
}

// The first field the program reads whose value is not of the kind its table gives ("security"
// a number, "startTlsSeen" a text): a value ignored would weaken the account's security
// silently. A security this version does not know is a later version's, taken as the safest.
template <typename Field, std::size_t count>
QString wronglyTyped(const QJsonObject& object, const FieldRow<Field> (&table)[count]) {
    // Only the table's fields are checked, in table order, so the name reported is the first wrong
    // one in that order, not in the file; absent fields and keys the table does not list pass.
    for (const FieldRow<Field>& row : table) {
        const QJsonValue value = object.value(row.name());
        if (value.isUndefined())
            continue;
        // Example: "port": 995 written as a JSON number fails the Text kind and returns "port";
        // "startTlsSeen": "yes" fails the Flag kind.
        if ((row.kind == FieldKind::Text && !value.isString()) ||
            (row.kind == FieldKind::Flag && !value.isBool()))
            return row.name();
    }
    return {};
}

// File-wide fields are checked first, then each account entry in order, then each pin, and the
// first wrong name found is the one reported.
QString wronglyTyped(const QJsonObject& rest, const std::vector<QJsonObject>& accounts,
                     const std::vector<QJsonObject>& pins) {
    if (QString wrong = wronglyTyped(rest, kFileFields); !wrong.isEmpty())
        return wrong;
    for (const QJsonObject& entry : accounts) {
        if (QString wrong = wronglyTyped(entry, kAccountFields); !wrong.isEmpty())
            return wrong;
    }
    for (const QJsonObject& pin : pins) {
        if (QString wrong = wronglyTyped(pin, kPinFields); !wrong.isEmpty())
            return wrong;
    }
    return {};
}

// The file's entries, or nothing when `value` is not a list of objects.
std::optional<std::vector<QJsonObject>> objects(const QJsonValue& value) {
    // A missing list reads as an empty one, so a file with no "pins" is sound; "accounts": {} or
    // "accounts": [1] gives nothing, and the file is taken as damaged.
    std::vector<QJsonObject> list;
    if (value.isUndefined())
        return list;
    if (!value.isArray())
        return std::nullopt;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        list.push_back(item.toObject());
    }
    return list;
}

// All three parts must match exactly; an entry without a user name reads it as "", which then
// matches only an account whose user name is empty.
bool holds(const QJsonObject& entry, const AccountId& account) {
    return entry.value(kUsername).toString() == account.username &&
           entry.value(kServer).toString() == account.server &&
           entry.value(kPort).toString() == account.port;
}

} // namespace

// Gives "" for a value the table does not list.
QString securityText(Security security) {
    for (const SecurityName& name : kSecurityNames) {
        if (name.security == security)
            return QString::fromLatin1(name.text);
    }
    return {};
}

// The match is exact and case-sensitive: "tls" or "TLS " gives nothing, which the caller then
// treats as the safest choice.
std::optional<Security> securityFromText(const QString& text) {
    for (const SecurityName& name : kSecurityNames) {
        if (text == QLatin1String(name.text))
            return name.security;
    }
    return std::nullopt;
}

// After trimming, "995" and "993" give TLS; every other text, "110", "143" and "" among them,
// gives STARTTLS.
Security defaultSecurity(const QString& port) {
    const QString number = port.trimmed();
    return number == QLatin1String("995") || number == QLatin1String("993") ? Security::Tls
                                                                            : Security::StartTls;
}

// Every value other than Imap is written as "POP3".
QString protocolText(Protocol protocol) {
    return protocol == Protocol::Imap ? QStringLiteral("IMAP") : QStringLiteral("POP3");
}

// Only the exact text "IMAP" reads as IMAP, so "imap", "" or a missing field all read as POP3.
Protocol ConnectionSettings::protocol(const AccountId& account) const {
    // A protocol this program does not know (a later version's) is read as POP3, the protocol
    // every account had before.
    return text(account, AccountField::Protocol) == protocolText(Protocol::Imap) ? Protocol::Imap
                                                                                 : Protocol::Pop3;
}

void ConnectionSettings::setProtocol(const AccountId& account, Protocol protocol) {
    // POP3 is no field at all: the entries of POP3 accounts stay as they were.
    setText(account, AccountField::Protocol,
            protocol == Protocol::Imap ? protocolText(protocol) : QString());
}

// A linear search that returns the first matching entry, so an entry repeated for the same account
// behind it is never read or changed. A pointer from here stays valid only until m_entries next
// grows or shrinks.
QJsonObject* ConnectionSettings::find(const AccountId& account) {
    for (QJsonObject& entry : m_entries) {
        if (holds(entry, account))
            return &entry;
    }
    return nullptr;
}

// Reuses the non-const search through const_cast; that search only reads the entries, so no const
// object is changed.
const QJsonObject* ConnectionSettings::find(const AccountId& account) const {
    return const_cast<ConnectionSettings*>(this)->find(account);
}

// One identity per stored entry, in file order, built from the entry's own three fields.
std::vector<AccountId> ConnectionSettings::accountsHeld() const {
    std::vector<AccountId> held;
    held.reserve(m_entries.size());
    for (const QJsonObject& entry : m_entries)
        held.push_back({entry.value(kUsername).toString(), entry.value(kServer).toString(),
                        entry.value(kPort).toString()});
    return held;
}

// A new entry holds only the three identity fields and goes at the end of the list; the reference
// returned is valid until m_entries next changes size.
QJsonObject& ConnectionSettings::entry(const AccountId& account) {
    if (QJsonObject* found = find(account))
        return *found;
    QJsonObject fresh;
    fresh.insert(kUsername, account.username);
    fresh.insert(kServer, account.server);
    fresh.insert(kPort, account.port);
    m_entries.push_back(fresh);
    return m_entries.back();
}

// The callback is optional; with none set, changes are kept in memory and nothing is told.
void ConnectionSettings::changed() const {
    if (m_changed)
        m_changed();
}

// With no entry, or an entry without a stored choice, the security follows the port, so changing
// the port from 993 to 110 moves an unchosen account from TLS to STARTTLS.
Security ConnectionSettings::security(const AccountId& account) const {
    if (const QJsonObject* found = find(account)) {
        // A choice this program does not know (a later version's) is taken as the safest.
        if (found->contains(kSecurity))
            return securityFromText(found->value(kSecurity).toString()).value_or(Security::Tls);
    }
    return defaultSecurity(account.port);
}

// True only when a choice is stored, even one equal to the port's default.
bool ConnectionSettings::securityChosen(const AccountId& account) const {
    const QJsonObject* found = find(account);
    return found != nullptr && found->contains(kSecurity);
}

// Stores nothing for an account without an entry when the value equals its port's default, so that
// default keeps following the port. An entry that exists but has no stored choice still gets the
// value written, even the default.
void ConnectionSettings::setSecurity(const AccountId& account, Security security) {
    QJsonObject* found = find(account);
    if (found == nullptr && security == defaultSecurity(account.port))
        return;
    if (found != nullptr && found->contains(kSecurity) && this->security(account) == security)
        return;
    QJsonObject& settings = entry(account);
    settings.insert(kSecurity, securityText(security));
    // Whatever STARTTLS was seen to do under the earlier choice is forgotten whenever a new choice
    // is written.
    settings.remove(kStartTlsSeen);
    changed();
}

// Unlike setSecurity, this writes even a choice equal to the port's default, so securityChosen
// turns true and the choice no longer follows the port.
void ConnectionSettings::chooseSecurity(const AccountId& account, Security security) {
    if (securityChosen(account) && this->security(account) == security)
        return;
    QJsonObject& settings = entry(account);
    settings.insert(kSecurity, securityText(security));
    settings.remove(kStartTlsSeen);
    changed();
}

// False when there is no entry, when the field is absent, or when it holds anything but true.
bool ConnectionSettings::flag(const AccountId& account, AccountField field) const {
    const QJsonObject* found = find(account);
    return found != nullptr && found->value(keyOf(field)).toBool();
}

// Because of the comparison, turning off a flag for an account with no entry creates no entry and
// reports no change.
void ConnectionSettings::setFlag(const AccountId& account, AccountField field, bool on) {
    if (flag(account, field) == on)
        return;
    // Off is no field at all, so that an account's entry holds only what sets it apart.
    if (on)
        entry(account).insert(keyOf(field), true);
    else
        entry(account).remove(keyOf(field));
    changed();
}

// "" when there is no entry or no such field.
QString ConnectionSettings::text(const AccountId& account, AccountField field) const {
    const QJsonObject* found = find(account);
    return found == nullptr ? QString() : found->value(keyOf(field)).toString();
}

// Setting "" for an account with no entry compares equal to what text returns and stops here, so
// no empty entry is created.
void ConnectionSettings::setText(const AccountId& account, AccountField field,
                                 const QString& value) {
    if (text(account, field) == value)
        return;
    keepText(entry(account), keyOf(field), value);
    changed();
}

// File-wide flags live in the object beside the lists, with the same rule that off is an absent
// key.
bool ConnectionSettings::flag(FileField field) const {
    return m_rest.value(keyOf(field)).toBool();
}

void ConnectionSettings::setFlag(FileField field, bool on) {
    if (flag(field) == on)
        return;
    if (on)
        m_rest.insert(keyOf(field), true);
    else
        m_rest.remove(keyOf(field));
    changed();
}

bool ConnectionSettings::startTlsSeen(const AccountId& account) const {
    return flag(account, AccountField::StartTlsSeen);
}

// Only ever sets the flag; setSecurity, chooseSecurity and moving an account to another server or
// port clear it.
void ConnectionSettings::markStartTlsSeen(const AccountId& account) {
    setFlag(account, AccountField::StartTlsSeen, true);
}

// No entry gives the default sign-in; the OAuth texts are read whatever the kind, so they survive
// a switch back to a password.
SignIn ConnectionSettings::signIn(const AccountId& account) const {
    SignIn signIn;
    const QJsonObject* found = find(account);
    if (found == nullptr)
        return signIn;
    // A sign-in this program does not know (a later version's) is taken as a password: the
    // conversation then says what the server wants.
    if (found->value(kSignIn).toString() == kOAuth2)
        signIn.kind = SignIn::Kind::OAuth2;
    signIn.provider = found->value(keyOf(AccountField::OAuthProvider)).toString();
    signIn.clientId = found->value(keyOf(AccountField::OAuthClientId)).toString();
    signIn.clientSecret = found->value(keyOf(AccountField::OAuthClientSecret)).toString();
    signIn.extraScope = found->value(keyOf(AccountField::OAuthExtraScope)).toString();
    return signIn;
}

// Once anything differs, "signIn" is always written, as "OAuth2" or "Password", and each empty
// OAuth text is removed.
void ConnectionSettings::setSignIn(const AccountId& account, const SignIn& signIn) {
    if (this->signIn(account) == signIn)
        return;
    QJsonObject& settings = entry(account);
    settings.insert(kSignIn, signIn.oauth2() ? kOAuth2 : QStringLiteral("Password"));
    keepText(settings, keyOf(AccountField::OAuthProvider), signIn.provider);
    keepText(settings, keyOf(AccountField::OAuthClientId), signIn.clientId);
    keepText(settings, keyOf(AccountField::OAuthClientSecret), signIn.clientSecret);
    keepText(settings, keyOf(AccountField::OAuthExtraScope), signIn.extraScope);
    changed();
}

bool ConnectionSettings::handChecksOnly(const AccountId& account) const {
    return flag(account, AccountField::HandChecksOnly);
}

void ConnectionSettings::setHandChecksOnly(const AccountId& account, bool only) {
    setFlag(account, AccountField::HandChecksOnly, only);
}

bool ConnectionSettings::readEveryMessage(const AccountId& account) const {
    return flag(account, AccountField::ReadEveryMessage);
}

void ConnectionSettings::setReadEveryMessage(const AccountId& account, bool every) {
    setFlag(account, AccountField::ReadEveryMessage, every);
}

// An empty pair when the account has no entry.
ConnectionSettings::LastFailure ConnectionSettings::lastFailure(const AccountId& account) const {
    const QJsonObject* settings = find(account);
    if (settings == nullptr)
        return {};
    return {settings->value(keyOf(AccountField::LastFailure)).toString(),
            settings->value(keyOf(AccountField::LastFailureRemedy)).toString()};
}

// A remedy is stored only with words: a failure of no words and some remedy clears both fields.
void ConnectionSettings::setLastFailure(const AccountId& account, const LastFailure& failure) {
    if (lastFailure(account) == failure)
        return;
    // An account never set up here gets no entry only to say that it was read.
    if (failure.words.isEmpty() && find(account) == nullptr)
        return;
    QJsonObject& settings = entry(account);
    keepText(settings, keyOf(AccountField::LastFailure), failure.words);
    keepText(settings, keyOf(AccountField::LastFailureRemedy),
             failure.words.isEmpty() ? QString() : failure.remedy);
    changed();
}

QString ConnectionSettings::newMailSound(const AccountId& account) const {
    return text(account, AccountField::NewMailSound);
}

void ConnectionSettings::setNewMailSound(const AccountId& account, const QString& soundFile) {
    setText(account, AccountField::NewMailSound, soundFile);
}

// The target is returned only together with a known kind; an unknown or missing kind gives the
// default and ignores any stored target.
ReadMailIn ConnectionSettings::readMailIn(const AccountId& account) const {
    const QJsonObject* settings = find(account);
    if (settings == nullptr)
        return {};
    const QString kind = settings->value(kReadMailIn).toString();
    for (const auto& [reader, name] : kReaderNames) {
        if (kind == QLatin1String(name))
            return {reader, settings->value(kReadMailTarget).toString()};
    }
    // A place a later version knows, or none: as the program decides.
    return {};
}

// Both fields are cleared before writing, so choosing the default drops its word and any old
// target, and a known kind stores its word and, when not empty, its target.
void ConnectionSettings::setReadMailIn(const AccountId& account, const ReadMailIn& where) {
    if (readMailIn(account) == where)
        return;
    QJsonObject& settings = entry(account);
    settings.remove(kReadMailIn);
    settings.remove(kReadMailTarget);
    for (const auto& [reader, name] : kReaderNames) {
        if (reader == where.kind)
            settings.insert(kReadMailIn, QLatin1String(name));
    }
    if (where.kind != ReadMailIn::Kind::Default)
        keepText(settings, kReadMailTarget, where.target);
    changed();
}

bool ConnectionSettings::passwordInKeyring(const AccountId& account) const {
    return flag(account, AccountField::PasswordInKeyring);
}

void ConnectionSettings::setPasswordInKeyring(const AccountId& account, bool inKeyring) {
    setFlag(account, AccountField::PasswordInKeyring, inKeyring);
}

bool ConnectionSettings::keepPasswordsInKeyring() const {
    return flag(FileField::KeepPasswordsInKeyring);
}

void ConnectionSettings::setKeepPasswordsInKeyring(bool keep) {
    setFlag(FileField::KeepPasswordsInKeyring, keep);
}

bool ConnectionSettings::soundAfterQuiet() const {
    return flag(FileField::SoundAfterQuiet);
}

void ConnectionSettings::setSoundAfterQuiet(bool on) {
    setFlag(FileField::SoundAfterQuiet, on);
}

QuietHours ConnectionSettings::quietHours() const {
    return {QuietHours::timeOf(m_rest.value(keyOf(FileField::QuietFrom)).toString()),
            QuietHours::timeOf(m_rest.value(keyOf(FileField::QuietUntil)).toString())};
}

void ConnectionSettings::setQuietHours(const QuietHours& hours) {
    const QuietHours kept = hours.on() ? hours : QuietHours{};
    if (kept == quietHours())
        return;
    keepText(m_rest, keyOf(FileField::QuietFrom), QuietHours::textOf(kept.from));
    keepText(m_rest, keyOf(FileField::QuietUntil), QuietHours::textOf(kept.until));
    changed();
}

// Reads the name without creating an entry or a name, unlike secretName.
QString ConnectionSettings::existingSecretName(const AccountId& account) const {
    const QJsonObject* found = find(account);
    return found == nullptr ? QString() : found->value(kSecretName).toString();
}

// The first call for an account creates its entry and a random name without braces and reports the
// change; later calls return that same stored name.
QString ConnectionSettings::secretName(const AccountId& account) {
    QJsonObject& settings = entry(account);
    QString name = settings.value(kSecretName).toString();
    if (name.isEmpty()) {
        name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.insert(kSecretName, name);
        changed();
    }
    return name;
}

// The certificate is stored as Base64 text and given back as bytes; empty when no pin matches the
// server and port.
QByteArray ConnectionSettings::pinnedCertificate(const QString& server, const QString& port) const {
    for (const QJsonObject& pin : m_pins) {
        if (names(pin, server, port))
            return QByteArray::fromBase64(pin.value(kCertificate).toString().toLatin1());
    }
    return {};
}

void ConnectionSettings::pinCertificate(const QString& server, const QString& port,
                                        const QByteArray& der) {
    // Every pin for this server and port is dropped first, so at most one pin is kept for each,
    // and an empty certificate forgets the pin; the change is reported even when no pin was there.
    std::erase_if(m_pins, [&](const QJsonObject& pin) { return names(pin, server, port); });
    if (der.isEmpty()) {
        // Forgotten: the authorities decide again.
        changed();
        return;
    }
    QJsonObject pin;
    pin.insert(kServer, server);
    pin.insert(kPort, port);
    pin.insert(kCertificate, QString::fromLatin1(der.toBase64()));
    m_pins.push_back(pin);
    changed();
}

// The source entry is copied before any entry already at the new identity is dropped, and its
// identity fields are then rewritten in place, so the account keeps its position in the list.
void ConnectionSettings::moveAccount(const AccountId& from, const AccountId& to) {
    if (from == to)
        return;
    QJsonObject* found = find(from);
    if (found == nullptr)
        return;
    QJsonObject moved = *found;
    // An entry left at the new address by an account that went before is replaced, in the one
    // change saved below.
    std::erase_if(m_entries, [&](const QJsonObject& entry) { return holds(entry, to); });
    // Erasing shifts the entries behind it, so the pointer found before may now point at another
    // entry and must be looked up again; the source itself survives, since from differs from to.
    found = find(from);
    moved.insert(kUsername, to.username);
    moved.insert(kServer, to.server);
    moved.insert(kPort, to.port);
    // What was seen of one server says nothing of another.
    if (from.server != to.server || from.port != to.port)
        moved.remove(kStartTlsSeen);
    *found = moved;
    changed();
}

// Removes every entry for the account and reports a change only when one was there.
void ConnectionSettings::removeAccount(const AccountId& account) {
    const auto before = m_entries.size();
    std::erase_if(m_entries, [&](const QJsonObject& entry) { return holds(entry, account); });
    if (m_entries.size() != before)
        changed();
}

// The checks run in order (parse, repeated key, list shapes, field kinds), and the first one to
// fail puts its words in `damage` and yields nothing.
std::optional<ConnectionSettings> ConnectionSettings::fromBytes(const QByteArray& bytes,
                                                                QString* damage) {
    const auto damaged = [damage](const QString& why) {
        if (damage != nullptr)
            *damage = why;
        return std::nullopt;
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return damaged(QStringLiteral("Is Not A Connection Settings File"));
    // A repeated key is damage of its own, since the parse would silently keep only one of its
    // values.
    if (const QString twice = duplicateJsonKey(bytes); !twice.isEmpty())
        return damaged(QStringLiteral("Is Damaged: It Holds \"%1\" Twice").arg(twice));
    ConnectionSettings settings;
    settings.m_rest = document.object();
    // take removes both lists from the top-level object, so what is left there is checked against
    // the file-wide fields only.
    std::optional<std::vector<QJsonObject>> accounts = objects(settings.m_rest.take(kAccounts));
    std::optional<std::vector<QJsonObject>> pins = objects(settings.m_rest.take(kPins));
    if (!accounts || !pins)
        return damaged(QStringLiteral("Is Not A Connection Settings File"));
    if (const QString wrong = wronglyTyped(settings.m_rest, *accounts, *pins); !wrong.isEmpty())
        return damaged(
            QStringLiteral("Is Damaged: Its \"%1\" Is Not Of The Right Kind").arg(wrong));
    settings.m_entries = std::move(*accounts);
    settings.m_pins = std::move(*pins);
    return settings;
}

// The account list is always written, even when empty; pins only when there are any, so a file
// without pins stays without.
QByteArray ConnectionSettings::toBytes() const {
    QJsonObject document = m_rest;
    QJsonArray accounts;
    for (const QJsonObject& entry : m_entries)
        accounts.append(entry);
    document.insert(kAccounts, accounts);
    if (!m_pins.empty()) {
        QJsonArray pins;
        for (const QJsonObject& pin : m_pins)
            pins.append(pin);
        document.insert(kPins, pins);
    }
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// The settings are emptied and writing allowed before reading, so a failed load leaves no earlier
// settings behind and no earlier refusal to write in force. A missing file loads as empty settings
// and may be written later.
FileLoad ConnectionSettingsFile::load(ConnectionSettings& settings) {
    settings.adopt(ConnectionSettings());
    allowWriting();
    const DataFileRead file = readDataFile(path(), kLargestFile);
    switch (file.status) {
    case DataFileRead::Status::Missing:
        return {FileLoad::State::Missing};
    case DataFileRead::Status::Unreadable:
    case DataFileRead::Status::TooLarge:
        // A file too large, unreadable or damaged is marked as not to be written, so the next save
        // cannot replace settings this run never saw.
        leaveAlone(QStringLiteral("it could not be read"));
        return {FileLoad::State::Unreadable, file.why};
    case DataFileRead::Status::Loaded:
        break;
    }
    QString damage;
    std::optional<ConnectionSettings> read = ConnectionSettings::fromBytes(file.bytes, &damage);
    if (!read) {
        leaveAlone(QStringLiteral("it is damaged"));
        return {FileLoad::State::Damaged, damage};
    }
    settings.adopt(std::move(*read));
    return {FileLoad::State::Loaded};
}

// Returns the refusal without writing when the load marked the file as not to be written;
// otherwise the whole file is replaced with the current settings.
FileSave ConnectionSettingsFile::save(const ConnectionSettings& settings) const {
    if (!writable())
        return leftAlone();
    QString why;
    const bool ok = replaceFile(path(), settings.toBytes(), &why);
    return written(ok, why);
}

} // namespace mervantic
