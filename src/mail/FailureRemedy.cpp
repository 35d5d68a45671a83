/*
 * Turns a Remedy into the phrase a failure row shows, adds the key hint, and converts it to and
 * from the name a file stores. remedyWords maps each value to its phrase and remedyLead builds on
 * it. remedyName and remedyNamed both walk one table of pairs, so the two directions agree.
 */
#include "mail/FailureRemedy.h"

namespace mervantic {

QString remedyWords(Remedy remedy) {
    switch (remedy) {
    case Remedy::CheckAgain:
        // CheckAgain leaves the switch and takes the final return, as does any value that is not
        // one of the listed enumerators.
        break;
    case Remedy::TrustCertificate:
        return QStringLiteral("Review the certificate");
    case Remedy::TrustOrGoUnencrypted:
        return QStringLiteral("Trust the certificate or check unencrypted");
    case Remedy::AskAdministrator:
        return QStringLiteral("Ask the server's administrator");
    case Remedy::UseTls:
        return QStringLiteral("Try TLS from the start");
    case Remedy::CheckServer:
        return QStringLiteral("Check the server and port");
    case Remedy::ChooseSecurity:
        return QStringLiteral("Choose the security");
    case Remedy::SignIn:
        return QStringLiteral("Sign in");
    case Remedy::ChangePassword:
        return QStringLiteral("Check the password");
    case Remedy::MendAccount:
        return QStringLiteral("Mend the account");
    }
    return QStringLiteral("Check again later");
}

QString remedyLead(Remedy remedy) {
    switch (remedy) {
    case Remedy::CheckAgain:
        return remedyWords(remedy) + QStringLiteral(" (press Enter to check now)");
    // Here Enter shows the certificate rather than mending anything, so the hint says so.
    case Remedy::AskAdministrator:
        return remedyWords(remedy) + QStringLiteral(" (press Enter for the certificate)");
    default:
        return remedyWords(remedy) + QStringLiteral(" (press Enter)");
    }
}

namespace {

struct NamedRemedy {
    Remedy remedy;
    const char* name;
};
// One pair per enumerator. A Remedy with no pair here is stored as "CheckAgain" by remedyName, and
// its name reads back as none.
constexpr NamedRemedy kRemedyNames[] = {
    {Remedy::CheckAgain, "CheckAgain"},
    {Remedy::TrustCertificate, "TrustCertificate"},
    {Remedy::TrustOrGoUnencrypted, "TrustOrGoUnencrypted"},
    {Remedy::AskAdministrator, "AskAdministrator"},
    {Remedy::UseTls, "UseTls"},
    {Remedy::CheckServer, "CheckServer"},
    {Remedy::ChooseSecurity, "ChooseSecurity"},
    {Remedy::SignIn, "SignIn"},
    {Remedy::ChangePassword, "ChangePassword"},
    {Remedy::MendAccount, "MendAccount"},
};

} // namespace

QString remedyName(Remedy remedy) {
    for (const NamedRemedy& named : kRemedyNames) {
        if (named.remedy == remedy)
            return QLatin1String(named.name);
    }
    // Reached only for a value that has no pair in the table.
    return QStringLiteral("CheckAgain");
}

std::optional<Remedy> remedyNamed(const QString& name) {
    for (const NamedRemedy& named : kRemedyNames) {
        // The match is exact and case-sensitive. For example, "changepassword" gives std::nullopt.
        if (name == QLatin1String(named.name))
            return named.remedy;
    }
    return std::nullopt;
}

} // namespace mervantic
