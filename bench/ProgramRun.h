#pragma once

#include "ProgramHome.h"
#include "XvfbDisplay.h"

#include <QString>

namespace mervantic::bench {

// What one start of the real program showed: the time from its start to the caption that says
// its first check is complete, its CPU time and its peak resident memory then.
struct ProgramRun {
    double ms = 0;
    double cpuMs = 0;
    long peakKb = 0;
    // The caption appeared (false: the program ended or never got there).
    bool checked = false;
};

// The settings of a program that checks its accounts as soon as it opens, with no check made
// yet (the caption then says when the first check is complete).
void writeSettings(const test::ProgramHome& home);

// The data files of a program that checks one account (its security named as the connection
// settings file names it: "None", "TLS", "STARTTLS") as soon as it opens.
void writeOneAccountHome(const test::ProgramHome& home, const QString& user, const QString& server,
                         int port, const char* security);

// Starts the program in `home` on `display`, waits for the caption of a completed check, closes
// the window as its user would and waits for the program to end (it writes its files then).
ProgramRun runUntilChecked(const QString& program, const test::ProgramHome& home,
                           test::XvfbDisplay& display, const QString& authorityFile);

} // namespace mervantic::bench
