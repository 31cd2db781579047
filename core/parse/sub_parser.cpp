#include "sub_parser.h"

#include "flat_json.h"
#include "json_reader.h"
#include "json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

namespace velto {
namespace {

using Object = Outbound::object_t;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Ports outside 0..65535 would make the core reject the whole configuration, not one server.
std::optional<int> parsePort(std::string_view text)
{
    const auto value = parseDecimal(text);
    if (!value || *value < 0 || *value > 65535)
        return std::nullopt;
    return static_cast<int>(*value);
}

// Whether a JSON text nests no deeper than `limit` levels.
bool nestingWithin(std::string_view json, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The fields a record is built from, in the order the payload readers are given them.
enum PayloadKey { kPs, kAdd, kPort, kId, kAid, kNet, kPath, kHost, kTls, kSni, kPayloadKeys };

// One field of a VMess payload, however the payload was read.
struct PayloadField {
    bool present = false; // the key is in the payload, null or not
    bool null = true;     // missing or null
    // The text form: texts as they are, numbers in decimal, true/false as words, a missing key or
    // null as "null".
    std::string_view text = "null";
    FlatJsonReader::Kind kind = FlatJsonReader::Kind::Missing; // read in place: its kind
    const Outbound *value = nullptr;                            // read by the library: its value
};
using PayloadFields = std::array<PayloadField, kPayloadKeys>;

// The value the library would have made for a field read in place that is not a text.
Outbound scalarValue(const PayloadField &field)
{
    switch (field.kind) {
    case FlatJsonReader::Kind::Boolean:
        return Outbound(field.text == "true");
    case FlatJsonReader::Kind::Unsigned: {
        std::uint64_t number = 0;
        std::from_chars(field.text.data(), field.text.data() + field.text.size(), number);
        return Outbound(number);
    }
    default:
        return Outbound(nullptr);
    }
}

// Reads the fields of a payload: in place when it is a flat object of plain values (nearly all),
// otherwise as the library's value, kept in `read`, with the texts of numbers and words in
// `texts`. False when the payload is not a JSON object.
bool readPayload(std::string_view json, PayloadFields &fields, std::optional<Outbound> &read,
                 std::array<std::string, kPayloadKeys> &texts)
{
    static constexpr std::array<std::string_view, kPayloadKeys> keys = {"ps",  "add", "port", "id",  "aid",
                                                                         "net", "path", "host", "tls", "sni"};
    static const FlatJsonReader flat{keys[0], keys[1], keys[2], keys[3], keys[4],
                                     keys[5], keys[6], keys[7], keys[8], keys[9]};
    FlatJsonReader::Values values;
    if (flat.read(json, values)) {
        for (std::size_t i = 0; i < kPayloadKeys; ++i) {
            const FlatJsonReader::Value &value = values[i];
            if (value.kind == FlatJsonReader::Kind::Missing)
                continue;
            fields[i] = {true, value.kind == FlatJsonReader::Kind::Null, value.text, value.kind, nullptr};
        }
        return true;
    }
    // Deeply nested payloads are refused before parsing: copying and encoding JSON recurse.
    if (!nestingWithin(json, 64))
        return false;
    // Only the keys a record is built from; read in time linear in the payload however many
    // keys it holds.
    static const JsonReader reader{keys[0], keys[1], keys[2], keys[3], keys[4],
                                   keys[5], keys[6], keys[7], keys[8], keys[9]};
    read = reader.read(json);
    if (!read || !read->is_object())
        return false;
    for (std::size_t i = 0; i < kPayloadKeys; ++i) {
        const auto it = read->find(keys[i]);
        if (it == read->end())
            continue;
        PayloadField &field = fields[i];
        field.present = true;
        field.null = it->is_null();
        field.value = &*it;
        if (it->is_string()) {
            field.text = it->get_ref<const std::string &>();
        } else if (!field.null) {
            texts[i] = it->dump();
            field.text = texts[i];
        }
    }
    return true;
}

// decodeComponent for a part of a link: the line was checked to be UTF-8 before it was read
// (readLine), and a part cut from it at ASCII delimiters is UTF-8 too, so only a decoded text
// needs checking again.
std::optional<std::string_view> decodeLinkPart(std::string_view raw, std::string &storage)
{
    if (raw.find('%') == std::string_view::npos)
        return raw;
    return decodeComponent(raw, storage);
}

// The server's name from a link's fragment, or the fallback when the link has none; nothing when
// the fragment does not decode.
std::optional<std::string_view> linkName(std::string_view fragment, std::string_view fallback, std::string &storage)
{
    if (fragment.empty())
        return fallback;
    return decodeLinkPart(fragment, storage);
}

// Replaces a Base64 part by its decoded text, kept alive in storage; false when it does not decode.
bool decodeInPlace(std::string_view &part, std::string &storage)
{
    if (!base64DecodeText(part, storage))
        return false;
    part = storage;
    return true;
}

// The texts a link's reading decodes into. One is kept for a whole body, so that their room is
// made once rather than for each link (about one allocation a link besides the record's own);
// each is at most as long as the longest link read.
struct LinkScratch {
    std::string name;    // the name, percent-decoded
    std::string user;    // the user information, decoded
    std::string query;   // the query's decoded names and values
    std::string payload; // a Base64 part decoded: a VMess payload, a Shadowsocks link's old form
    std::string link;    // a link rewritten to its long scheme
};

// Whether any of the 8 bytes of `word` is a control character, DEL or not ASCII (bitwise byte
// tests as in json_text.cpp).
bool mayHoldControl(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    const auto below = [](std::uint64_t w, std::uint64_t n) { return (w - n * ones) & ~w & tops; };
    return (below(word, 0x20) | below(word ^ (0x7f * ones), 1) | (word & tops)) != 0;
}

// A control character: U+0000 to U+001F, U+007F, or U+0080 to U+009F (the text is UTF-8).
bool holdsControl(std::string_view text)
{
    std::size_t i = 0;
    // connection fields are mostly plain ASCII (addresses, ids, keys): 8 bytes a step over them
    std::uint64_t word;
    while (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), !mayHoldControl(word)))
        i += 8;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0)
            return true;
    }
    return false;
}

