#include "store_text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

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

// How many bytes the escapes add: a control character without a short form takes six, '"',
// '\' and the rest of the controls two.
qsizetype escapeGrowth(std::string_view utf8)
{
    qsizetype growth = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        const bool shortForm = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
        growth += shortForm ? 1 : 5;
    }
    return growth;
}

// Appends utf8 with JSON's escapes, written through a pointer into room made at its exact size
// (a cached server list is JSON with a quote every few bytes).
void appendEscaped(QByteArray &out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    out.resize(start + qsizetype(utf8.size()) + escapeGrowth(utf8));
    char *o = out.data() + start;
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
    Q_ASSERT(o == out.constData() + out.size());
}

QByteArray qtStoreText(const QMap<QString, StoreValue> &values)
{
    QJsonObject object;
    for (auto kv = values.begin(); kv != values.end(); ++kv)
        object.insert(kv.key(), kv.value().text());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Gathers the text in a buffer of about one piece and hands it on whenever it is full. A value
// is escaped a piece at a time: escapes are per byte, so a cut inside a letter changes nothing.
class PieceWriter {
public:
    PieceWriter(const std::function<void(QByteArrayView)> &write, qsizetype piece) : m_write(write), m_piece(piece)
    {
        m_buffer.reserve(piece + piece / 4 + 16);
    }
    void plain(char c)
    {
        m_buffer.append(c);
        flushIfFull();
    }
    void quoted(std::string_view utf8)
    {
        plain('"');
        while (!utf8.empty()) {
            const std::string_view part = utf8.substr(0, size_t(m_piece));
            appendEscaped(m_buffer, part);
            utf8.remove_prefix(part.size());
            flushIfFull();
        }
        plain('"');
    }
    void quoted(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        quoted(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    void quoted(const StoreValue &value)
    {
        if (const std::string *utf8 = value.utf8())
            quoted(std::string_view(*utf8));
        else
            quoted(value.text());
    }
    void finish()
    {
        if (!m_buffer.isEmpty())
            m_write(m_buffer);
        m_buffer.resize(0);
    }

private:
    void flushIfFull()
    {
        if (m_buffer.size() < m_piece)
            return;
        m_write(m_buffer);
        m_buffer.resize(0); // the room is kept
    }

    const std::function<void(QByteArrayView)> &m_write;
    qsizetype m_piece;
    QByteArray m_buffer;
};

} // namespace

QByteArray storeText(const QMap<QString, QString> &values)
{
    QMap<QString, StoreValue> stored;
    for (auto it = values.begin(); it != values.end(); ++it)
        stored.insert(it.key(), it.value());
    QByteArray out;
    writeStoreText(stored, [&out](QByteArrayView piece) { out.append(piece); });
    return out;
}

void writeStoreText(const QMap<QString, StoreValue> &values, const std::function<void(QByteArrayView)> &write,
                    qsizetype piece)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Qt's own rules for broken UTF-16 are kept by letting Qt write such a store (valid UTF-8
        // never holds a lone surrogate).
        if (hasLoneSurrogate(it.key()) || (!it.value().utf8() && hasLoneSurrogate(it.value().text()))) {
            write(qtStoreText(values));
            return;
        }
    }
    PieceWriter out(write, std::max<qsizetype>(piece, 1));
    out.plain('{');
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it != values.begin())
            out.plain(',');
        out.quoted(it.key());
        out.plain(':');
        out.quoted(it.value());
    }
    out.plain('}');
    out.finish();
}

} // namespace velto
