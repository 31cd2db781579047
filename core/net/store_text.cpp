#include "store_text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>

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

// How each byte is written inside a JSON string: as itself, as a backslash and one letter, or
// (the controls without a short form) as a backslash, 'u' and four hex digits. kPlain and
// kShortForm are also the number of backslashes before the byte's one character.
enum Escape : unsigned char { kPlain = 0, kShortForm = 1, kUnicode = 2 };

struct EscapeTable {
    Escape kind[256];
    char second[256]; // the letter of a short form; the byte itself otherwise
};

constexpr EscapeTable makeEscapeTable()
{
    EscapeTable table{};
    for (int c = 0; c < 256; ++c) {
        table.kind[c] = c < 0x20 ? kUnicode : kPlain;
        table.second[c] = char(c);
    }
    const auto shortForm = [&table](unsigned char c, char letter) {
        table.kind[c] = kShortForm;
        table.second[c] = letter;
    };
    shortForm('"', '"');
    shortForm('\\', '\\');
    shortForm('\b', 'b');
    shortForm('\f', 'f');
    shortForm('\n', 'n');
    shortForm('\r', 'r');
    shortForm('\t', 't');
    return table;
}

constexpr EscapeTable kEscapes = makeEscapeTable();

// The longest escape of one byte (a backslash, 'u', four hex digits).
constexpr qsizetype kMaxEscaped = 6;

// Writes utf8 with JSON's escapes at `out`, which has room for kMaxEscaped bytes per input byte;
// returns the end. One pass: a cached server list is JSON with a quote every 7 or 8 bytes, so runs
// without escapes are too short to copy in bulk (measured: slower), and a quote's escape is
// written without a branch.
char *writeEscaped(char *out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const Escape kind = kEscapes.kind[c];
        if (kind == kUnicode) [[unlikely]] {
            const char escaped[kMaxEscaped] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out = std::copy(escaped, escaped + kMaxEscaped, out);
            continue;
        }
        *out = '\\';
        out += kind; // keeps the backslash for a short form, else writes over it
        *out++ = kEscapes.second[c];
    }
    return out;
}

QByteArray qtStoreText(const QMap<QString, StoreValue> &values)
{
    QJsonObject object;
    for (auto kv = values.begin(); kv != values.end(); ++kv)
        object.insert(kv.key(), kv.value().text());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Gathers the text in a buffer of about one piece and hands it on whenever it is full. A value
// is escaped a part at a time, each part small enough for its worst case to fit the room left:
// escapes are per byte, so a cut inside a letter changes nothing.
class PieceWriter {
public:
    // Room for twice a piece: a part takes a sixth of the room left, so parts stay large.
    PieceWriter(const std::function<void(QByteArrayView)> &write, qsizetype piece)
        : m_write(write), m_piece(piece), m_capacity(2 * piece + kMaxEscaped),
          m_buffer(std::make_unique_for_overwrite<char[]>(size_t(m_capacity)))
    {
    }
    void plain(char c)
    {
        m_buffer[size_t(m_size++)] = c;
        flushIfFull();
    }
    void quoted(std::string_view utf8)
    {
        plain('"');
        while (!utf8.empty()) {
            const qsizetype room = m_capacity - m_size;
            const std::string_view part = utf8.substr(0, size_t(room / kMaxEscaped));
            m_size = writeEscaped(m_buffer.get() + m_size, part) - m_buffer.get();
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
        if (m_size > 0)
            m_write(QByteArrayView(m_buffer.get(), m_size));
        m_size = 0;
    }

private:
    // Called after every write: fewer than a piece's bytes are then held, so the room left is
    // more than kMaxEscaped and the next part of a value is never empty.
    void flushIfFull()
    {
        if (m_size < m_piece)
            return;
        m_write(QByteArrayView(m_buffer.get(), m_size));
        m_size = 0;
    }

    const std::function<void(QByteArrayView)> &m_write;
    qsizetype m_piece;
    qsizetype m_capacity;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_size = 0;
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
