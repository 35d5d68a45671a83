#pragma once

#include "imap/ImapResponse.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>

namespace mervantic::imap {

// Cuts what a server sends into whole responses and reads each one, within bounds that no
// server can move: a line may run so long, a literal ({n}) be so large, a response nest lists so
// deep and hold so much. A server past any of them has failed: the reader says why and takes
// nothing more, and the account's check ends with that reason. A literal is taken only once it
// has arrived whole, so a server that announces 4 GB and sends nothing costs nothing.
class ResponseReader {
public:
    struct Bounds {
        // A line between literals, without its CR LF.
        qsizetype longestLine = 64 * 1024;
        // One literal: a message's headers fit many times over.
        qsizetype largestLiteral = 4 * 1024 * 1024;
        // A whole response, its literals included.
        qsizetype largestResponse = 8 * 1024 * 1024;
        // Lists within lists.
        int deepestNesting = 32;
    };

    ResponseReader() = default;
    explicit ResponseReader(Bounds bounds)
        : m_bounds(bounds) {}

    // Takes bytes as they come; the responses they complete wait in turn for next().
    void add(QByteArrayView bytes);
    // The next whole response; nothing when none is complete yet or the reader has failed.
    std::optional<Response> next();
    // Why the server's responses cannot be read (a bound passed, a response that is not IMAP);
    // empty while they can.
    const QString& failure() const { return m_failure; }
    bool failed() const { return !m_failure.isEmpty(); }
    // Forgets all, for a new connection.
    void reset();

    // Reads one whole response (its literals inline as "{n}\r\n" and their bytes, its final
    // CR LF left off); nothing, with why, when it is not an IMAP response.
    static std::optional<Response> parse(QByteArrayView whole, int deepestNesting,
                                         QString* why = nullptr);

private:
    void cut();
    void fail(const QString& why);

    Bounds m_bounds;
    QByteArray m_pending;
    // The response being collected, and the bytes of a literal still owed to it.
    QByteArray m_current;
    qsizetype m_literalOwed = 0;
    std::deque<Response> m_ready;
    QString m_failure;
};

} // namespace mervantic::imap