// Where a record goes while a line is read. Each link is read once, by the functions below, which
// hand the record's keys and values in their fixed order to a sink:
// - ValueSink builds the Outbound value (parseBody, parseLine: the app);
// - TextSink writes the text toCompactJson would give for that value, straight into an output
//   text, with no value built (writeBody: velto-sub, where building and dropping a value per
//   record cost more than reading the link).
// Fields that reach the core's connection settings (server, uuid, password, tls.server_name,
// transport path/host/Host, obfs password) are handed over through `connection`: a control
// character there drops the whole record, as one there can make the core refuse the whole
// configuration. The name ("tag") may hold them: it is escaped and only shown.
//
// begin(), open() and openList() are told how many keys or items the object or list will get, so
// that ValueSink makes room for exactly those (a record's room is most of its memory; a count
// too small costs a copy, never a wrong record).
//
// A sink's record ends with finish(ok): false drops what was written of it.
class ValueSink {
public:
    // `number`: the record's place in its list, put in front of its name ("3-name"); none for a
    // single line.
    explicit ValueSink(std::optional<std::size_t> number = std::nullopt) : m_number(number) {}

    void begin(std::size_t keys)
    {
        m_record = Outbound(Outbound::value_t::object);
        m_open[0] = &m_record.get_ref<Object &>();
        m_open[0]->reserve(keys);
        m_depth = 0;
        m_clean = true;
    }
    void open(std::string_view key, std::size_t keys)
    {
        Object &object = put(key, Outbound::value_t::object).get_ref<Object &>();
        object.reserve(keys);
        m_open[++m_depth] = &object;
    }
    void openList(std::string_view key, std::size_t items)
    {
        m_list = &put(key, Outbound::value_t::array).get_ref<Outbound::array_t &>();
        m_list->reserve(items);
        m_open[++m_depth] = nullptr; // a list takes items only, through m_list
    }
    void close() { --m_depth; }
    void item(std::string_view text) { m_list->emplace_back(std::string(text)); }

