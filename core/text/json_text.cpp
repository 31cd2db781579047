#include "json_text.h"

#include "text_codec.h"

#include <charconv>

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

// Escapes as the library's own writer does: the two-letter forms where they exist, \u00xx for
// the other control characters, everything else (non-ASCII included) as it is.
void appendString(std::string &out, std::string_view text)
{
    if (!isValidUtf8(text))
        (void)Json(std::string(text)).dump(); // throws the library's type_error for broken UTF-8
    out += '"';
    const char *p = text.data();
    const char *end = p + text.size();
    const char *run = p;
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p);
        run = p + 1;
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
    out.append(run, end);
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
