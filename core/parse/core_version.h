#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velto {

// The version a proxy core reports, from the first line of `sing-box version`.
struct CoreVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string text; // as reported, e.g. "1.14.0-alpha.2"

    bool atLeast(int maj, int min) const { return major > maj || (major == maj && minor >= min); }
};

// Reads "sing-box version X.Y.Z[suffix]" from the first line; nullopt when it is not there.
std::optional<CoreVersion> parseCoreVersion(std::string_view output);

// A core too old for any document we can write (before 1.11: no rule actions).
class UnsupportedCoreError : public std::runtime_error {
public:
    explicit UnsupportedCoreError(const std::string &versionText);
};

// The user's text for a core that is too old (UTF-8), naming the version found.
std::string unsupportedCoreMessage(std::string_view versionText);

// Fits the builder's document to the core that will run it:
// - 1.12 and newer, or a version that could not be read: the DNS servers in the typed form
//   (the address form is deprecated in 1.12, refused by 1.13 and gone in 1.14), the servers' own
//   names resolved by "local" through route.default_domain_resolver, and a sniff action first so
//   that the "protocol": "dns" rule can match;
// - 1.11.x: the document as built;
// - older: throws UnsupportedCoreError.
// Everything not named here keeps its value and key order.
nlohmann::ordered_json adaptConfig(nlohmann::ordered_json document, const std::optional<CoreVersion> &version);

} // namespace velto