    void text(std::string_view key, const char *value) { put(key, value); }
    void text(std::string_view key, std::string_view value) { put(key, value); }
    void text(std::string_view key, std::string &&value) { put(key, std::move(value)); }
    template <typename Text>
    void connection(std::string_view key, Text &&value)
    {
        m_clean = m_clean && !holdsControl(std::string_view(value));
        text(key, std::forward<Text>(value));
    }
    // Any JSON value; a text is checked as a connection field.
    void connectionValue(std::string_view key, const Outbound &value)
    {
        if (value.is_string())
            m_clean = m_clean && !holdsControl(value.get_ref<const std::string &>());
        put(key, value);
    }
    void integer(std::string_view key, std::int64_t value) { put(key, value); }
    void boolean(std::string_view key, bool value) { put(key, value); }
    void tag(std::string_view name)
    {
        std::string text;
        char digits[24];
        char *end = digits;
        if (m_number) {
            end = std::to_chars(digits, digits + sizeof digits, *m_number).ptr;
            *end++ = '-';
        }
        text.reserve(static_cast<std::size_t>(end - digits) + name.size());
        text.append(digits, end);
        text += name;
        put("tag", std::move(text));
    }

    std::optional<Outbound> finish(bool ok)
    {
        if (!ok || !m_clean)
            return std::nullopt;
        return std::move(m_record);
    }

private:
    // Records are built key by key in their fixed order, with room made up front (ordered_json
    // keeps its keys const, so growing an object copies every value deeply): an object is made
    // before its values, so that a record lies in memory in the order it is read, which halves
    // the time of copying a list. An open object is always the last member of its parent, so the
    // pointers stay valid. Each value is made in its place from what it is made of, with no
    // temporary value moved in and destroyed.
    template <typename Value>
    Outbound &put(std::string_view key, Value &&value)
    {
        return m_open[m_depth]->emplace_back(key, std::forward<Value>(value)).second;
    }

    std::optional<std::size_t> m_number;
    Outbound m_record;
    Object *m_open[4] = {};         // the open objects, the record first
    Outbound::array_t *m_list = {}; // the open list, when the innermost is one
    int m_depth = 0;
    bool m_clean = true;
};

class TextSink {
public:
    TextSink(std::string &out, std::size_t number) : m_out(out), m_number(number), m_mark(out.size()) {}

    void begin(std::size_t)
    {
        m_mark = m_out.size();
        m_out += '{';
        m_depth = 0;
        m_first[0] = true;
        m_clean = true;
        m_places = {};
    }
    void open(std::string_view key, std::size_t) { enter(key, '{'); }
    void openList(std::string_view key, std::size_t) { enter(key, '['); }
    void close() { m_out += m_closer[m_depth--]; }
    void item(std::string_view text)
    {
        comma();
        appendJsonString(m_out, text);
    }

    void text(std::string_view key, std::string_view value)
    {
        name(key);
        appendJsonString(m_out, value);
    }
    void connection(std::string_view key, std::string_view value)
    {
        m_clean = m_clean && !holdsControl(value);
        name(key);
        const std::size_t begin = m_out.size();
        appendJsonString(m_out, value);
        if (m_depth == 0 && key == "server") {
            m_places.serverBegin = begin;
            m_places.serverEnd = m_out.size();
        }
    }
    void connectionValue(std::string_view key, const Outbound &value)
    {
        if (value.is_string())
            m_clean = m_clean && !holdsControl(value.get_ref<const std::string &>());
        name(key);
        appendCompactJson(m_out, value);
    }
    void integer(std::string_view key, std::int64_t value)
    {
        name(key);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_out.append(digits, end);
    }
    void boolean(std::string_view key, bool value)
    {
        name(key);
        m_out += value ? "true" : "false";
    }
    void tag(std::string_view tagName)
    {
        // "<number>-<name>": digits and "-" need no escaping, so they go in after the opening quote
        name("tag");
        const std::size_t quote = m_out.size();
        appendJsonString(m_out, tagName);
        char digits[24];
        char *end = std::to_chars(digits, digits + sizeof digits, m_number).ptr;
        *end++ = '-';
        m_out.insert(quote + 1, digits, static_cast<std::size_t>(end - digits));
        m_places.tagBegin = quote;
        m_places.tagEnd = m_out.size();
    }
    // Where this record's tag and server are in the output, once it is finished.
    const SubParser::RecordPlaces &places() const { return m_places; }

