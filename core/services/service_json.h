#pragma once

// Reading the small JSON answers of the status and update services.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace velto::servicejson {

using Json = nlohmann::ordered_json;

// The answer's top value when it is an object; none for bad JSON or any other value.
std::optional<Json> parseObject(const QString &text);

// The value under key, or nullptr when the key is missing or null.
const Json *field(const Json &object, std::string_view key);

// A number truncated toward zero, saturated to the qint64 range; none for any other type.
std::optional<qint64> truncated(const Json &value);

// A text value unchanged; any other value in its compact JSON rendering.
QString textForm(const Json &value);

// Removes leading and trailing white space, the same set the link parser trims.
QString trimmed(const QString &text);

} // namespace velto::servicejson
