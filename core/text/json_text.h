#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velto {

// Compact JSON (no added white space) in the object's own key order; non-ASCII written as raw
// UTF-8; '"', '\' and control characters escaped. Throws nlohmann::json::type_error when a text
// inside is not valid UTF-8.
std::string toCompactJson(const nlohmann::ordered_json &value);
// The same text as toCompactJson(nlohmann::ordered_json(values)), without copying the values
// into one array first (a copy of a 15,000-server list costs more than its encoding).
std::string toCompactJson(const std::vector<nlohmann::ordered_json> &values);
// Appends toCompactJson(value) to out.
void appendCompactJson(std::string &out, const nlohmann::ordered_json &value);
// Appends a JSON string literal of text, as toCompactJson writes it; the same type_error for
// text that is not UTF-8.
void appendJsonString(std::string &out, std::string_view text);

} // namespace velto
