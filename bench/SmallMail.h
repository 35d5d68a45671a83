#pragma once

#include <QByteArray>

#include <cstdint>

namespace mervantic::bench {

// The mail many users have: small messages of one to two kilobytes, one Received line, text in
// UTF-8 only (raw or as encoded words), dates with obsolete zone names (EST, UT, GMT...) and
// comments, and about one in seven without a Message-ID. Made the same every time for the same
// number.
class SmallMail {
public:
    static QByteArray message(int n) {
        SmallMail mail(static_cast<std::uint32_t>(n));
        return mail.build(n);
    }

private:
    explicit SmallMail(std::uint32_t seed)
        : m_state(seed * 2246822519u + 374761393u) {}

    std::uint32_t next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

    QByteArray build(int n) {
        static const char* const kSubjects[] = {
            "Lunch tomorrow?",
            "=?UTF-8?Q?Caf=C3=A9_at_noon?=",
            "=?UTF-8?B?R3LDvMOfZSBhdXMgTcO8bmNoZW4=?=",
            "Re: the photos from Sunday",
            "Treffen am Donnerstag \xc3\xbc"
            "ber die Pl\xc3\xa4ne",
            "Your receipt",
            "=?utf-8?q?R=C3=A9union_de_mardi?=",
            "Fwd: directions",
        };
        static const char* const kNames[] = {
            "Ann Example",   "\"M\xc3\xbcller, J\xc3\xbcrgen\"", "=?UTF-8?B?U8O4cmVu?=", "Bob",
            "\"Club News\"",
        };
        static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // Obsolete zone names, and numeric zones with the comments mailers add.
        static const char* const kZones[] = {
            "EST", "EDT", "UT", "GMT", "PST", "CDT", "-0500 (EST)", "+0000 (UTC)", "+0100 (CET)"};
        QByteArray m;
        m.reserve(2048);
        const QByteArray date = QByteArray(pick(kDays)) + ", " + QByteArray::number(1 + below(28)) +
                                " " + pick(kMonths) + " " + QByteArray::number(2019 + below(8)) +
                                " " + twoDigits(below(24)) + ":" + twoDigits(below(60)) + ":" +
                                twoDigits(below(60)) + " " + pick(kZones);
        m += "Received: from mail.example.net by mx.example.org; " + date + "\r\n";
        m += "From: " + QByteArray(pick(kNames)) + " <friend" + QByteArray::number(below(40)) +
             "@example.net>\r\n";
        m += "To: reader@example.org\r\n";
        m += "Subject: " + QByteArray(pick(kSubjects)) + "\r\n";
        m += "Date: " + date + "\r\n";
        if (below(100) >= 15)
            m += "Message-ID: <" + QByteArray::number(next(), 16) + "." + QByteArray::number(n) +
                 "@example.net>\r\n";
        m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\n";
        // The body brings the message to one to two kilobytes.
        const int size = 1024 + below(1024);
        static const char* const kWords[] = {"see",          "you",      "soon", "f\xc3\xbcr",
                                             "caf\xc3\xa9",  "tomorrow", "the",  "plans",
                                             "na\xc3\xafve", "thanks"};
        QByteArray line;
        while (m.size() < size) {
            line += kWords[below(10)];
            line += ' ';
            if (line.size() > 60) {
                m += line.trimmed() + "\r\n";
                line.clear();
            }
        }
        return m + "\r\n";
    }

    static QByteArray twoDigits(int value) {
        return QByteArray::number(value).rightJustified(2, '0');
    }

    std::uint32_t m_state;
};

} // namespace mervantic::bench
