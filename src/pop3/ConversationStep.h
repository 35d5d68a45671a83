#pragma once

namespace mervantic {

// The reply the conversation awaits, numbered as the step table numbers it.
enum class Step : int {
    Greeting = 0,
    User = 1,
    Pass = 2,
    Stat = 3,
    Message = 4,
    Quit = 5,
    Dele = 6,
    Apop = 8,
    // What the server can do (CAPA), before and again after STLS.
    Capa = 9,
    // The server's agreement to go on under TLS, then the handshake.
    Stls = 10,
    // A SASL log-on (AUTH) in progress.
    Auth = 11,
    // The unique ids of the messages (UIDL), after STAT.
    Uidl = 12,
};

} // namespace mervantic
