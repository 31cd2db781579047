/*
 * Builds one JSON configuration document around a list of outbound records. Both build overloads
 * go through assemble, which collects the records' tags and distinct servers, places the records
 * between a urltest group and a direct outbound, and nests the sections with Obj and list. The
 * collecting reads the records in place, so it has to finish before they are moved. Sections refer
 * to each other by tag, so a renamed tag must change everywhere it is used.
 */
#include "config_builder.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

// Builds an object key by key in the document's fixed order, moving every value in.
// Room for every key is made up front: growing an ordered object copies its values deeply,
// because its keys are const and cannot be moved.
class Obj {
public:
    // Six is the key count of the largest object built here, the urltest group; raise it if an
    // object gets more.
    Obj() { m_value.get_ref<Json::object_t &>().reserve(6); }
    Obj &&add(const char *key, Json value) &&
    {
        // Appends without looking for an existing key, so adding a key twice would leave two
        // entries.
        m_value.get_ref<Json::object_t &>().emplace_back(key, std::move(value));
        return std::move(*this);
    }
    operator Json() && { return std::move(m_value); }

private:
    Json m_value = Json(Json::value_t::object);
};

Json list(Json a)
{
    Json out = Json::array();
    out.push_back(std::move(a));
    return out;
}

Json list(Json a, Json b)
{
    Json out = list(std::move(a));
    out.push_back(std::move(b));
    return out;
}

// A missing key or a non-object record gives a shared null; otherwise the reference points into
// the record and lasts only as long as it does.
const Json &valueOf(const Json &record, const char *key)
{
    static const Json null;
    if (!record.is_object())
        return null;
    const auto it = record.find(key);
    return it == record.end() ? null : *it;
}

// The document around the records; `Records` is the caller's list, copied in or moved in.
template <typename Records>
Json assemble(Records &&records)
{
    constexpr const char *kCheckUrl = ConfigBuilder::kCheckUrl;
    constexpr const char *kResolverAddress = ConfigBuilder::kResolverAddress;
    Json tags = Json::array();
    Json servers = Json::array();
    tags.get_ref<Json::array_t &>().reserve(records.size());
    std::unordered_set<std::string_view> seenTexts;
    seenTexts.reserve(records.size());
    bool seenOther = false;
    // Tags get one entry per record, duplicates included, while servers stay distinct in
    // first-seen order: "a", none, "a", none gives ["a", null].
    for (const Outbound &record : records) {
        tags.push_back(valueOf(record, "tag"));
        const Json &server = valueOf(record, "server");
        if (server.is_string()) {
            if (seenTexts.insert(server.get_ref<const std::string &>()).second)
                servers.push_back(server);
        } else if (!seenOther || std::find(servers.begin(), servers.end(), server) == servers.end()) {
            // a record without a text "server": rare, compared by value
            seenOther = true;
            servers.push_back(server);
        }
    }

    Json outbounds = Json::array();
    auto &items = outbounds.get_ref<Json::array_t &>();
    items.reserve(records.size() + 2);
    items.push_back(Obj()
                        .add("type", "urltest")
                        .add("tag", "proxy")
                        .add("outbounds", std::move(tags))
                        .add("url", kCheckUrl)
                        .add("interval", "3m")
                        .add("tolerance", 50));
    // Only an rvalue list is moved from; tags and servers hold their own copies by now, so
    // emptying the records loses nothing.
    if constexpr (std::is_rvalue_reference_v<Records &&>)
        items.insert(items.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    else
        items.insert(items.end(), records.begin(), records.end());
    items.push_back(Obj().add("type", "direct").add("tag", "direct"));

    // The records' servers are looked up by the local resolver, which goes direct: the remote one
    // is reached through the proxy, so finding the proxy's own server with it would be circular.
    return Obj()
        .add("log", Obj().add("level", "warn"))
        .add("dns", Obj()
                        .add("servers", list(Obj().add("tag", "remote").add("address", kResolverAddress).add("detour", "proxy"),
                                             Obj().add("tag", "local").add("address", "local").add("detour", "direct")))
                        .add("final", "remote")
                        .add("rules", list(Obj().add("domain", std::move(servers)).add("server", "local"))))
        .add("inbounds", list(Obj().add("type", "mixed").add("tag", "in").add("listen", "127.0.0.1").add("listen_port", 2080)))
        .add("outbounds", std::move(outbounds))
        .add("route", Obj()
                          .add("rules", list(Obj().add("protocol", "dns").add("action", "hijack-dns"),
                                             Obj().add("ip_is_private", true).add("outbound", "direct")))
                          .add("auto_detect_interface", true)
                          .add("final", "proxy"));
}

} // namespace

nlohmann::ordered_json ConfigBuilder::build(const std::vector<Outbound> &records)
{
    return assemble(records);
}

nlohmann::ordered_json ConfigBuilder::build(std::vector<Outbound> &&records)
{
    return assemble(std::move(records));
}

} // namespace velto
