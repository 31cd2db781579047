/*
 * Reads JSON answers leniently and turns their values into Qt types without throwing on malformed
 * text. parseObject yields the owning object, field looks up a member in it, and truncated or
 * textForm converts what was found. Pointers from field lead into that object, so it must outlive
 * them.
 */
#include "service_json.h"

#include "text_codec.h"

#include <cmath>
#include <limits>
#include <vector>

namespace velto::servicejson {

namespace {

// Compact output; the replace handler substitutes invalid UTF-8, where the default handler would
// throw.
std::string scalarText(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Renders without recursion: an answer may nest lists deeply enough to exhaust the stack.
std::string containerText(const Json &root)
{
    // One open container: next is the child still to be written, and first suppresses the comma
    // before the first child. For {"a":[1,2]} the stack holds two frames while 1 and 2 are
    // written.
    struct Frame {
        const Json *node;
        Json::const_iterator next;
        bool first;
    };
    std::string out;
    std::vector<Frame> stack;
    const auto open = [&](const Json &node) {
        out += node.is_object() ? '{' : '[';
        stack.push_back({&node, node.cbegin(), true});
    };
    open(root);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.node->cend()) {
            out += frame.node->is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (!frame.first)
            out += ',';
        frame.first = false;
        if (frame.node->is_object()) {
            // Wrapping the key in a Json value gets it quoted and escaped like any other string.
            out += scalarText(Json(frame.next.key()));
            out += ':';
        }
        const Json &child = frame.next.value();
        // Advance before open(): its push_back may move the frames, so frame must not be touched
        // afterwards. child stays usable because it refers to the document, not the stack.
        ++frame.next;
        if (child.is_structured())
            open(child); // invalidates frame
        else
            out += scalarText(child);
    }
    return out;
}

} // namespace

std::optional<Json> parseObject(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    Json value = Json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

const Json *field(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    // An explicit null counts as absent, so callers handle both with one nullptr check.
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> truncated(const Json &value)
{
    constexpr qint64 maxInt = std::numeric_limits<qint64>::max();
    constexpr qint64 minInt = std::numeric_limits<qint64>::min();
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<qint64>();
    case Json::value_t::number_unsigned: {
        const auto n = value.get<std::uint64_t>();
        // Values above the signed range saturate at maxInt; a plain cast would turn them negative.
        return n > static_cast<std::uint64_t>(maxInt) ? maxInt : static_cast<qint64>(n);
    }
    case Json::value_t::number_float: {
        // Rounds toward zero, so -2.7 becomes -2.
        const double d = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or past it saturates instead of overflowing.
        if (d >= 9223372036854775808.0)
            return maxInt;
        if (d <= -9223372036854775808.0)
            return minInt;
        return static_cast<qint64>(d);
    }
    default:
        return std::nullopt;
    }
}

QString textForm(const Json &value)
{
    // Strings are returned bare, whereas scalarText would add quotes and escapes.
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_structured())
        return QString::fromStdString(containerText(value));
    return QString::fromStdString(scalarText(value));
}

QString trimmed(const QString &text)
{
    // Kept in a named local because the view handed to trimText points into its bytes.
    const QByteArray utf8 = text.toUtf8();
    const std::string_view kept = trimText(std::string_view(utf8.constData(), utf8.size()));
    return QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
}

} // namespace velto::servicejson
