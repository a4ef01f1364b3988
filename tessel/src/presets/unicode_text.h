// Unicode-aware text helpers for preset texts and the browser's search: white
// space trimming and splitting by the White_Space property, and lower-casing
// with the full mapping (one code point may become two, and a capital sigma
// at the end of a word becomes the final form).
//
// Lower-casing covers the scripts a preset name or a search query may hold:
// ASCII, Latin-1 Supplement, Latin Extended-A, Latin Extended Additional,
// Greek and Coptic, Cyrillic with its Supplement, Armenian, the fullwidth Latin
// capitals and the Kelvin, Angstrom and Ohm signs. Other code points, and bytes
// that are not valid UTF-8, pass through unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

[[nodiscard]] bool is_unicode_whitespace(char32_t c);

// The text without leading and trailing White_Space characters.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

// The pieces between runs of White_Space characters, empty pieces dropped.
[[nodiscard]] std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

[[nodiscard]] std::string to_lower_unicode(std::string_view text);

}  // namespace tessel
