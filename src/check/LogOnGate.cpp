#include "check/LogOnGate.h"

namespace mervantic {

namespace {

const QString kInTheClear = QStringLiteral(
    "..Warning: The Server Offers STARTTLS, But This Account's Security Is None: Its Password Or "
    "Sign-In Goes Unencrypted (Choose STARTTLS For The Account)");

const QString kNoStartTlsOffered = QStringLiteral(
    "..Warning: The Server Offers No STARTTLS: This Account's Password Goes Unencrypted (Its "
    "Security Is STARTTLS When Offered; Choose STARTTLS Or TLS Once The Server Has It)");

LogOnGate refuse(AccountFailure why) {
    return {LogOnGate::Step::Refuse, std::move(why), {}};
}

} // namespace

LogOnGate LogOnGate::decide(const AccountTarget& target, bool secure, bool startTlsOffered,
                            bool startTlsSeen, bool passwordHidden) {
    const Security security = target.security;
    const bool upgrade =
        security == Security::StartTls || security == Security::StartTlsWhenOffered;
    if (!secure && upgrade && startTlsOffered)
        return {Step::UpgradeFirst, std::nullopt, {}};
    // A server that offered STARTTLS before and does not now may have had it taken out of its
    // answer on the way; the password stays here until the user decides.
    if (!secure && upgrade && startTlsSeen)
        return refuse(AccountFailure::startTlsTakenOut());
    if (!secure && security == Security::StartTls)
        return refuse(AccountFailure::startTlsNotOffered());
    // An access token opens the whole mailbox, and often more, to whoever reads it on the way:
    // it never crosses an unencrypted link, whatever the account's security says.
    if (!secure && target.signIn.oauth2())
        return refuse(AccountFailure::tokenNeedsEncryption());
    // The password goes as it is: said each time, before it goes.
    const bool passwordInClear = !secure && !passwordHidden;
    if (passwordInClear && security == Security::None && startTlsOffered)
        return {Step::LogOn, std::nullopt, kInTheClear};
    if (passwordInClear && security == Security::StartTlsWhenOffered)
        return {Step::LogOn, std::nullopt, kNoStartTlsOffered};
    return {};
}

} // namespace mervantic
