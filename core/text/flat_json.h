#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace velto {

// Reads, in place and without building a value, the simplest JSON objects: one level of keys whose
// values are texts without escapes, plain unsigned integers (at most 18 digits, no leading zero),
// true, false or null. That is the usual shape of a VMess link's payload. Whatever it accepts, the
// library's parser (and JsonReader) read to the same values; anything else (nesting, escapes,
// signs, fractions, a byte-order mark, broken text) is refused, to be read by JsonReader, which
// also decides whether it is JSON at all.
class FlatJsonReader {
public:
    static constexpr std::size_t kMaxKeys = 12;
    enum class Kind : unsigned char { Missing, Null, Boolean, Unsigned, Text };
    struct Value {
        Kind kind = Kind::Missing;
        // a text's characters; for the others the value as written, which is also the library's
        // own text for it ("null", "true", "443")
        std::string_view text;
    };
    using Values = std::array<Value, kMaxKeys>;

    // The keys whose values are wanted, at most kMaxKeys; the texts must outlive the reader.
    explicit FlatJsonReader(std::initializer_list<std::string_view> keys);

    // Fills `values` (in the order of the keys; a repeated key takes its last value, as the
    // library does) and returns true when `text` is such an object; false otherwise, `values`
    // then left in no particular state. The views point into `text`.
    bool read(std::string_view text, Values &values) const;

private:
    std::array<std::string_view, kMaxKeys> m_keys{};
    std::size_t m_count = 0;
};

} // namespace velto
