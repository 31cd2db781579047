/*
 * Reads one flat JSON object in a single pass and picks out the values of the keys given to the
 * constructor. read() drives a Cursor over the text, which accepts plain strings, short unsigned
 * integers, true, false and null, and gives up on anything else, even valid JSON such as nested
 * objects. The values are views into the input text, so it must outlive them.
 */
#include "flat_json.h"

#include "text_scan.h"
#include "utf8.h"

namespace velto {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A cursor over the text; every step that meets something outside the simple form gives false.
struct Cursor {
    const char *p;
    const char *end;

    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    // On a mismatch the cursor stays put, which lets read() try '}' first and then ','.
    bool take(char c)
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }
    // A string without escapes or control characters, its characters UTF-8 (the library checks
    // both, so a string it would refuse is never accepted here).
    bool string(std::string_view &text)
    {
        if (!take('"'))
            return false;
        const char *start = p;
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                text = std::string_view(start, static_cast<std::size_t>(p - start));
                ++p;
                return true;
            }
            // An escape would need decoding into a new buffer, and the result here must be a plain
            // view of the input.
            if (c < 0x20 || c == '\\')
                return false;
            if (c < 0x80) {
                ++p;
                continue;
            }
            const std::size_t length = utf8SequenceLength(reinterpret_cast<const unsigned char *>(p),
                                                          reinterpret_cast<const unsigned char *>(end));
            if (length == 0)
                return false;
            p += length;
        }
        return false;
    }
    // What follows the word is not checked here: "truex" passes, then read() refuses the "x"
    // because it is neither ',' nor '}'.
    bool word(std::string_view expected)
    {
        if (static_cast<std::size_t>(end - p) < expected.size() || std::string_view(p, expected.size()) != expected)
            return false;
        p += expected.size();
        return true;
    }
    bool value(FlatJsonReader::Value &value)
    {
        if (p == end)
            return false;
        const char *start = p;
        using Kind = FlatJsonReader::Kind;
        switch (*p) {
        case '"':
            value.kind = Kind::Text;
            return string(value.text);
        case 't':
        case 'f':
        case 'n':
            value.kind = *p == 'n' ? Kind::Null : Kind::Boolean;
            if (!word(*p == 't' ? "true" : *p == 'f' ? "false" : "null"))
                return false;
            break;
        default:
            // 18 digits stay below 2^64, where the library would switch to a floating-point value;
            // a sign, a fraction or an exponent is refused by the caller's next step
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            // Having no digit covers a leading minus as well as '{' and '['. "0" passes and "07"
            // does not; "12.5" passes as 12, and read() then stops at the dot.
            if (p == start || p - start > 18 || (*start == '0' && p - start > 1))
                return false;
            value.kind = Kind::Unsigned;
        }
        // string() has already set the text without its quotes; the other kinds keep their
        // characters as written.
        if (value.kind != Kind::Text)
            value.text = std::string_view(start, static_cast<std::size_t>(p - start));
        return true;
    }
};

} // namespace

FlatJsonReader::FlatJsonReader(std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        // A key's position in the list is its index in the values; keys past kMaxKeys are not
        // looked up.
        if (m_count < kMaxKeys)
            m_keys[m_count++] = key;
    }
}

bool FlatJsonReader::read(std::string_view text, Values &values) const
{
    // Clears results of an earlier read, so an absent key has a default Value. After a false
    // return some entries may already be filled.
    values.fill(Value());
    Cursor in{text.data(), text.data() + text.size()};
    in.skipSpace();
    if (!in.take('{'))
        return false;
    in.skipSpace();
    if (!in.take('}')) {
        while (true) {
            std::string_view key;
            if (!in.string(key))
                return false;
            in.skipSpace();
            if (!in.take(':'))
                return false;
            in.skipSpace();
            Value value;
            if (!in.value(value))
                return false;
            // Unknown keys are still checked for form, then dropped. A repeated key overwrites:
            // with keys "a" and "b", {"b":1,"b":2} leaves 2 in values[1].
            for (std::size_t i = 0; i < m_count; ++i) {
                if (sameShortText(m_keys[i], key)) {
                    values[i] = value;
                    break;
                }
            }
            in.skipSpace();
            if (in.take('}'))
                break;
            if (!in.take(','))
                return false;
            // The loop now requires another key, so a comma before '}' is refused.
            in.skipSpace();
        }
    }
    in.skipSpace();
    // Anything but white space after the closing brace fails the read.
    return in.p == in.end;
}

} // namespace velto
