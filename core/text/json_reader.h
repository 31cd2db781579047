#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// Reads JSON text from outside (VMess payloads, status and update answers) into the value that
// nlohmann::ordered_json::parse gives for it: keys in their first order, a repeated key keeping
// its first place and taking its last value. Unlike that parser, whose ordered map looks every
// key up one by one, the time is linear in the input however many keys an object holds.
class JsonReader {
public:
    // Every key of the top-level object is kept.
    JsonReader() = default;
    // Only these keys of the top-level object are kept; the values of all others are read and
    // dropped without being built. Objects inside a kept value keep all their keys.
    explicit JsonReader(std::initializer_list<std::string_view> topLevelKeys);

    // The value, or nullopt when the text is not one JSON value (trailing white space allowed).
    std::optional<nlohmann::ordered_json> read(std::string_view text) const;

private:
    std::vector<std::string> m_keys;
    bool m_filter = false;
};

} // namespace velto
