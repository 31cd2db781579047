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

void appendQuoted(QByteArray &out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Written through a pointer into room for the worst case (every byte a six-byte escape):
    // a cached server list is megabytes of JSON with a quote every few bytes.
    const qsizetype start = out.size();
    out.resize(start + 6 * qsizetype(utf8.size()) + 2);
    char *o = out.data() + start;
    *o++ = '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *o++ = ch;
            continue;
        }
        *o++ = '\\';
        switch (c) {
        case '"': *o++ = '"'; break;
        case '\\': *o++ = '\\'; break;
        case '\b': *o++ = 'b'; break;
        case '\f': *o++ = 'f'; break;
        case '\n': *o++ = 'n'; break;
        case '\r': *o++ = 'r'; break;
        case '\t': *o++ = 't'; break;
        default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 0xF];
        }
    }
    *o++ = '"';
    out.truncate(o - out.constData());
}

void appendQuoted(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendQuoted(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

QByteArray qtStoreText(const QMap<QString, QString> &values)
{
    QJsonObject object;
    for (auto kv = values.begin(); kv != values.end(); ++kv)
        object.insert(kv.key(), kv.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray storeText(const QMap<QString, QString> &values)
{
    return storeText(values, QString(), {});
}

QByteArray storeText(const QMap<QString, QString> &values, const QString &key, std::string_view utf8)
{
    const bool known = !key.isNull() && values.contains(key);
    qsizetype size = 2;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const bool given = known && it.key() == key;
        // Qt's own rules for broken UTF-16 are kept by letting Qt write such a store (valid UTF-8
        // never holds a lone surrogate).
        if (hasLoneSurrogate(it.key()) || (!given && hasLoneSurrogate(it.value())))
            return qtStoreText(values);
        size += it.key().size() + (given ? qsizetype(utf8.size()) : it.value().size()) + 6;
    }
    QByteArray out;
    out.reserve(size + size / 8);
    out.append('{');
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it != values.begin())
            out.append(',');
        appendQuoted(out, it.key());
        out.append(':');
        if (known && it.key() == key)
            appendQuoted(out, utf8);
        else
            appendQuoted(out, it.value());
    }
    out.append('}');
    return out;
}

} // namespace velto
