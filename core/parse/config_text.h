#pragma once

#include "core_version.h"
#include "server_list.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The proxy core's configuration for a server list: the very text of
// toCompactJson(adaptConfig(ConfigBuilder::build(records), version)), made without building the
// records. The builder's document is made around one stand-in record and encoded, and the
// stand-in's three places are filled from the list: its text among the outbounds, its tag in
// the group and its server in the DNS rule. The records are written out of the list itself, so
// a list of megabytes is never copied into the configuration.
class ConfigText {
public:
    // Throws UnsupportedCoreError for a core too old, as adaptConfig does.
    ConfigText(ServerList servers, const std::optional<CoreVersion> &version);

    // The configuration in order: the part before the records, the records, the part after.
    std::array<std::string_view, 3> pieces() const;
    // The three pieces as one text.
    std::string text() const;

private:
    ServerList m_servers;
    std::string m_head; // ends with the separator before the records
    std::string m_tail; // starts with the separator after them (none for an empty list)
};

} // namespace velto
