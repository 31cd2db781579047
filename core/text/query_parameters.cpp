#include "query_parameters.h"

#include "percent_decoding.h"
#include "text_scan.h"
#include "utf8.h"

#include <array>

namespace velto {
namespace {

// What one scan of a name or a value found: whether it holds "%" or "+" (to be decoded) and
// whether its raw bytes are UTF-8.
struct TextScan {
    bool coded = false;
    bool valid = true;
};

// Decodes a name or value into `out` (room for the whole query) when it holds "%" or "+"; the
// view is either the raw text or the decoded bytes.
std::optional<std::string_view> decodeQueryText(std::string_view raw, const TextScan &scan, char *&out)
{
    if (!scan.coded) {
        if (!scan.valid)
            return std::nullopt;
        return raw;
    }
    char *start = out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size())
                return std::nullopt;
            const int hi = hexDigitValue(raw[i + 1]);
            const int lo = hexDigitValue(raw[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            *out++ = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            *out++ = c == '+' ? ' ' : c;
        }
    }
    const std::string_view decoded(start, static_cast<std::size_t>(out - start));
    if (!isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

// What a query byte is to the scan below; most are none of these.
enum ByteKind : unsigned char { kOrdinary, kAmpersand, kEquals, kCoded, kNonAscii };
constexpr std::array<ByteKind, 256> makeKindTable()
{
    std::array<ByteKind, 256> kinds{};
    kinds['&'] = kAmpersand;
    kinds['='] = kEquals;
    kinds['%'] = kCoded;
    kinds['+'] = kCoded;
    for (int c = 0x80; c < 0x100; ++c)
        kinds[c] = kNonAscii;
    return kinds;
}
constexpr auto kKind = makeKindTable();

} // namespace

std::optional<std::string_view> QueryParameters::find(std::string_view name) const
{
    // the last occurrence wins, so search from the end; a link asks for about a dozen names among
    // a dozen, most of the same few lengths
    for (auto it = m_more.rbegin(); it != m_more.rend(); ++it)
        if (sameShortText(it->first, name))
            return it->second;
    for (std::size_t i = m_count; i-- > 0;)
        if (sameShortText(m_items[i].first, name))
            return m_items[i].second;
    return std::nullopt;
}

std::string_view QueryParameters::valueOr(std::string_view name, std::string_view fallback) const
{
    return find(name).value_or(fallback);
}

void QueryParameters::set(std::string_view name, std::string_view value)
{
    if (m_count < m_items.size())
        m_items[m_count++] = {name, value};
    else
        m_more.emplace_back(name, value);
}

std::optional<QueryParameters> parseQuery(std::string_view rawQuery)
{
    QueryParameters params;
    if (!params.read(rawQuery, nullptr))
        return std::nullopt;
    return params;
}

std::optional<QueryParameters> parseQuery(std::string_view rawQuery, std::string &buffer)
{
    QueryParameters params;
    if (!params.read(rawQuery, &buffer))
        return std::nullopt;
    return params;
}

bool QueryParameters::read(std::string_view rawQuery, std::string *buffer)
{
    char *out = nullptr; // decoded texts go to the buffer, made when the first one comes
    // One pass over each piece: its end, its first "=", and for its name and its value whether
    // each needs decoding and is UTF-8 (a pass per question, four in all, was a sixth of writing
    // a whole body).
    const char *p = rawQuery.data();
    const char *const end = p + rawQuery.size();
    while (true) {
        const char *const pieceStart = p;
        const char *eq = nullptr;
        TextScan name, value;
        for (; p < end; ++p) {
            const ByteKind kind = kKind[static_cast<unsigned char>(*p)];
            if (kind == kOrdinary)
                continue;
            if (kind == kAmpersand)
                break;
            TextScan &scan = eq ? value : name;
            if (kind == kEquals) {
                if (!eq)
                    eq = p;
            } else if (kind == kCoded) {
                scan.coded = true;
            } else if (const std::size_t length = utf8SequenceLength(reinterpret_cast<const unsigned char *>(p),
                                                                     reinterpret_cast<const unsigned char *>(end))) {
                // a well-formed sequence holds no "&" or "=": skip it whole
                p += length - 1;
            } else {
                scan.valid = false;
            }
        }
        // empty pieces and pieces that begin with "=" are skipped, broken or not
        if (p > pieceStart && eq != pieceStart) {
            if (!out && (name.coded || value.coded)) {
                // decoding never makes a text longer
                if (buffer) {
                    buffer->resize(rawQuery.size());
                    out = buffer->data();
                } else {
                    m_buffer.reset(new char[rawQuery.size()]); // left uninitialised: only written bytes are read
                    out = m_buffer.get();
                }
            }
            const auto span = [](const char *from, const char *to) {
                return std::string_view(from, static_cast<std::size_t>(to - from));
            };
            const auto decodedName = decodeQueryText(span(pieceStart, eq ? eq : p), name, out);
            if (!decodedName)
                return false;
            std::optional<std::string_view> decodedValue = std::string_view();
            if (eq)
                decodedValue = decodeQueryText(span(eq + 1, p), value, out);
            if (!decodedValue)
                return false;
            set(*decodedName, *decodedValue);
        }
        if (p == end)
            break;
        ++p; // past the "&"
    }
    return true;
}

} // namespace velto
