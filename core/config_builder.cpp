/*
 * Turns a list of outbound records into one complete configuration for the core. A first pass over
 * the records gathers their tags and distinct server names, a second copies the records unchanged
 * between the "proxy" group, which picks among the tags, and the "direct" outbound. The tags and
 * names then tie the sections together.
 */
#include "core/config_builder.h"

#include <unordered_set>

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

// Appends straight to the ordered map's storage, so keys keep the order written and are not
// checked for duplicates: each must be given once.
Json object(std::initializer_list<std::pair<const char *, Json>> items)
{
    Json out(Json::value_t::object);
    auto &map = out.get_ref<Json::object_t &>();
    for (const auto &item : items)
        map.emplace_back(item.first, item.second);
    return out;
}

// A missing key or a record that is no object yields the shared static null, so the returned
// reference never dangles while the record lives.
const Json &valueOf(const Json &record, const char *key)
{
    static const Json null;
    if (!record.is_object())
        return null;
    const auto it = record.find(key);
    return it == record.end() ? null : *it;
}

} // namespace

nlohmann::ordered_json ConfigBuilder::build(const std::vector<Outbound> &records)
{
    Json tags = Json::array();
    Json servers = Json::array();
    // Finds repeated text servers by hash; other values, such as the null of a missing key, are
    // compared one by one. Servers a, b, a give a, b, in order of first appearance, while tags
    // keep one entry per record.
    std::unordered_set<std::string> seenTexts;
    for (const Outbound &record : records) {
        tags.push_back(valueOf(record, "tag"));
        const Json &server = valueOf(record, "server");
        if (server.is_string()) {
            if (seenTexts.insert(server.get_ref<const std::string &>()).second)
                servers.push_back(server);
        } else {
            bool seen = false;
            for (const Json &known : servers)
                seen = seen || known == server;
            if (!seen)
                servers.push_back(server);
        }
    }

    Json outbounds = Json::array();
    // Two more than the records: the group before them and "direct" after.
    outbounds.get_ref<Json::array_t &>().reserve(records.size() + 2);
    outbounds.push_back(object({{"type", "urltest"},
                                {"tag", "proxy"},
                                {"outbounds", std::move(tags)},
                                {"url", kCheckUrl},
                                {"interval", "3m"},
                                {"tolerance", 50}}));
    for (const Outbound &record : records)
        outbounds.push_back(record);
    outbounds.push_back(object({{"type", "direct"}, {"tag", "direct"}}));

    // Server names resolve through "local", which goes direct. The "remote" resolver is reached
    // through the proxy, which cannot connect until those names are known.
    return object({
        {"log", object({{"level", "warn"}})},
        {"dns", object({{"servers", Json::array({object({{"tag", "remote"}, {"address", kResolverAddress}, {"detour", "proxy"}}),
                                                 object({{"tag", "local"}, {"address", "local"}, {"detour", "direct"}})})},
                        {"final", "remote"},
                        {"rules", Json::array({object({{"domain", std::move(servers)}, {"server", "local"}})})}})},
        {"inbounds", Json::array({object({{"type", "mixed"}, {"tag", "in"}, {"listen", "127.0.0.1"}, {"listen_port", 2080}})})},
        {"outbounds", std::move(outbounds)},
        {"route", object({{"rules", Json::array({object({{"protocol", "dns"}, {"action", "hijack-dns"}}),
                                                  object({{"ip_is_private", true}, {"outbound", "direct"}})})},
                          {"auto_detect_interface", true},
                          {"final", "proxy"}})},
    });
}

} // namespace velto