    bool finish(bool ok)
    {
        if (!ok || !m_clean) {
            m_out.resize(m_mark);
            return false;
        }
        m_out += '}';
        return true;
    }

private:
    void comma()
    {
        if (!m_first[m_depth])
            m_out += ',';
        m_first[m_depth] = false;
    }
    // Keys are our own ASCII literals: nothing in them needs escaping. (A view: a literal's
    // length is known where it is written, no strlen at run time.)
    void name(std::string_view key)
    {
        comma();
        m_out += '"';
        m_out += key;
        m_out.append("\":", 2);
    }
    void enter(std::string_view key, char opener)
    {
        name(key);
        m_out += opener;
        ++m_depth;
        m_first[m_depth] = true;
        m_closer[m_depth] = opener == '{' ? '}' : ']';
    }

    std::string &m_out;
    std::size_t m_number;
    std::size_t m_mark; // where this record's text begins
    bool m_first[4] = {};
    char m_closer[4] = {};
    int m_depth = 0;
    bool m_clean = true;
    SubParser::RecordPlaces m_places;
};

// The fields a transport block is read from; nullopt where absent.
struct TransportFields {
    std::optional<std::string_view> type;
    std::optional<std::string_view> path;
    std::optional<std::string_view> host;
    std::optional<std::string_view> serviceName;
};

// The block of a transport kind that has one (ws, grpc, httpupgrade).
bool hasTransport(const TransportFields &fields)
{
    return fields.type
           && (equalsLiteral(*fields.type, "ws") || equalsLiteral(*fields.type, "grpc")
               || equalsLiteral(*fields.type, "httpupgrade"));
}

template <typename Sink>
void writeTransport(Sink &out, const TransportFields &fields)
{
    const std::string_view kind = *fields.type;
    const bool ws = equalsLiteral(kind, "ws"), grpc = equalsLiteral(kind, "grpc");
    const bool hostHeader = ws && fields.host && !fields.host->empty();
    out.open("transport", grpc ? 2 : ws ? 2 + hostHeader : 3);
    if (ws) {
        out.text("type", "ws");
        out.connection("path", fields.path.value_or("/"));
        if (hostHeader) {
            out.open("headers", 1);
            out.connection("Host", *fields.host);
            out.close();
        }
    } else if (grpc) {
        out.text("type", "grpc");
        out.text("service_name", fields.serviceName.value_or(""));
    } else {
        out.text("type", "httpupgrade");
        out.connection("path", fields.path.value_or("/"));
        out.connection("host", fields.host.value_or(""));
    }
    out.close();
}

// The query parameters a VLESS or Trojan link is read from, gathered in one pass: looked up one
// by one, each of about fourteen names went through a dozen parameters. A repeated name keeps
// its last value, as with QueryParameters::find.
class LinkParameters {
public:
    std::optional<std::string_view> flow, security, type, path, host, serviceName, allowInsecure, insecure, alpn, sni,
        fp, pbk, sid;

    explicit LinkParameters(const QueryParameters &params)
    {
        params.forEach([this](std::string_view name, std::string_view value) {
            if (std::optional<std::string_view> *field = fieldFor(name))
                *field = value;
        });
    }

private:
    std::optional<std::string_view> *fieldFor(std::string_view name)
    {
        const auto is = [name](const auto &known) { return equalsLiteral(name, known); };
        switch (name.size()) {
        case 2:
            return is("fp") ? &fp : nullptr;
        case 3:
            return is("sni") ? &sni : is("sid") ? &sid : is("pbk") ? &pbk : nullptr;
        case 4:
            return is("type")   ? &type
                   : is("flow") ? &flow
                   : is("path") ? &path
                   : is("host") ? &host
                   : is("alpn") ? &alpn
                                : nullptr;
        case 8:
            return is("security") ? &security : is("insecure") ? &insecure : nullptr;
        case 11:
            return is("serviceName") ? &serviceName : nullptr;
        case 13:
            return is("allowInsecure") ? &allowInsecure : nullptr;
        default:
            return nullptr;
        }
    }
};

