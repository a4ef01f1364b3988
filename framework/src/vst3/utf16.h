// Text for the VST3 ABI: UTF-8 into the fixed UTF-16 and 8-bit fields the host reads, and
// the host's UTF-16 back to UTF-8. Cuts never split a character; bad input becomes U+FFFD.
#pragma once

#include <pluginterfaces/base/ftypes.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace framework::vst3 {

// Writes `text` as zero-terminated UTF-16 into `out`, which holds `capacity` units.
void copy_utf16(Steinberg::char16* out, std::size_t capacity, std::string_view text);

// Writes `text` zero-terminated into an 8-bit field of `capacity` bytes, cut at a character
// boundary.
void copy_utf8(char* out, std::size_t capacity, std::string_view text);

// Reads zero-terminated UTF-16 of at most `max_units` units.
[[nodiscard]] std::string to_utf8(const Steinberg::char16* text, std::size_t max_units);

template <std::size_t N>
void copy_utf16(Steinberg::char16 (&out)[N], std::string_view text) {
    copy_utf16(out, N, text);
}
template <std::size_t N>
void copy_utf8(char (&out)[N], std::string_view text) {
    copy_utf8(out, N, text);
}
// Into a field of either width.
template <std::size_t N>
void copy_text(char (&out)[N], std::string_view text) {
    copy_utf8(out, N, text);
}
template <std::size_t N>
void copy_text(Steinberg::char16 (&out)[N], std::string_view text) {
    copy_utf16(out, N, text);
}

}  // namespace framework::vst3
