#pragma once

#include <QtGlobal>

namespace mervantic {

// The fixed pauses and polls of the runs, chosen once when the checker is made: the program
// takes them as they are; tests and benchmarks shorten them (or make a tick never come, to
// drive it by hand).
struct RunTimings {
    // The settling pause before each connection, and the close wait after it.
    int settleWaitMs = 500;
    int closeWaitMs = 200;
    // How often a conversation is looked at for the server time-out and the user's cancel.
    int timeoutTickMs = 20000;
    // How long a conversation may go on after a cancel to end properly.
    int cancelGraceMs = 300;
    // A message reply longer than this without its end is given up (no message is this large).
    qint64 longestMessageReply = qint64{512} * 1024 * 1024;
    // The timed re-check counts minutes.
    int recheckTickMs = 60000;
    // The continuous alarm: a beep every period, the label lit for the flash.
    int alarmPeriodMs = 5000;
    int alarmFlashMs = 750;
};

} // namespace mervantic
