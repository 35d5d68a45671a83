#pragma once

#include <QLatin1StringView>

#include <cstddef>

namespace mervantic {

// What a field of the connection settings file holds: a text, or a yes/no flag. A value of
// another kind makes the file damaged, since a value ignored could weaken an account's security
// silently.
enum class FieldKind { Text, Flag };

// The fields of an account's entry.
enum class AccountField {
    Username,
    Server,
    Port,
    Security,
    StartTlsSeen,
    SignIn,
    OAuthProvider,
    OAuthClientId,
    OAuthClientSecret,
    OAuthExtraScope,
    SecretName,
    PasswordInKeyring,
    HandChecksOnly,
    ReadEveryMessage,
    ReadMailIn,
    ReadMailTarget,
    NewMailSound,
    LastFailure,
    LastFailureRemedy,
    Protocol,
    UidValidity,
};

// The fields of the whole file, beside the accounts.
enum class FileField { KeepPasswordsInKeyring, SoundAfterQuiet, QuietFrom, QuietUntil };

// The fields of a trusted certificate's entry.
enum class PinField { Server, Port, Certificate };

template <typename Field> struct FieldRow {
    Field field;
    const char* key;
    FieldKind kind;

    QLatin1StringView name() const { return QLatin1StringView(key); }
};

// Every field the program reads, in the order of its enumeration: the one list the file's
// reading, writing and type checks come from. A new option is one row here, read and written
// with ConnectionSettings::flag and text.
inline constexpr FieldRow<AccountField> kAccountFields[] = {
    {AccountField::Username, "username", FieldKind::Text},
    {AccountField::Server, "server", FieldKind::Text},
    {AccountField::Port, "port", FieldKind::Text},
    {AccountField::Security, "security", FieldKind::Text},
    {AccountField::StartTlsSeen, "startTlsSeen", FieldKind::Flag},
    {AccountField::SignIn, "signIn", FieldKind::Text},
    {AccountField::OAuthProvider, "oauthProvider", FieldKind::Text},
    {AccountField::OAuthClientId, "oauthClientId", FieldKind::Text},
    {AccountField::OAuthClientSecret, "oauthClientSecret", FieldKind::Text},
    {AccountField::OAuthExtraScope, "oauthExtraScope", FieldKind::Text},
    {AccountField::SecretName, "secretName", FieldKind::Text},
    {AccountField::PasswordInKeyring, "passwordInKeyring", FieldKind::Flag},
    {AccountField::HandChecksOnly, "handChecksOnly", FieldKind::Flag},
    {AccountField::ReadEveryMessage, "readEveryMessage", FieldKind::Flag},
    {AccountField::ReadMailIn, "readMailIn", FieldKind::Text},
    {AccountField::ReadMailTarget, "readMailTarget", FieldKind::Text},
    {AccountField::NewMailSound, "newMailSound", FieldKind::Text},
    {AccountField::LastFailure, "lastFailure", FieldKind::Text},
    {AccountField::LastFailureRemedy, "lastFailureRemedy", FieldKind::Text},
    {AccountField::Protocol, "protocol", FieldKind::Text},
    {AccountField::UidValidity, "uidValidity", FieldKind::Text},
};

inline constexpr FieldRow<FileField> kFileFields[] = {
    {FileField::KeepPasswordsInKeyring, "keepPasswordsInKeyring", FieldKind::Flag},
    {FileField::SoundAfterQuiet, "soundAfterQuiet", FieldKind::Flag},
    {FileField::QuietFrom, "quietFrom", FieldKind::Text},
    {FileField::QuietUntil, "quietUntil", FieldKind::Text},
};

inline constexpr FieldRow<PinField> kPinFields[] = {
    {PinField::Server, "server", FieldKind::Text},
    {PinField::Port, "port", FieldKind::Text},
    {PinField::Certificate, "certificate", FieldKind::Text},
};

template <typename Field, std::size_t count>
constexpr bool inOrder(const FieldRow<Field> (&table)[count]) {
    for (std::size_t row = 0; row < count; ++row) {
        if (static_cast<std::size_t>(table[row].field) != row)
            return false;
    }
    return true;
}
static_assert(inOrder(kAccountFields) && inOrder(kFileFields) && inOrder(kPinFields),
              "each table lists its fields in the order of their enumeration");

inline QLatin1StringView keyOf(AccountField field) {
    return kAccountFields[static_cast<std::size_t>(field)].name();
}
inline QLatin1StringView keyOf(FileField field) {
    return kFileFields[static_cast<std::size_t>(field)].name();
}
inline QLatin1StringView keyOf(PinField field) {
    return kPinFields[static_cast<std::size_t>(field)].name();
}

} // namespace mervantic
