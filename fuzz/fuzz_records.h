#pragma once

// What every list of Outbound records must satisfy, whatever the input was: the loader caches
// it as compact JSON and the tunnel builds the core's configuration from it.

#include "config_builder.h"
#include "config_text.h"
#include "core_version.h"
#include "json_text.h"
#include "server_list.h"
#include "sub_parser.h"
#include "text_codec.h"
#include "fuzz_check.h"

#include <array>
#include <string>
#include <vector>

namespace velto::fuzz {

inline void checkRecord(const Outbound &record)
{
    FUZZ_CHECK(record.is_object());
    static const std::array<const char *, 4> lead = {"type", "tag", "server", "server_port"};
    auto it = record.begin();
    for (const char *key : lead) {
        FUZZ_CHECK(it != record.end());
        FUZZ_CHECK(it.key() == key);
        ++it;
    }
    FUZZ_CHECK(record["type"].is_string());
    FUZZ_CHECK(record["tag"].is_string());
    FUZZ_CHECK(record["server_port"].is_number_integer());
    const auto port = record["server_port"].get<long long>();
    FUZZ_CHECK(port >= 0 && port <= 65535);
}

// A ServerList of `records` gives what the records give: each tag and server, and the
// configuration for a 1.11 core (which lists the servers' names) and for a newer one.
inline void checkServerList(const ServerList &list, const std::vector<Outbound> &records)
{
    FUZZ_CHECK(list.size() == records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        FUZZ_CHECK(list.tag(i) == toCompactJson(records[i]["tag"]));
        FUZZ_CHECK(list.server(i) == toCompactJson(records[i]["server"]));
    }
    for (const char *reported : {"sing-box version 1.11.0", "sing-box version 1.12.0"}) {
        const auto version = parseCoreVersion(reported);
        FUZZ_CHECK(ConfigText(list, version).text() == toCompactJson(adaptConfig(ConfigBuilder::build(records), version)));
    }
}

inline void checkRecords(const std::vector<Outbound> &records)
{
    for (const Outbound &record : records)
        checkRecord(record);
    // Throws on text that is not UTF-8: the parser must never hand such text out.
    const std::string cached = toCompactJson(nlohmann::ordered_json(records));
    FUZZ_CHECK(isValidUtf8(cached));
    // The cache reads back to the same list.
    FUZZ_CHECK(nlohmann::ordered_json::parse(cached) == nlohmann::ordered_json(records));
    const std::string config = toCompactJson(ConfigBuilder::build(records));
    FUZZ_CHECK(isValidUtf8(config));
    // The list as the app holds it: the cache's very text
    const ServerList list(records);
    FUZZ_CHECK(list.arrayText() == cached);
    checkServerList(list, records);
}

} // namespace velto::fuzz
