#include "imap/ImapCapabilities.h"

namespace mervantic::imap {

namespace {

constexpr qsizetype kMostWords = 256;

// The words after CAPABILITY, when `values` begins with it.
const QList<Value>* afterCapability(const QList<Value>& values) {
    if (values.isEmpty() || values.first().keyword() != "CAPABILITY")
        return nullptr;
    return &values;
}

} // namespace

QStringList Capabilities::sasl() const {
    QStringList names;
    for (const QByteArray& word : words) {
        if (word.startsWith("AUTH=") && word.size() > 5)
            names << QString::fromLatin1(word.mid(5));
    }
    return names;
}

Capabilities Capabilities::fromValues(const QList<Value>& values) {
    Capabilities listed;
    listed.listed = true;
    for (const Value& value : values) {
        // No server lists this many; one that does is not looked through word by word for ever.
        if (listed.words.size() >= kMostWords)
            break;
        if (value.kind == Value::Kind::Atom && !listed.words.contains(value.keyword()))
            listed.words << value.keyword();
    }
    return listed;
}

Capabilities Capabilities::of(const Response& response) {
    const QList<Value>* list = afterCapability(response.code);
    if (list == nullptr)
        list = afterCapability(response.values);
    if (list == nullptr)
        return {};
    return fromValues(list->sliced(1));
}

} // namespace mervantic::imap
