#pragma once

#include <QString>
#include <QStringList>

namespace mervantic::DesktopEntries {

// The application the user chose for `mimeType` ("x-scheme-handler/mailto": the mail client),
// as the XDG MIME applications lists say (the user's, then the system's), else the first the
// desktop's cache names; its desktop file id ("thunderbird.desktop"), or empty.
QString defaultApplication(const QString& mimeType);

// Where the desktop file `id` is, in the user's and then the system's application folders;
// empty when nowhere.
QString pathOf(const QString& id);

// The program and arguments the desktop file starts with nothing to open (its Exec key with the
// field codes left out); empty when it has none it can start.
QStringList commandOf(const QString& desktopFile);

// A command line split into its program and arguments as desktop entries quote their `Exec`
// line: blanks separate; "double quotes" hold blanks, with \", \`, \$ and \\ inside
// them standing for the character; and, for a line typed by a user, 'single quotes' hold
// anything as it is and a backslash outside quotes keeps the next character. Nothing is ever
// given to a shell. Empty, with `why`, when a quote is not closed.
QStringList splitCommandLine(const QString& line, QString* why = nullptr);

} // namespace mervantic::DesktopEntries
