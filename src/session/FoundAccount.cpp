/*
 * Turns an accepted finding into the account page's entry and sign-in, and asks the user's Yes
 * where a finding carries a confirmation text.
 */
#include "session/FoundAccount.h"

#include "session/Dialogs.h"

namespace mervantic {

FoundAccount FoundAccount::of(const Finding& finding, const QString& password) {
    FoundAccount found;
    found.entry = {finding.displayName,           finding.username, password, finding.server,
                   QString::number(finding.port), finding.security};
    // A named OAuth2 provider switches the sign-in and drops the need for a password, though the
    // typed password stays in the entry.
    if (!finding.oauthProvider.isEmpty()) {
        found.signIn.kind = SignIn::Kind::OAuth2;
        found.signIn.provider = finding.oauthProvider;
        found.needsPassword = false;
    }
    return found;
}

bool FoundAccount::confirmed(const Finding& finding, Dialogs& dialogs) {
    return finding.confirmation.isEmpty() ||
           dialogs.question(finding.confirmation + QStringLiteral("\n\n") + finding.warning);
}

} // namespace mervantic
