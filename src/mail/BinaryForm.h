#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

namespace mervantic {

// The pieces of the program's binary memory files: little-endian 32-bit numbers and UTF-8
// texts that carry their length. Reading never goes past the end it was given.
class BinaryWriter {
public:
    // Room for a form of about this many bytes at once, rather than growing it piece by piece.
    void reserve(qsizetype bytes) { m_bytes.reserve(bytes); }
    void u32(quint32 value) {
        value = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(const QString& text) { bytes(text.toUtf8()); }
    // Bytes with their length before them.
    void bytes(QByteArrayView bytes) {
        u32(static_cast<quint32>(bytes.size()));
        m_bytes.append(bytes);
    }
    void raw(QByteArrayView bytes) { m_bytes.append(bytes); }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

class BinaryReader {
public:
    // A mailbox's names are a user name, a server name and a port: never this long.
    static constexpr quint32 kLongestName = 4096;

    explicit BinaryReader(QByteArrayView bytes)
        : m_bytes(bytes) {}
    bool u32(quint32& value) {
        if (remaining() < 4)
            return false;
        value = qFromLittleEndian<quint32>(m_bytes.data() + m_at);
        m_at += 4;
        return true;
    }
    bool text(QString& text, quint32 longest = kLongestName) {
        QByteArrayView utf8;
        if (!bytes(utf8, longest))
            return false;
        text = QString::fromUtf8(utf8);
        return true;
    }
    bool bytes(QByteArrayView& bytes, quint32 longest) {
        quint32 length = 0;
        if (!u32(length) || length > longest || length > remaining())
            return false;
        bytes = m_bytes.sliced(m_at, length);
        m_at += length;
        return true;
    }
    bool raw(qsizetype size, QByteArrayView& bytes) {
        if (size > remaining())
            return false;
        bytes = m_bytes.sliced(m_at, size);
        m_at += size;
        return true;
    }
    qsizetype remaining() const { return m_bytes.size() - m_at; }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

} // namespace mervantic
