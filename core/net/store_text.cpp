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
    // Written through a pointer into room for the worst case (every byte a six-byte escape):
    // a cached server list is megabytes of JSON with a quote every few bytes.
    const qsizetype start = out.size();
    out.resize(start + 6 * utf8.size() + 2);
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
