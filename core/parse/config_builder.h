#pragma once

#include "sub_parser.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace velto {

// Builds the proxy core's configuration document around a list of Outbound records: a mixed
// inbound on 127.0.0.1:2080, an automatic delay-tested group of all servers, direct routing for
// private addresses and DNS over HTTPS through the group.
class ConfigBuilder {
public:
    static nlohmann::ordered_json build(const std::vector<Outbound> &records);
    // The same document, moving the records in instead of copying them.
    static nlohmann::ordered_json build(std::vector<Outbound> &&records);

    static constexpr const char *kResolverAddress = "https://1.1.1.1/dns-query";
    static constexpr const char *kCheckUrl = "https://www.gstatic.com/generate_204";
};

} // namespace velto
