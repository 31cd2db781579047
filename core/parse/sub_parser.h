#pragma once

#include "text_codec.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// One server entry, already shaped as an outbound of the proxy core's configuration.
using Outbound = nlohmann::ordered_json;

// Turns a subscription body (plain or Base64 text of proxy links) into Outbound records.
// Stateless; unreadable lines are dropped silently.
class SubParser {
public:
    static std::vector<Outbound> parseBody(std::string_view body);
    // The records of parseBody, handed over one at a time in order, each already numbered, so
    // that a caller that only writes them out need not hold them all.
    static void parseBody(std::string_view body, const std::function<void(Outbound &&)> &take);
    static std::vector<std::string> bodyToLines(std::string_view body);
    static std::vector<Outbound> parseLinks(const std::vector<std::string> &lines);
    static std::optional<Outbound> parseLine(std::string_view line);

private:
    // The fields a transport block is read from; nullopt where absent.
    struct TransportFields {
        std::optional<std::string_view> type;
        std::optional<std::string_view> path;
        std::optional<std::string_view> host;
        std::optional<std::string_view> serviceName;
    };

    static std::optional<Outbound> vlessTrojan(std::string_view link, std::string_view type);
    static std::optional<Outbound> vmess(std::string_view link);
    static std::optional<Outbound> ss(std::string_view link);
    static std::optional<Outbound> hy2(std::string_view link);
    static std::optional<Outbound> tls(const UriParts &uri, const QueryParameters &params,
                                       std::string_view type);
    static std::optional<Outbound> transport(const TransportFields &fields);
    static std::optional<std::string> b64(std::string_view text);
    static std::string_view bodyText(std::string_view body, std::string &storage);
};

} // namespace velto