// The "tls" block of a VLESS or Trojan link, when its security is tls or reality.
template <typename Sink>
void writeTls(Sink &out, const UriParts &uri, const LinkParameters &params, std::string_view security)
{
    const bool insecure = params.allowInsecure == "1" || params.insecure == "1";
    const auto &alpn = params.alpn;
    const bool reality = equalsLiteral(security, "reality");
    out.open("tls", 3 + insecure + alpn.has_value() + reality);
    out.boolean("enabled", true);
    out.connection("server_name", params.sni.value_or(params.host.value_or(uri.host)));

    out.open("utls", 2);
    out.boolean("enabled", true);
    out.text("fingerprint", params.fp.value_or("chrome"));
    out.close();

    if (insecure)
        out.boolean("insecure", true);

    if (alpn) {
        out.openList("alpn", static_cast<std::size_t>(std::count(alpn->begin(), alpn->end(), ',')) + 1);
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = alpn->find(',', start);
            out.item(alpn->substr(start, comma - start));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        out.close();
    }

    if (reality) {
        out.open("reality", 3);
        out.boolean("enabled", true);
        out.text("public_key", params.pbk.value_or(""));
        out.text("short_id", params.sid.value_or(""));
        out.close();
    }
    out.close();
}

template <typename Sink>
bool vlessTrojan(Sink &out, std::string_view link, std::string_view type, LinkScratch &scratch)
{
    const auto uri = readUri(link);
    if (!uri)
        return false;
    const auto query = parseQuery(uri->query, scratch.query);
    if (!query)
        return false;

    const auto tag = linkName(uri->fragment, type, scratch.name);
    if (!tag)
        return false;
    const auto user = decodeLinkPart(uri->userInfo, scratch.user);
    if (!user)
        return false;
    const LinkParameters params(*query);
    const bool vless = equalsLiteral(type, "vless");
    const auto flow = vless ? params.flow : std::nullopt;
    const bool hasFlow = flow && !flow->empty();
    const std::string_view security = params.security.value_or(vless ? "none" : "tls");
    const bool tls = equalsLiteral(security, "tls") || equalsLiteral(security, "reality");
    const TransportFields fields{params.type, params.path, params.host, params.serviceName};
    const bool transport = hasTransport(fields);

    out.begin(5 + hasFlow + tls + transport);
    out.text("type", type);
    out.tag(*tag);
    out.connection("server", uri->host);
    out.integer("server_port", uri->port);
    if (vless) {
        out.connection("uuid", *user);
        if (hasFlow)
            out.text("flow", *flow);
    } else {
        out.connection("password", *user);
    }
    if (tls)
        writeTls(out, *uri, params, security);
    if (transport)
        writeTransport(out, fields);
    return true;
}

template <typename Sink>
bool vmess(Sink &out, std::string_view link, LinkScratch &scratch)
{
    std::string_view payload = link.substr(8);
    // a "#name" after the payload is common; the name comes from "ps" anyway
    payload = payload.substr(0, payload.find('#'));
    if (!base64DecodeText(payload, scratch.payload))
        return false;
    PayloadFields fields;
    std::optional<Outbound> read;
    std::array<std::string, kPayloadKeys> texts;
    if (!readPayload(scratch.payload, fields, read, texts))
        return false;
    const PayloadField &host = fields[kHost];
    const std::string_view netText = fields[kNet].null ? "tcp" : fields[kNet].text;
    const std::string_view pathText = fields[kPath].null ? "/" : fields[kPath].text;
    const std::string_view hostText = host.null ? "" : host.text;

    const auto port = parsePort(fields[kPort].text);
    if (!port)
        return false;
    const auto alterId = parseDecimal(fields[kAid].null ? "0" : fields[kAid].text);
    const bool tls = equalsLiteral(fields[kTls].text, "tls");
    const TransportFields transport{netText, pathText, hostText, std::nullopt};
    const bool hasTransportBlock = hasTransport(transport);

    out.begin(7 + tls + hasTransportBlock);
    out.text("type", "vmess");
    out.tag(fields[kPs].null ? "vmess" : fields[kPs].text);
    out.connection("server", fields[kAdd].text);
    out.integer("server_port", *port);
    out.connection("uuid", fields[kId].text);
    out.integer("alter_id", alterId.value_or(0));
    out.text("security", "auto");

    if (tls) {
        out.open("tls", 2);
        out.boolean("enabled", true);
        const PayloadField &sni = fields[kSni];
        static const PayloadField null;
        const PayloadField *serverName = &null;
        if (!sni.null && !sni.text.empty())
            serverName = &sni;
        else if (!host.null)
            serverName = &host;
        else if (fields[kAdd].present)
            serverName = &fields[kAdd];
        // the field's JSON value as it is: a number stays a number
        if (serverName->value)
            out.connectionValue("server_name", *serverName->value);
        else if (serverName->kind == FlatJsonReader::Kind::Text)
            out.connection("server_name", serverName->text);
        else
            out.connectionValue("server_name", scalarValue(*serverName));
        out.close();
    }

    if (hasTransportBlock)
        writeTransport(out, transport);
    return true;
}

