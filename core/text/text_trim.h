#pragma once

// Trimming by the white-space set every reader of outside text shares.

#include <string_view>

namespace velto {

// Removes leading and trailing white space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF (byte-order mark).
std::string_view trimText(std::string_view text);

} // namespace velto
