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
    // A list keeps its first kMaxServers records (above every real subscription seen); the lines
    // after the last one kept are not read.
    static constexpr std::size_t kMaxServers = 20000;
    // A Base64 body is decoded this many bytes at a time into one reused buffer, never as a whole.
    static constexpr std::size_t kBase64Piece = 48 * 1024;

    static std::vector<Outbound> parseBody(std::string_view body);
    // The records of parseBody, handed over one at a time in order, each already numbered, so
    // that a caller that only writes them out need not hold them all.
    static void parseBody(std::string_view body, const std::function<void(Outbound &&)> &take);
    // The records of parseBody written as text, without building them: each as toCompactJson
    // would write it, separated by ",", appended to `out`. Whenever `out` has grown to
    // `flushAt` bytes after a record, `flush(out)` is called so that the caller can write it out
    // and empty it. Returns the number of records. (velto-sub: building a value per record and
    // encoding it cost about twice the reading of the links.)
    static std::size_t writeBody(std::string_view body, std::string &out,
                                 const std::function<void(std::string &)> &flush, std::size_t flushAt = 1 << 16);
    // Where writeBody put one record's "tag" and "server" values: offsets into `out` of their
    // JSON text.
    struct RecordPlaces {
        std::size_t tagBegin = 0, tagEnd = 0;
        std::size_t serverBegin = 0, serverEnd = 0;
    };
    // writeBody without flushing: `out` keeps every record, and `places` gets for each one where
    // its tag and server are (the configuration reads nothing else of a record). Nothing leaves
    // before the end, so a Base64 body is decoded once, checked as it is read, instead of twice;
    // a body that proves broken leaves `out` and `places` as they were.
    static std::size_t writeBody(std::string_view body, std::string &out, std::vector<RecordPlaces> &places);
    static std::vector<std::string> bodyToLines(std::string_view body);
    static std::vector<Outbound> parseLinks(const std::vector<std::string> &lines);
    // A record, or nothing for a line that is not a supported link, cannot be read, or would put
    // a control character into the core's connection settings (server, server name, host, path,
    // password, uuid).
    static std::optional<Outbound> parseLine(std::string_view line);

};

} // namespace velto