template <typename Sink>
bool ss(Sink &out, std::string_view link, LinkScratch &scratch)
{
    std::string_view rest = link.substr(5);
    std::string_view name = "ss";
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        // decoded as a URI fragment: raw non-ASCII names (flags, letters) are common
        const auto decoded = decodeLinkPart(rest.substr(hash + 1), scratch.name);
        if (!decoded)
            return false;
        name = *decoded;
        rest = rest.substr(0, hash);
    }
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        const std::string_view query = rest.substr(q + 1);
        if (contains(query, "plugin=") || contains(query, "type=ws"))
            return false;
        rest = rest.substr(0, q);
    }
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);

    // The old form encodes everything, the new one only the user information.
    if (!contains(rest, "@") && !decodeInPlace(rest, scratch.payload))
        return false;
    const std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos)
        return false;
    std::string_view user = rest.substr(0, at);
    const std::string_view hostPart = rest.substr(at + 1);

    if (!contains(user, ":") && !decodeInPlace(user, scratch.user))
        return false;
    const std::size_t colon = user.find(':');
    const std::size_t portColon = hostPart.rfind(':');
    if (colon == std::string_view::npos || portColon == std::string_view::npos)
        return false;
    const auto port = parsePort(hostPart.substr(portColon + 1));
    if (!port)
        return false;

    out.begin(6);
    out.text("type", "shadowsocks");
    out.tag(name);
    out.connection("server", hostPart.substr(0, portColon));
    out.integer("server_port", *port);
    out.text("method", user.substr(0, colon));
    out.connection("password", user.substr(colon + 1));
    return true;
}

template <typename Sink>
bool hy2(Sink &out, std::string_view link, LinkScratch &scratch)
{
    if (startsWithLiteral(link, "hy2://")) {
        scratch.link.assign("hysteria2://");
        scratch.link += link.substr(6);
        link = scratch.link;
    }
    const auto uri = readUri(link);
    if (!uri)
        return false;
    const auto params = parseQuery(uri->query, scratch.query);
    if (!params)
        return false;
    const auto tag = linkName(uri->fragment, "hy2", scratch.name);
    if (!tag)
        return false;
    const auto password = decodeLinkPart(uri->userInfo, scratch.user);
    if (!password)
        return false;

    const auto obfs = params->find("obfs");
    const bool insecure = params->find("insecure") == "1";

    out.begin(6 + obfs.has_value());
    out.text("type", "hysteria2");
    out.tag(*tag);
    out.connection("server", uri->host);
    out.integer("server_port", uri->hasPort ? uri->port : 443);
    out.connection("password", *password);
    if (obfs) {
        out.open("obfs", 2);
        out.text("type", *obfs);
        out.connection("password", params->valueOr("obfs-password", ""));
        out.close();
    }
    out.open("tls", 2 + insecure);
    out.boolean("enabled", true);
    out.connection("server_name", params->valueOr("sni", uri->host));
    if (insecure)
        out.boolean("insecure", true);
    out.close();
    return true;
}

