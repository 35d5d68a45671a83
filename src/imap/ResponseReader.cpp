/*
 * Turns the bytes an IMAP server sends into Response values. add appends to a pending buffer, and
 * cut splits it at CRLF, gathering one response's lines in m_current; a line ending in a literal's
 * announcement makes cut copy exactly that many following bytes, whatever they hold, before it
 * looks for a line end again. When a line completes a response, parse reads it with a Scanner, a
 * cursor that builds atoms, quoted strings, literals and nested lists and keeps its first error,
 * and the result is queued for next. Limits on line length, response size, literal size and
 * nesting stop the reader at the first breach; it then drops further input until reset.
 */
#include "imap/ResponseReader.h"

#include <algorithm>
#include <utility>

namespace mervantic::imap {

namespace {

constexpr QByteArrayView kLineEnd("\r\n");

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The byte count of a literal announced at the end of a line ("... {123}"); nothing when the
// line announces none, or a count of more than ten digits (the line then reads as a literal
// that is not whole, and the server has failed).
std::optional<qint64> literalAnnounced(QByteArrayView line) {
    // For example "* 1 FETCH (BODY[] {123}" gives 123, and "... {12a}" or "... {}" gives nothing.
    if (!line.endsWith('}'))
        return std::nullopt;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return std::nullopt;
    // The digits between the braces: size - open - 2 leaves out both "{" and the closing "}". Ten
    // digits at most keeps the count within qint64.
    const QByteArrayView digits = line.sliced(open + 1, line.size() - open - 2);
    if (digits.isEmpty() || digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    return QByteArray(digits.data(), digits.size()).toLongLong();
}

// Reads the values of one response, byte by byte, with its literals inline.
class Scanner {
public:
    // The scanner holds a view: the bytes must outlive it.
    Scanner(QByteArrayView bytes, int deepestNesting)
        : m_bytes(bytes)
        , m_deepest(deepestNesting) {}

    bool atEnd() const { return m_at >= m_bytes.size(); }
    // At the end, peek gives '\0', which parse passes as the end of a data response's values so
    // that they run to the end.
    char peek() const { return atEnd() ? '\0' : m_bytes[m_at]; }
    const QString& why() const { return m_why; }
    // An empty reason means no failure; fail keeps only the first reason, so the cause reported is
    // where reading first went wrong.
    bool failed() const { return !m_why.isEmpty(); }

    // Takes `c` when it comes next.
    bool take(char c) {
        if (atEnd() || peek() != c)
            return false;
        ++m_at;
        return true;
    }
    bool skipSpace() { return take(' '); }

    // What is left, as it stands.
    QByteArray rest() {
        const QByteArrayView left = m_bytes.sliced(m_at);
        m_at = m_bytes.size();
        return left.toByteArray();
    }

    // An atom: everything up to a blank, a bracket that closes or a parenthesis; a section in
    // brackets within it ("BODY[HEADER.FIELDS (FROM)]") belongs to it whole.
    QByteArray atom() {
        const qsizetype start = m_at;
        while (!atEnd()) {
            const char c = peek();
            // Any of these stops the atom; "[" does not, since it opens a section taken whole, so
            // "BODY[HEADER.FIELDS (FROM)]" is one atom though it holds blanks and parentheses.
            if (c == ' ' || c == '(' || c == ')' || c == ']' || c == '"' || c == '{' ||
                static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                break;
            ++m_at;
            if (c == '[' && !section())
                return {};
        }
        // Empty when the first byte already stops an atom.
        return m_bytes.sliced(start, m_at - start).toByteArray();
    }

    std::optional<Value> value(int depth) {
        switch (peek()) {
        case '(':
            return list(depth + 1);
        case '"':
            return quoted();
        case '{':
            return literal();
        default:
            break;
        }
        // What starts with none of "(", a quote or "{" is read as an atom; depth counts the lists
        // around it.
        QByteArray text = atom();
        if (failed())
            return std::nullopt;
        // Nothing could be read, as when the next byte is a control byte such as a tab.
        if (text.isEmpty()) {
            fail(QStringLiteral("a value was expected"));
            return std::nullopt;
        }
        // NIL in any case, "nil" included, is NIL rather than an atom.
        if (text.compare("NIL", Qt::CaseInsensitive) == 0)
            return Value{Value::Kind::Nil, {}, {}};
        return Value{Value::Kind::Atom, std::move(text), {}};
    }

    // Values separated by blanks until `end` (a closing parenthesis or bracket), or the end.
    std::optional<QList<Value>> values(int depth, char end) {
        QList<Value> items;
        // The closing `end` is left for the caller to take and check.
        while (!atEnd() && peek() != end) {
            if (peek() == ')' || peek() == ']') {
                fail(QStringLiteral("a parenthesis or bracket closed what was never opened"));
                return std::nullopt;
            }
            // A blank is needed between values, not before the first.
            if (!items.isEmpty() && !skipSpace()) {
                fail(QStringLiteral("values were not separated by a blank"));
                return std::nullopt;
            }
            // A blank before the closing parenthesis is taken, as servers write it.
            if (peek() == end)
                break;
            std::optional<Value> item = value(depth);
            if (!item)
                return std::nullopt;
            items.append(std::move(*item));
        }
        return items;
    }

    void fail(const QString& why) {
        if (m_why.isEmpty())
            m_why = why;
    }

private:
    // Starts with one bracket open, since the "[" was taken already; a line end, a brace or a
    // quote inside the section ends it as not closed, so "BODY[HEADER" fails.
    bool section() {
        int open = 1;
        while (!atEnd() && open > 0) {
            const char c = m_bytes[m_at++];
            if (c == '[')
                ++open;
            else if (c == ']')
                --open;
            else if (c == '\r' || c == '\n' || c == '{' || c == '"')
                break;
        }
        if (open != 0) {
            fail(QStringLiteral("a section in brackets did not end"));
            return false;
        }
        return true;
    }

    std::optional<Value> list(int depth) {
        // Checked before the parenthesis is taken: a top-level value reads its list at depth 1, so
        // with a limit of 2, "((x))" reads and "(((x)))" fails.
        if (depth > m_deepest) {
            fail(QStringLiteral("lists were nested more than %1 deep").arg(m_deepest));
            return std::nullopt;
        }
        ++m_at;
        std::optional<QList<Value>> items = values(depth, ')');
        if (!items)
            return std::nullopt;
        if (peek() != ')') {
            fail(QStringLiteral("a list did not end"));
            return std::nullopt;
        }
        ++m_at;
        return Value{Value::Kind::List, {}, std::move(*items)};
    }

    std::optional<Value> quoted() {
        ++m_at;
        QByteArray text;
        while (!atEnd()) {
            // Only backslash and quote may be escaped; any other escape, a CR or LF, or the end
            // before the closing quote fails.
            char c = m_bytes[m_at++];
            if (c == '"')
                return Value{Value::Kind::Quoted, std::move(text), {}};
            if (c == '\r' || c == '\n')
                break;
            if (c == '\\') {
                if (atEnd())
                    break;
                c = m_bytes[m_at++];
                if (c != '\\' && c != '"')
                    break;
            }
            text.append(c);
        }
        fail(QStringLiteral("a quoted string did not end"));
        return std::nullopt;
    }

    std::optional<Value> literal() {
        // The literal lies inline: cut has put back the CRLF after "{n}", so the bytes read
        // "{n}\r\n" and then n bytes. For "{3}\r\nabc", close is 2, 3 ≤ 8 - 2 - 3, the literal
        // starts at 5 and the cursor moves to 8.
        const qsizetype close = m_bytes.indexOf('}', m_at);
        const std::optional<qint64> size =
            close < 0 ? std::nullopt : literalAnnounced(m_bytes.sliced(m_at, close - m_at + 1));
        if (!size || !m_bytes.sliced(close + 1).startsWith(kLineEnd) ||
            *size > m_bytes.size() - close - 3) {
            fail(QStringLiteral("a literal was not whole"));
            return std::nullopt;
        }
        const qsizetype start = close + 3;
        m_at = start + static_cast<qsizetype>(*size);
        return Value{Value::Kind::Literal,
                     m_bytes.sliced(start, static_cast<qsizetype>(*size)).toByteArray(),
                     {}};
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    int m_deepest;
    QString m_why;
};

bool isStatus(const QByteArray& word) {
    // Compared in capitals; parse upper-cases the word before asking.
    return word == "OK" || word == "NO" || word == "BAD" || word == "PREAUTH" || word == "BYE";
}

} // namespace

std::optional<quint32> Value::number() const {
    // Up to ten digits and no more than 4294967295: "4294967296", "-1" and an empty atom give
    // nothing.
    if (kind != Kind::Atom || text.isEmpty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value > 0xFFFFFFFFLL)
        return std::nullopt;
    return static_cast<quint32>(value);
}

std::optional<Response> ResponseReader::parse(QByteArrayView whole, int deepestNesting,
                                              QString* why) {
    // The reason is written only when the caller asked for one.
    const auto refuse = [why](const QString& reason) -> std::optional<Response> {
        if (why != nullptr)
            *why = reason;
        return std::nullopt;
    };
    Scanner scanner(whole, deepestNesting);
    Response response;
    // A continuation's text is taken whole, without reading values.
    if (scanner.peek() == '+') {
        response.kind = Response::Kind::Continuation;
        scanner.rest();
        // "+ text", though some servers leave out the blank.
        const qsizetype from = whole.size() > 1 && whole[1] == ' ' ? 2 : 1;
        response.text = whole.sliced(from).toByteArray();
        return response;
    }
    // The first atom is the tag and must be followed by a blank; "*" marks an untagged response.
    const QByteArray tag = scanner.atom();
    if (tag.isEmpty() || !scanner.skipSpace())
        return refuse(QStringLiteral("a response without a tag"));
    response.kind = tag == "*" ? Response::Kind::Untagged : Response::Kind::Tagged;
    if (response.kind == Response::Kind::Tagged)
        response.tag = tag;
    // A status response: its word, perhaps a code in brackets, then the server's text.
    Scanner word = scanner;
    const QByteArray first = word.atom().toUpper();
    if (isStatus(first)) {
        scanner = word;
        response.status = first;
        // The blank after the status is optional.
        scanner.skipSpace();
        if (scanner.take('[')) {
            // The code's values run to the closing bracket, as UIDVALIDITY and its number in
            // "[UIDVALIDITY 3857529045]".
            std::optional<QList<Value>> code = scanner.values(0, ']');
            if (!code)
                return refuse(scanner.why());
            if (!scanner.take(']'))
                return refuse(QStringLiteral("a response code did not end"));
            response.code = std::move(*code);
            scanner.skipSpace();
        }
        response.text = scanner.rest();
        return response;
    }
    // A tagged response must carry a status; only untagged ones hold data.
    if (response.kind == Response::Kind::Tagged)
        return refuse(QStringLiteral("a tagged response without OK, NO or BAD"));
    std::optional<QList<Value>> values = scanner.values(0, '\0');
    if (!values)
        return refuse(scanner.why());
    if (!scanner.atEnd())
        return refuse(QStringLiteral("a parenthesis or bracket closed what was never opened"));
    response.values = std::move(*values);
    return response;
}

void ResponseReader::add(QByteArrayView bytes) {
    // After a failure, input is dropped until reset.
    if (failed())
        return;
    m_pending.append(bytes);
    cut();
}

std::optional<Response> ResponseReader::next() {
    // Responses come out in the order they were completed.
    if (m_ready.empty())
        return std::nullopt;
    Response response = std::move(m_ready.front());
    m_ready.pop_front();
    return response;
}

void ResponseReader::reset() {
    m_pending.clear();
    m_current.clear();
    m_literalOwed = 0;
    m_ready.clear();
    m_failure.clear();
}

void ResponseReader::fail(const QString& why) {
    // Responses already queued stay readable through next.
    m_failure = why;
    m_pending.clear();
    m_current.clear();
}

void ResponseReader::cut() {
    // Bytes are removed from the pending buffer only once the loop ends, so the views taken into
    // it stay valid throughout.
    qsizetype taken = 0;
    while (!failed()) {
        if (m_literalOwed > 0) {
            // Literal bytes are copied as they come, CRLF and all, possibly across several calls
            // to add.
            const qsizetype part = std::min(m_literalOwed, m_pending.size() - taken);
            m_current.append(QByteArrayView(m_pending).sliced(taken, part));
            taken += part;
            m_literalOwed -= part;
            if (m_literalOwed > 0)
                break;
        }
        const QByteArrayView left = QByteArrayView(m_pending).sliced(taken);
        const qsizetype end =
            left.first(std::min(left.size(), m_bounds.longestLine + 2)).indexOf(kLineEnd);
        if (end < 0) {
            // With longestLine + 1 bytes waiting the last may be a CR still awaiting its LF; any
            // more cannot be a line within the limit.
            if (left.size() > m_bounds.longestLine + 1)
                fail(QStringLiteral("The server sent a line longer than %1 bytes")
                         .arg(m_bounds.longestLine));
            break;
        }
        const QByteArrayView line = left.first(end);
        taken += end + 2;
        m_current.append(line);
        // The limit counts the whole response, its earlier lines and literals included.
        if (m_current.size() > m_bounds.largestResponse) {
            fail(QStringLiteral("The server sent a response larger than %1 bytes")
                     .arg(m_bounds.largestResponse));
            break;
        }
        // The line was cut without its CRLF; putting it back lets the Scanner's literal find
        // "}\r\n", and the loop goes on to copy the literal's bytes, after which the rest of the
        // response follows on the next line.
        if (const std::optional<qint64> literal = literalAnnounced(line)) {
            if (*literal > m_bounds.largestLiteral ||
                m_current.size() + *literal > m_bounds.largestResponse) {
                fail(QStringLiteral("The server announced a literal of %1 bytes, more than %2")
                         .arg(*literal)
                         .arg(std::min(m_bounds.largestLiteral, m_bounds.largestResponse)));
                break;
            }
            m_current.append(kLineEnd);
            m_literalOwed = static_cast<qsizetype>(*literal);
            continue;
        }
        QString why;
        std::optional<Response> response = parse(m_current, m_bounds.deepestNesting, &why);
        // Cleared whatever the result, so the next response starts empty.
        m_current.clear();
        if (!response) {
            fail(QStringLiteral("The server sent a response that is not IMAP: ") + why);
            break;
        }
        m_ready.push_back(std::move(*response));
    }
    // On failure the buffer is already cleared by fail.
    if (!failed())
        m_pending.remove(0, taken);
}

} // namespace mervantic::imap
