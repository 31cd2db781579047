#include "json_text.h"

#include "text_codec.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

// ASCII bytes written as they are: all but the control characters, '"' and '\'.
constexpr std::array<bool, 128> makePlainTable()
{
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}
constexpr auto kPlain = makePlainTable();

// Whether any of the 8 bytes of `word` is not written as it is: a control character, '"', '\'
// or a byte of a multi-byte letter. (Bitwise byte tests: a byte below n leaves its top bit in
// `word - n*ones` and not in `word`; a byte equal to c is a zero byte in `word ^ c*ones`.)
bool needsCare(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    const auto below = [](std::uint64_t w, std::uint64_t n) { return (w - n * ones) & ~w & tops; };
    return ((below(word, 0x20) | below(word ^ ('"' * ones), 1) | below(word ^ ('\\' * ones), 1)) | (word & tops)) != 0;
}

// The library's own type_error for text that is not UTF-8.
[[noreturn]] void throwNotUtf8(std::string_view text)
{
    (void)Json(std::string(text)).dump();
    // not reached while both checks agree (RFC 3629); a scan must never go on from here
    throw Json::type_error::create(316, "invalid UTF-8 byte", nullptr);
}

// Escapes as the library's own writer does: the two-letter forms where they exist, \u00xx for
// the other control characters, everything else (non-ASCII included) as it is. The UTF-8 is
// checked in the same pass (strings are written far more often than they are broken).
void appendString(std::string &out, std::string_view text)
{
    const std::size_t start = out.size();
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    const auto *run = p; // the first byte not yet copied
    while (p < end) {
        // most texts (addresses, ids, keys) are plain ASCII: 8 bytes a step over them
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), !needsCare(word))) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c < 0x80 && kPlain[c]) {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(p, end);
            if (length == 0) {
                out.resize(start);
                throwNotUtf8(text);
            }
            p += length;
            continue;
        }
        out.append(reinterpret_cast<const char *>(run), reinterpret_cast<const char *>(p));
        run = ++p;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static const char *hex = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(reinterpret_cast<const char *>(run), reinterpret_cast<const char *>(end));
    out += '"';
}

template <typename Integer>
void appendInteger(std::string &out, Integer value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &item : value.get_ref<const Json::object_t &>()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, item.first);
            out += ':';
            append(out, item.second);
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &item : value.get_ref<const Json::array_t &>()) {
            if (!first)
                out += ',';
            first = false;
            append(out, item);
        }
        out += ']';
        return;
    }
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string &>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        appendInteger(out, value.get<Json::number_integer_t>());
        return;
    case Json::value_t::number_unsigned:
        appendInteger(out, value.get<Json::number_unsigned_t>());
        return;
    case Json::value_t::null:
        out += "null";
        return;
    default:
        // floating-point numbers, binary values and the rest: the library's own text
        out += value.dump(-1, ' ', false, Json::error_handler_t::strict);
        return;
    }
}

} // namespace

std::string toCompactJson(const nlohmann::ordered_json &value)
{
    std::string out;
    append(out, value);
    return out;
}

std::string toCompactJson(const std::vector<nlohmann::ordered_json> &values)
{
    std::string out;
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        append(out, values[i]);
    }
    out += ']';
    return out;
}

void appendCompactJson(std::string &out, const nlohmann::ordered_json &value)
{
    append(out, value);
}

void appendJsonString(std::string &out, std::string_view text)
{
    appendString(out, text);
}

} // namespace velto