// Reads one trimmed line into the sink; the sink's finish() says whether it became a record.
// `utf8Known`: the line comes from a text already checked as a whole.
template <typename Sink>
auto readLine(Sink &out, std::string_view line, LinkScratch &scratch, bool utf8Known = false)
{
    bool ok = false;
    try {
        // every text a record takes from the line must itself be UTF-8
        if (utf8Known || isValidUtf8(line)) {
            if (startsWithLiteral(line, "vless://"))
                ok = vlessTrojan(out, line, "vless", scratch);
            else if (startsWithLiteral(line, "trojan://"))
                ok = vlessTrojan(out, line, "trojan", scratch);
            else if (startsWithLiteral(line, "vmess://"))
                ok = vmess(out, line, scratch);
            else if (startsWithLiteral(line, "ss://"))
                ok = ss(out, line, scratch);
            else if (startsWithLiteral(line, "hysteria2://") || startsWithLiteral(line, "hy2://"))
                ok = hy2(out, line, scratch);
        }
    } catch (const std::exception &) {
        // an unreadable line is dropped like any other
        ok = false;
    }
    return out.finish(ok);
}

// Calls `take` with every trimmed line of text that contains "://", until it returns false;
// lines end at CR LF, LF or CR. False when `take` stopped it.
template <typename Take>
bool forEachLinkLine(std::string_view text, Take &&take)
{
    const char *base = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    std::size_t lf = 0; // the next LF at or after start; found by memchr, reused across CR-only lines
    bool lfKnown = false;
    while (start < size) {
        if (!lfKnown || lf < start) {
            const void *hit = std::memchr(base + start, '\n', size - start);
            lf = hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - base) : size;
            lfKnown = true;
        }
        std::size_t end = lf;
        if (const void *cr = std::memchr(base + start, '\r', end - start))
            end = static_cast<std::size_t>(static_cast<const char *>(cr) - base);
        const std::string_view line = trimText(text.substr(start, end - start));
        if (contains(line, "://") && !take(line))
            return false;
        start = end + 1;
        if (end + 1 < size && base[end] == '\r' && base[end + 1] == '\n')
            ++start;
    }
    return true;
}

// Decodes a Base64 body piece by piece into `buffer` and hands `take` the decoded text in blocks
// that end at a line break (or at the end), so that no line and no UTF-8 sequence is cut between
// two blocks. The buffer holds a block and the start of the next line, never the whole text: on
// the virtual machines we measured, the first touch of each fresh 4 KiB page costs about 6 µs,
// more than decoding it. False when the body is not strict Base64 or `take` returned false.
template <typename Take>
bool forEachDecodedBlock(std::string_view body, std::string &buffer, Take &&take)
{
    Base64Decoder decoder(body);
    if (!decoder.wellFormed())
        return false;
    buffer.clear();
    while (!decoder.done()) {
        if (!decoder.decodeNext(buffer, SubParser::kBase64Piece))
            return false;
        std::size_t end = buffer.size();
        if (!decoder.done()) {
            end = buffer.find_last_of("\r\n");
            if (end == std::string::npos)
                continue; // a line longer than a piece: the buffer grows to hold it
            ++end;
        }
        if (!take(std::string_view(buffer).substr(0, end)))
            return false;
        buffer.erase(0, end);
    }
    return true;
}

// Calls `take(line, utf8Known)` with every link line of a body, until it returns false. The body
// is Base64-decoded first when it holds no "://" and decodes cleanly; otherwise it is read as it
// is (and without "://" it has no links). Returns whether what `take` was given stands: false
// only for a `provisional` reading (see below) of a body that proved not to decode.
template <typename Take>
bool forEachBodyLine(std::string_view body, Take &&take, bool provisional = false)
{
    const std::string_view trimmed = trimText(body);
    if (contains(trimmed, "://")) {
        forEachLinkLine(trimmed, [&](std::string_view line) { return take(line, false); });
        return true;
    }
    std::string buffer;
    buffer.reserve(SubParser::kBase64Piece + 4096);
    const auto utf8 = [](std::string_view block) { return isValidUtf8(block); };
    if (provisional) {
        // The caller holds all it is given until the end and drops it all on false: the Base64 is
        // read once, each block checked as it comes; after the last record taken, the rest is
        // only checked.
        bool reading = true;
        return forEachDecodedBlock(trimmed, buffer, [&](std::string_view block) {
            if (!utf8(block))
                return false;
            if (reading)
                reading = forEachLinkLine(block, [&](std::string_view line) { return take(line, true); });
            return true;
        });
    }
    // Twice through the Base64: first to see that all of it decodes to UTF-8 (a body that does
    // not has no links, and no record may have been handed over by then), then to read the lines.
    if (!forEachDecodedBlock(trimmed, buffer, utf8))
        return true; // nothing was handed over
    forEachDecodedBlock(trimmed, buffer, [&](std::string_view block) {
        return forEachLinkLine(block, [&](std::string_view line) { return take(line, true); });
    });
    return true;
}

