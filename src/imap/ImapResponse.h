#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace mervantic::imap {

// One value of a server's response (RFC 3501, section 4): an atom (numbers and flags included),
// a quoted string, a literal, NIL, or a parenthesised list of values.
struct Value {
    enum class Kind { Atom, Quoted, Literal, Nil, List };
    Kind kind = Kind::Atom;
    // The atom's, string's or literal's bytes as they are meant (a quoted string unescaped).
    QByteArray text;
    QList<Value> items;

    bool isList() const { return kind == Kind::List; }
    // A string of any form (atom, quoted or literal); NIL is none.
    bool isString() const { return kind != Kind::List && kind != Kind::Nil; }
    // The atom as a number no larger than 2^32 - 1 (RFC 3501's number and nz-number); nothing
    // when it is not one.
    std::optional<quint32> number() const;
    // The atom, in capitals, for comparing keywords ("FETCH", "UIDVALIDITY").
    QByteArray keyword() const { return kind == Kind::Atom ? text.toUpper() : QByteArray(); }
};

// A whole response: untagged ("*"), a continuation request ("+") or tagged, its status word
// where it has one (OK, NO, BAD, PREAUTH, BYE), the response code in brackets and the values
// that follow. The words after a status and its code are the server's own text.
struct Response {
    enum class Kind { Untagged, Continuation, Tagged };
    Kind kind = Kind::Untagged;
    QByteArray tag;
    // OK, NO, BAD, PREAUTH, BYE in capitals; empty for a data response ("* 3 EXISTS").
    QByteArray status;
    // The response code's values ("[UIDVALIDITY 3857529045]" gives UIDVALIDITY and the number);
    // empty when there is none.
    QList<Value> code;
    // The values of a data response ("* 3 EXISTS": 3 and EXISTS).
    QList<Value> values;
    // A status response's text, or a continuation's, as the server wrote it.
    QByteArray text;
};

} // namespace mervantic::imap
