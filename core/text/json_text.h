#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace velto {

// Compact JSON (no added white space) in the object's own key order; non-ASCII written as raw
// UTF-8; '"', '\' and control characters escaped. Throws nlohmann::json::type_error when a text
// inside is not valid UTF-8.
std::string toCompactJson(const nlohmann::ordered_json &value);

} // namespace velto