// The records of a body written to `out` as text, separated by ","; `written(sink)` after each.
// A provisional reading (see forEachBodyLine) of a body that proves not to decode leaves `out`
// as it was and gives 0.
template <typename Written>
std::size_t writeRecords(std::string_view body, std::string &out, Written &&written, bool provisional = false)
{
    const std::size_t start = out.size();
    std::size_t count = 0;
    LinkScratch scratch;
    const bool stands = forEachBodyLine(
        body,
        [&](std::string_view line, bool utf8Known) {
            const std::size_t mark = out.size();
            if (count > 0)
                out += ',';
            TextSink sink(out, count);
            if (!readLine(sink, line, scratch, utf8Known)) {
                out.resize(mark);
                return true;
            }
            ++count;
            written(sink);
            return count < SubParser::kMaxServers;
        },
        provisional);
    if (!stands) {
        out.resize(start);
        return 0;
    }
    return count;
}

// The records of a body, numbered, handed to `take` one at a time; the same as
// parseLinks(bodyToLines(body)), without copying every line first.
template <typename Take>
void readRecords(std::string_view body, Take &&take)
{
    std::size_t count = 0;
    LinkScratch scratch;
    forEachBodyLine(body, [&](std::string_view line, bool utf8Known) {
        ValueSink sink(count);
        auto record = readLine(sink, line, scratch, utf8Known);
        if (!record)
            return true;
        ++count;
        take(std::move(*record));
        return count < SubParser::kMaxServers;
    });
}

} // namespace

void SubParser::parseBody(std::string_view body, const std::function<void(Outbound &&)> &take)
{
    readRecords(body, take);
}

std::vector<Outbound> SubParser::parseBody(std::string_view body)
{
    std::vector<Outbound> records;
    readRecords(body, [&records](Outbound &&record) { records.push_back(std::move(record)); });
    return records;
}

std::size_t SubParser::writeBody(std::string_view body, std::string &out, const std::function<void(std::string &)> &flush,
                                 std::size_t flushAt)
{
    return writeRecords(body, out, [&](const TextSink &) {
        if (out.size() >= flushAt)
            flush(out);
    });
}

std::size_t SubParser::writeBody(std::string_view body, std::string &out, std::vector<RecordPlaces> &places)
{
    const std::size_t start = places.size();
    const std::size_t count =
        writeRecords(body, out, [&](const TextSink &sink) { places.push_back(sink.places()); }, true);
    places.resize(start + count);
    return count;
}

std::vector<std::string> SubParser::bodyToLines(std::string_view body)
{
    std::vector<std::string> lines;
    forEachBodyLine(body, [&lines](std::string_view line, bool) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

std::vector<Outbound> SubParser::parseLinks(const std::vector<std::string> &lines)
{
    std::vector<Outbound> records;
    records.reserve(std::min(lines.size(), kMaxServers));
    LinkScratch scratch;
    for (const std::string &line : lines) {
        if (records.size() == kMaxServers)
            break;
        ValueSink sink(records.size());
        if (auto record = readLine(sink, trimText(line), scratch))
            records.push_back(std::move(*record));
    }
    return records;
}

std::optional<Outbound> SubParser::parseLine(std::string_view line)
{
    ValueSink sink;
    LinkScratch scratch;
    return readLine(sink, line, scratch);
}

} // namespace velto
