/*
 * Reads the program's arguments into a CommandLine and builds the texts printed for help and for
 * the version. read walks the arguments in order and stops at the first one that settles what the
 * run asks for. usage and version only build strings, for the caller to print.
 */
#include "session/CommandLine.h"

namespace mervantic {

CommandLine CommandLine::read(const QStringList& arguments) {
    CommandLine line;
    // Index 0 is the program's own name, so the walk starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The first of help or version wins, and nothing after it is looked at.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.asks = Asks::Help;
            return line;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            line.asks = Asks::Version;
            return line;
        }
        if (argument == QLatin1String("--tray")) {
            // Unlike help and version, this does not end the walk: later options are still
            // checked.
            line.inTray = true;
            continue;
        }
        // Options with one dash are Qt's own (-platform, -style, -session from the session
        // manager...), left to it with their values.
        if (argument.startsWith(QLatin1String("--"))) {
            // Any other double-dash word, a lone "--" too, ends the walk. For example, mervantic
            // --tray --foo --help gives a Mistake with mistake "--foo", because --help is never
            // reached.
            line.asks = Asks::Mistake;
            line.mistake = argument;
            return line;
        }
    }
    // Reached with no deciding option: Run, with inTray as the walk left it.
    return line;
}

QString CommandLine::usage(const QString& program) {
    // %1 is the program name the caller passes in.
    return QStringLiteral("Usage: %1 [--tray] [--help] [--version]\n"
                          "\n"
                          "Mervantic checks your POP3 mailboxes and lists the messages waiting "
                          "there,\nwithout fetching or deleting them. Started without options, "
                          "it opens its window\n(or, with a second start, brings the running "
                          "one's window forward).\n"
                          "\n"
                          "      --tray     start in the notification area, the window hidden "
                          "until\n"
                          "                 its icon is clicked (as the login does when \"Start "
                          "At\n"
                          "                 Login\" is on); the window opens where there is no "
                          "such area\n"
                          "  -h, --help     show this text and end\n"
                          "  -v, --version  show the version and end\n"
                          "\n"
                          "Its files are in $XDG_DATA_HOME/Mervantic (~/.local/share/Mervantic).\n")
        .arg(program);
}

QString CommandLine::version() {
    // MERVANTIC_VERSION has to expand to a string literal, since QStringLiteral takes only
    // literals.
    return QStringLiteral("Mervantic ") + QStringLiteral(MERVANTIC_VERSION) + QLatin1Char('\n');
}

} // namespace mervantic
