#include "sub_parser.h"

#include <cstring>
#include <exception>
#include <utility>

namespace velto {
namespace {

using Object = Outbound::object_t;

Outbound newObject(std::size_t keys)
{
    Outbound object(Outbound::value_t::object);
    object.get_ref<Object &>().reserve(keys);
    return object;
}

// Appends a key the record does not have yet; records are built key by key in their fixed order.
void put(Outbound &object, const char *key, Outbound value)
{
    object.get_ref<Object &>().emplace_back(key, std::move(value));
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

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

// Deeply nested payloads are refused before parsing: copying and encoding JSON recurse.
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

// The text form of a VMess field: texts as they are, numbers in decimal, true/false as words,
// a missing key or null as "null".
std::string textForm(const Outbound *value)
{
    if (value == nullptr || value->is_null())
        return "null";
    if (value->is_string())
        return value->get_ref<const std::string &>();
    return value->dump();
}

const Outbound *field(const Outbound &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool missingOrNull(const Outbound *value) { return value == nullptr || value->is_null(); }

// The server's name from a link's fragment, or the fallback when the link has none; nothing when
// the fragment does not decode.
std::optional<std::string> linkName(std::string_view fragment, std::string_view fallback)
{
    if (fragment.empty())
        return std::string(fallback);
    return decodeComponent(fragment);
}

// Replaces a Base64 part by its decoded text, kept alive in storage; false when it does not decode.
bool decodeInPlace(std::string_view &part, std::string &storage)
{
    auto decoded = base64DecodeText(part);
    if (!decoded)
        return false;
    storage = std::move(*decoded);
    part = storage;
    return true;
}

} // namespace

// The body as text: Base64-decoded into `storage` when it holds no "://" and decodes cleanly.
std::string_view SubParser::bodyText(std::string_view body, std::string &storage)
{
    const std::string_view trimmed = trimText(body);
    if (contains(trimmed, "://"))
        return trimmed;
    auto plain = b64(trimmed);
    if (!plain)
        return trimmed;
    storage = std::move(*plain);
    return storage;
}

namespace {

// Calls `take` with every trimmed line of text that contains "://"; lines end at CR LF, LF or CR.
template <typename Take>
void forEachLinkLine(std::string_view text, Take &&take)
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
        if (contains(line, "://"))
            take(line);
        start = end + 1;
        if (end + 1 < size && base[end] == '\r' && base[end + 1] == '\n')
            ++start;
    }
}

// Replaces the record's tag by "<number>-<tag>".
void numberTag(Outbound &record, std::size_t number)
{
    Outbound &tag = record["tag"];
    std::string prefix = std::to_string(number);
    prefix += '-';
    if (tag.is_string())
        tag.get_ref<std::string &>().insert(0, prefix);
    else
        tag = prefix + tag.dump();
}

} // namespace

void SubParser::parseBody(std::string_view body, const std::function<void(Outbound &&)> &take)
{
    // the same as parseLinks(bodyToLines(body)), without copying every line first
    std::string storage;
    std::size_t count = 0;
    forEachLinkLine(bodyText(body, storage), [&](std::string_view line) {
        auto record = parseLine(line);
        if (!record)
            return;
        numberTag(*record, count++);
        take(std::move(*record));
    });
}

std::vector<Outbound> SubParser::parseBody(std::string_view body)
{
    std::vector<Outbound> records;
    parseBody(body, [&records](Outbound &&record) { records.push_back(std::move(record)); });
    return records;
}

std::vector<std::string> SubParser::bodyToLines(std::string_view body)
{
    std::string storage;
    std::vector<std::string> lines;
    forEachLinkLine(bodyText(body, storage), [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<Outbound> SubParser::parseLinks(const std::vector<std::string> &lines)
{
    std::vector<Outbound> records;
    records.reserve(lines.size());
    for (const std::string &line : lines) {
        auto record = parseLine(trimText(line));
        if (!record)
            continue;
        numberTag(*record, records.size());
        records.push_back(std::move(*record));
    }
    return records;
}

std::optional<Outbound> SubParser::parseLine(std::string_view line)
{
    try {
        // every text a record takes from the line must itself be UTF-8
        if (!isValidUtf8(line))
            return std::nullopt;
        if (startsWith(line, "vless://"))
            return vlessTrojan(line, "vless");
        if (startsWith(line, "trojan://"))
            return vlessTrojan(line, "trojan");
        if (startsWith(line, "vmess://"))
            return vmess(line);
        if (startsWith(line, "ss://"))
            return ss(line);
        if (startsWith(line, "hysteria2://") || startsWith(line, "hy2://"))
            return hy2(line);
    } catch (const std::exception &) {
        // an unreadable line is dropped like any other
    }
    return std::nullopt;
}

std::optional<Outbound> SubParser::vlessTrojan(std::string_view link, std::string_view type)
{
    const auto uri = readUri(link);
    if (!uri)
        return std::nullopt;
    const auto params = parseQuery(uri->query);
    if (!params)
        return std::nullopt;

    auto tag = linkName(uri->fragment, type);
    if (!tag)
        return std::nullopt;
    auto user = decodeComponent(uri->userInfo);
    if (!user)
        return std::nullopt;

    Outbound record = newObject(10);
    put(record, "type", std::string(type));
    put(record, "tag", std::move(*tag));
    put(record, "server", std::string(uri->host));
    put(record, "server_port", uri->port);
    if (type == "vless") {
        put(record, "uuid", std::move(*user));
        const auto flow = params->find("flow");
        if (flow && !flow->empty())
            put(record, "flow", std::string(*flow));
    } else {
        put(record, "password", std::move(*user));
    }
    if (auto block = tls(*uri, *params, type))
        put(record, "tls", std::move(*block));
    const TransportFields fields{params->find("type"), params->find("path"), params->find("host"),
                                 params->find("serviceName")};
    if (auto block = transport(fields))
        put(record, "transport", std::move(*block));
    return record;
}

std::optional<Outbound> SubParser::tls(const UriParts &uri, const QueryParameters &params,
                                       std::string_view type)
{
    const std::string_view security = params.valueOr("security", type == "trojan" ? "tls" : "none");
    if (security != "tls" && security != "reality")
        return std::nullopt;

    Outbound block = newObject(6);
    put(block, "enabled", true);
    auto serverName = params.find("sni");
    if (!serverName)
        serverName = params.find("host");
    put(block, "server_name", std::string(serverName.value_or(uri.host)));

    Outbound utls = newObject(2);
    put(utls, "enabled", true);
    put(utls, "fingerprint", std::string(params.valueOr("fp", "chrome")));
    put(block, "utls", std::move(utls));

    if (params.find("allowInsecure") == "1" || params.find("insecure") == "1")
        put(block, "insecure", true);

    if (const auto alpn = params.find("alpn")) {
        Outbound list = Outbound::array();
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = alpn->find(',', start);
            list.push_back(std::string(alpn->substr(start, comma - start)));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        put(block, "alpn", std::move(list));
    }

    if (security == "reality") {
        Outbound reality = newObject(3);
        put(reality, "enabled", true);
        put(reality, "public_key", std::string(params.valueOr("pbk", "")));
        put(reality, "short_id", std::string(params.valueOr("sid", "")));
        put(block, "reality", std::move(reality));
    }
    return block;
}

std::optional<Outbound> SubParser::transport(const TransportFields &fields)
{
    if (!fields.type)
        return std::nullopt;
    const std::string_view kind = *fields.type;
    if (kind != "ws" && kind != "grpc" && kind != "httpupgrade")
        return std::nullopt;
    Outbound block = newObject(3);
    if (kind == "ws") {
        put(block, "type", "ws");
        put(block, "path", std::string(fields.path.value_or("/")));
        if (fields.host && !fields.host->empty()) {
            Outbound headers = newObject(1);
            put(headers, "Host", std::string(*fields.host));
            put(block, "headers", std::move(headers));
        }
        return block;
    }
    if (kind == "grpc") {
        put(block, "type", "grpc");
        put(block, "service_name", std::string(fields.serviceName.value_or("")));
        return block;
    }
    put(block, "type", "httpupgrade");
    put(block, "path", std::string(fields.path.value_or("/")));
    put(block, "host", std::string(fields.host.value_or("")));
    return block;
}

std::optional<Outbound> SubParser::vmess(std::string_view link)
{
    std::string_view payload = link.substr(8);
    // a "#name" after the payload is common; the name comes from "ps" anyway
    payload = payload.substr(0, payload.find('#'));
    const auto text = b64(payload);
    if (!text || !nestingWithin(*text, 64))
        return std::nullopt;
    const Outbound object = Outbound::parse(*text, nullptr, false);
    if (!object.is_object())
        return std::nullopt;

    const Outbound *ps = field(object, "ps");
    const Outbound *net = field(object, "net");
    const Outbound *path = field(object, "path");
    const Outbound *host = field(object, "host");
    const std::string netText = missingOrNull(net) ? "tcp" : textForm(net);
    const std::string pathText = missingOrNull(path) ? "/" : textForm(path);
    const std::string hostText = missingOrNull(host) ? "" : textForm(host);

    const auto port = parsePort(textForm(field(object, "port")));
    if (!port)
        return std::nullopt;
    const Outbound *aid = field(object, "aid");
    const auto alterId = parseDecimal(missingOrNull(aid) ? "0" : textForm(aid));

    Outbound record = newObject(9);
    put(record, "type", "vmess");
    put(record, "tag", missingOrNull(ps) ? std::string("vmess") : textForm(ps));
    put(record, "server", textForm(field(object, "add")));
    put(record, "server_port", *port);
    put(record, "uuid", textForm(field(object, "id")));
    put(record, "alter_id", alterId.value_or(0));
    put(record, "security", "auto");

    if (textForm(field(object, "tls")) == "tls") {
        Outbound block = newObject(2);
        put(block, "enabled", true);
        const Outbound *sni = field(object, "sni");
        const Outbound *add = field(object, "add");
        Outbound serverName;
        if (!missingOrNull(sni) && !textForm(sni).empty())
            serverName = *sni;
        else if (!missingOrNull(host))
            serverName = *host;
        else if (add != nullptr)
            serverName = *add;
        put(block, "server_name", std::move(serverName));
        put(record, "tls", std::move(block));
    }

    const TransportFields fields{netText, pathText, hostText, std::nullopt};
    if (auto block = transport(fields))
        put(record, "transport", std::move(*block));
    return record;
}

std::optional<Outbound> SubParser::ss(std::string_view link)
{
    std::string_view rest = link.substr(5);
    std::string name = "ss";
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        // decoded as a URI fragment: raw non-ASCII names (flags, letters) are common
        auto decoded = decodeComponent(rest.substr(hash + 1));
        if (!decoded)
            return std::nullopt;
        name = std::move(*decoded);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        const std::string_view query = rest.substr(q + 1);
        if (contains(query, "plugin=") || contains(query, "type=ws"))
            return std::nullopt;
        rest = rest.substr(0, q);
    }
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);

    // The old form encodes everything, the new one only the user information.
    std::string whole;
    if (!contains(rest, "@") && !decodeInPlace(rest, whole))
        return std::nullopt;
    const std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view user = rest.substr(0, at);
    const std::string_view hostPart = rest.substr(at + 1);

    std::string userDecoded;
    if (!contains(user, ":") && !decodeInPlace(user, userDecoded))
        return std::nullopt;
    const std::size_t colon = user.find(':');
    const std::size_t portColon = hostPart.rfind(':');
    if (colon == std::string_view::npos || portColon == std::string_view::npos)
        return std::nullopt;
    const auto port = parsePort(hostPart.substr(portColon + 1));
    if (!port)
        return std::nullopt;

    Outbound record = newObject(6);
    put(record, "type", "shadowsocks");
    put(record, "tag", std::move(name));
    put(record, "server", std::string(hostPart.substr(0, portColon)));
    put(record, "server_port", *port);
    put(record, "method", std::string(user.substr(0, colon)));
    put(record, "password", std::string(user.substr(colon + 1)));
    return record;
}

std::optional<Outbound> SubParser::hy2(std::string_view link)
{
    std::string rewritten;
    if (startsWith(link, "hy2://")) {
        rewritten = "hysteria2://";
        rewritten += link.substr(6);
        link = rewritten;
    }
    const auto uri = readUri(link);
    if (!uri)
        return std::nullopt;
    const auto params = parseQuery(uri->query);
    if (!params)
        return std::nullopt;
    auto tag = linkName(uri->fragment, "hy2");
    if (!tag)
        return std::nullopt;
    auto password = decodeComponent(uri->userInfo);
    if (!password)
        return std::nullopt;

    Outbound record = newObject(7);
    put(record, "type", "hysteria2");
    put(record, "tag", std::move(*tag));
    put(record, "server", std::string(uri->host));
    put(record, "server_port", uri->hasPort ? uri->port : 443);
    put(record, "password", std::move(*password));
    if (const auto obfs = params->find("obfs")) {
        Outbound block = newObject(2);
        put(block, "type", std::string(*obfs));
        put(block, "password", std::string(params->valueOr("obfs-password", "")));
        put(record, "obfs", std::move(block));
    }
    Outbound block = newObject(3);
    put(block, "enabled", true);
    put(block, "server_name", std::string(params->valueOr("sni", uri->host)));
    if (params->find("insecure") == "1")
        put(block, "insecure", true);
    put(record, "tls", std::move(block));
    return record;
}

std::optional<std::string> SubParser::b64(std::string_view text)
{
    return base64DecodeText(text);
}

} // namespace velto
