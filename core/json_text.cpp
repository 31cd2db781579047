/*
 * Writes JSON on one line, throwing on invalid UTF-8.
 */
#include "core/json_text.h"

namespace velto {

std::string toCompactJson(const nlohmann::ordered_json &value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

} // namespace velto
