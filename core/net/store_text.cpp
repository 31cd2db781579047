#include "store_text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velto {

namespace {

bool hasLoneSurrogate(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

void appendQuoted(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    while (p < end) {
        // Copy the run that needs no escape in one piece.
        const char *run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append('"');
}

} // namespace

QByteArray storeText(const QMap<QString, QString> &values)
{
    qsizetype size = 2;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Qt's own rules for broken UTF-16 are kept by letting Qt write such a store.
        if (hasLoneSurrogate(it.key()) || hasLoneSurrogate(it.value())) {
            QJsonObject object;
            for (auto kv = values.begin(); kv != values.end(); ++kv)
                object.insert(kv.key(), kv.value());
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        }
        size += it.key().size() + it.value().size() + 6;
    }
    QByteArray out;
    out.reserve(size + size / 8);
    out.append('{');
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it != values.begin())
            out.append(',');
        appendQuoted(out, it.key());
        out.append(':');
        appendQuoted(out, it.value());
    }
    out.append('}');
    return out;
}

} // namespace velto
