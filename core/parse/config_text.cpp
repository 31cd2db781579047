#include "config_text.h"

#include "config_builder.h"
#include "json_text.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

// The stand-in's tag and server: control characters, which the fixed parts of the document never
// hold, so their encoded forms ("\u0001...") can only be the stand-in's places.
const Json kTagMark = "\x01tag";
const Json kServerMark = "\x01server";

// Replaces each of the two markers in `text` with what its writer appends, in one pass: what a
// writer appends (tags and names from a list) is never searched for the other marker.
template <typename WriteFirst, typename WriteSecond>
std::string filled(std::string_view text, std::string_view first, WriteFirst &&writeFirst,
                   std::string_view second, WriteSecond &&writeSecond)
{
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t a = text.find(first, from);
        const std::size_t b = text.find(second, from);
        const std::size_t at = std::min(a, b);
        if (at == std::string_view::npos)
            break;
        out.append(text.substr(from, at - from));
        if (at == a) {
            writeFirst(out);
            from = at + first.size();
        } else {
            writeSecond(out);
            from = at + second.size();
        }
    }
    out.append(text.substr(from));
    return out;
}

void appendTags(std::string &out, const ServerList &servers)
{
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (i > 0)
            out += ',';
        out += servers.tag(i);
    }
}

// The builder's DNS names: every record's server in order, later repeats dropped. Two texts are
// equal exactly when their JSON strings are; any other value is compared by value, as the
// builder does (rare: only a cached list can hold one).
void appendServerNames(std::string &out, const ServerList &servers)
{
    std::unordered_set<std::string_view> seenTexts;
    seenTexts.reserve(servers.size());
    std::vector<Json> seenOthers;
    bool first = true;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const std::string_view server = servers.server(i);
        bool fresh;
        if (server.front() == '"') {
            fresh = seenTexts.insert(server).second;
        } else {
            Json value = Json::parse(server);
            fresh = std::find(seenOthers.begin(), seenOthers.end(), value) == seenOthers.end();
            if (fresh)
                seenOthers.push_back(std::move(value));
        }
        if (!fresh)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += server;
    }
}

} // namespace

ConfigText::ConfigText(ServerList servers, const std::optional<CoreVersion> &version)
    : m_servers(std::move(servers))
{
    Json standIn = Json::object();
    standIn["tag"] = kTagMark;
    standIn["server"] = kServerMark;
    const std::vector<Outbound> skeleton{standIn};
    const std::string document = toCompactJson(adaptConfig(ConfigBuilder::build(skeleton), version));

    // the stand-in record and the "," after it: the builder puts the direct outbound after the records
    const std::string record = toCompactJson(standIn) + ',';
    const std::size_t at = document.find(record);
    if (at == std::string::npos)
        throw std::logic_error("the configuration has no place for its servers");
    const std::string_view whole(document);

    const std::string tagMark = toCompactJson(kTagMark);
    const std::string serverMark = toCompactJson(kServerMark);
    const auto fill = [&](std::string_view part) {
        return filled(part, tagMark, [&](std::string &out) { appendTags(out, m_servers); },
                      serverMark, [&](std::string &out) { appendServerNames(out, m_servers); });
    };
    m_head = fill(whole.substr(0, at));
    m_tail = fill(whole.substr(at + record.size()));
    if (!m_servers.empty())
        m_tail.insert(0, 1, ',');
}

std::array<std::string_view, 3> ConfigText::pieces() const
{
    return {m_head, m_servers.recordsText(), m_tail};
}

std::string ConfigText::text() const
{
    std::string out;
    for (const std::string_view piece : pieces())
        out += piece;
    return out;
}

} // namespace velto
