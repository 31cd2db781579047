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

std::size_t occurrences(std::string_view text, std::string_view mark)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + mark.size()))
        ++count;
    return count;
}

// Appends `text` to `out` with each of the two markers replaced by what its writer appends, in
// one pass: what a writer appends (tags and names from a list) is never searched for the other
// marker. A writer appends at most its `...Bytes`: `out` is given its room once, since each step
// of a growing text of megabytes copies it into fresh pages.
template <typename WriteFirst, typename WriteSecond>
void appendFilled(std::string &out, std::string_view text, std::string_view first, std::size_t firstBytes,
                  WriteFirst &&writeFirst, std::string_view second, std::size_t secondBytes, WriteSecond &&writeSecond)
{
    out.reserve(out.size() + text.size() + occurrences(text, first) * firstBytes
                + occurrences(text, second) * secondBytes);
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
    // the lists' sizes at most: every tag, every server name, a "," each
    std::size_t tagBytes = 0, serverBytes = 0;
    for (std::size_t i = 0; i < m_servers.size(); ++i) {
        tagBytes += m_servers.tag(i).size() + 1;
        serverBytes += m_servers.server(i).size() + 1;
    }
    const auto fill = [&](std::string &out, std::string_view part) {
        appendFilled(out, part, tagMark, tagBytes, [&](std::string &to) { appendTags(to, m_servers); },
                     serverMark, serverBytes, [&](std::string &to) { appendServerNames(to, m_servers); });
    };
    fill(m_head, whole.substr(0, at));
    if (!m_servers.empty())
        m_tail += ',';
    fill(m_tail, whole.substr(at + record.size()));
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
