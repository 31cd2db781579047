/*
 * Reads the version a core reports and reshapes the builder's document to match it. The parsed
 * CoreVersion decides, through atLeast, whether adaptConfig throws, returns its input untouched or
 * rewrites the DNS and route parts. A rewrite carries over just the resolver's host from the old
 * DNS block and keeps the existing route rules. The functions share no mutable state: the document
 * comes in by value and goes back as the result.
 */
#include "core_version.h"

#include <cctype>
#include <charconv>

namespace velto {

namespace {

constexpr std::string_view kPrefix = "sing-box version ";
constexpr const char *kFallbackResolver = "1.1.1.1";

bool readNumber(std::string_view &rest, int &out)
{
    const char *begin = rest.data();
    const char *end = rest.data() + rest.size();
    // from_chars accepts a leading minus for an int, so the first character must be a digit. The
    // cast matters because isdigit is undefined for negative char values.
    if (begin == end || !std::isdigit(static_cast<unsigned char>(*begin)))
        return false;
    auto [next, error] = std::from_chars(begin, end, out);
    // A number too large for int ends here, with rest not yet advanced.
    if (error != std::errc())
        return false;
    rest.remove_prefix(static_cast<size_t>(next - begin));
    return true;
}

// The host of the builder's "https://HOST/dns-query" resolver address.
std::string resolverHost(const nlohmann::ordered_json &document)
{
    const auto dns = document.find("dns");
    if (dns == document.end() || !dns->is_object())
        return kFallbackResolver;
    const auto servers = dns->find("servers");
    if (servers == dns->end() || !servers->is_array())
        return kFallbackResolver;
    for (const auto &server : *servers) {
        if (!server.is_object() || server.value("tag", std::string()) != "remote")
            continue;
        std::string address = server.value("address", std::string());
        constexpr std::string_view scheme = "https://";
        if (address.rfind(scheme, 0) != 0)
            break;
        address.erase(0, scheme.size());
        const auto slash = address.find('/');
        if (slash != std::string::npos)
            address.resize(slash);
        if (!address.empty())
            return address;
        break;
    }
    return kFallbackResolver;
}

} // namespace

std::optional<CoreVersion> parseCoreVersion(std::string_view output)
{
    const auto newline = output.find_first_of("\r\n");
    std::string_view line = output.substr(0, newline);
    // substr clamps to the line's length, so a line shorter than the prefix compares unequal
    // instead of throwing.
    if (line.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    std::string_view rest = line.substr(kPrefix.size());
    const std::string_view numbers = rest;

    CoreVersion version;
    if (!readNumber(rest, version.major) || rest.empty() || rest.front() != '.')
        return std::nullopt;
    rest.remove_prefix(1);
    if (!readNumber(rest, version.minor) || rest.empty() || rest.front() != '.')
        return std::nullopt;
    rest.remove_prefix(1);
    if (!readNumber(rest, version.patch))
        return std::nullopt;

    // A pre-release or build suffix stays in the text; it is shown to the user, so keep it short
    // and plain.
    size_t length = numbers.size() - rest.size();
    // For "1.14.0-alpha.2 x" length starts at 6, just past "1.14.0", and stops at 14, on the
    // space.
    while (length < numbers.size() && length < 40) {
        const unsigned char c = static_cast<unsigned char>(numbers[length]);
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '+'))
            break;
        ++length;
    }
    version.text = std::string(numbers.substr(0, length));
    return version;
}

std::string unsupportedCoreMessage(std::string_view versionText)
{
    std::string message = "نسخه sing-box (";
    message += versionText;
    message += ") قدیمی است؛ نسخه 1.11 یا جدیدتر لازم است";
    return message;
}

UnsupportedCoreError::UnsupportedCoreError(const std::string &versionText)
    : std::runtime_error(unsupportedCoreMessage(versionText))
{
}

nlohmann::ordered_json adaptConfig(nlohmann::ordered_json document, const std::optional<CoreVersion> &version)
{
    if (version && !version->atLeast(1, 11))
        throw UnsupportedCoreError(version->text);
    if (version && !version->atLeast(1, 12))
        return document;

    nlohmann::ordered_json remote = nlohmann::ordered_json::object();
    remote["type"] = "https";
    remote["tag"] = "remote";
    // Must run before document["dns"] is replaced below, since the host is read from the old
    // block.
    remote["server"] = resolverHost(document);
    remote["detour"] = "proxy";
    nlohmann::ordered_json local = nlohmann::ordered_json::object();
    local["type"] = "local";
    local["tag"] = "local";
    nlohmann::ordered_json dns = nlohmann::ordered_json::object();
    dns["servers"] = nlohmann::ordered_json::array({remote, local});
    dns["final"] = "remote";
    document["dns"] = std::move(dns);

    // operator[] adds a null for a missing key, which the type check then turns into an empty
    // object.
    nlohmann::ordered_json &route = document["route"];
    if (!route.is_object())
        route = nlohmann::ordered_json::object();
    nlohmann::ordered_json &rules = route["rules"];
    if (!rules.is_array())
        rules = nlohmann::ordered_json::array();
    nlohmann::ordered_json sniff = nlohmann::ordered_json::object();
    sniff["action"] = "sniff";
    rules.insert(rules.begin(), std::move(sniff));
    // ordered_json keeps members in a vector, so adding this key can move them: the rules
    // reference must not be used from here on.
    route["default_domain_resolver"] = "local";
    return document;
}

} // namespace velto
