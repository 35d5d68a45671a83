#pragma once

#include "finder/Finding.h"
#include "session/AccountEditor.h"

namespace mervantic {

class Dialogs;

// What an accepted proposal becomes: the account page's boxes (the password as the user typed
// it) and how the account signs in.
struct FoundAccount {
    AccountEntry entry;
    SignIn signIn;
    // An OAuth2 account has no password of its own.
    bool needsPassword = true;

    static FoundAccount of(const Finding& finding, const QString& password);
    // Whether the proposal may be used: a server outside the address's domain, named by the
    // domain's DNS record, only with the user's Yes to it by name.
    static bool confirmed(const Finding& finding, Dialogs& dialogs);
};

} // namespace mervantic
