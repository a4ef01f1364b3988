/*
 * Converts text between UTF-8 and the host's UTF-16, one code point at a time. copy_utf16 decodes
 * UTF-8 and emits one or two units per code point, while to_utf8 joins surrogate pairs and encodes
 * the result again. copy_utf8 stays in UTF-8, so it only has to find where to cut.
 */
#include "vst3/utf16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace framework::vst3 {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at `pos` and advances past it; malformed sequences (overlong,
// surrogates, beyond U+10FFFF, truncated) give U+FFFD and skip one byte.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return REPLACEMENT;
    }
    // Checked before the loop reads ahead, since the lead byte may promise more bytes than the
    // text still holds.
    if (pos + length > text.size()) {
        ++pos;
        return REPLACEMENT;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return REPLACEMENT;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // The minimum for each length catches overlong forms: C0 80 decodes to 0, below 0x80. Only the
    // lead byte is skipped, so the 80 is then decoded by itself and gives a second U+FFFD.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return REPLACEMENT;
    }
    pos += length;
    return code;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

void copy_utf16(Steinberg::char16* out, std::size_t capacity, std::string_view text) {
    if (out == nullptr || capacity == 0) return;
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t code = decode_utf8(text, pos);
        const std::size_t units = code >= 0x10000 ? 2 : 1;
        // Keeps one unit free for the terminator and never writes half a pair: with capacity 4 and
        // 2 units used, a pair is dropped and the zero goes to index 2.
        if (used + units >= capacity) break;
        if (units == 2) {
            // U+1F600 leaves 0xF600 here; its upper ten bits give D83D and its lower ten DE00.
            const char32_t v = code - 0x10000;
            out[used++] = static_cast<Steinberg::char16>(0xD800 + (v >> 10));
            out[used++] = static_cast<Steinberg::char16>(0xDC00 + (v & 0x3FF));
        } else {
            out[used++] = static_cast<Steinberg::char16>(code);
        }
    }
    out[used] = 0;
}

void copy_utf8(char* out, std::size_t capacity, std::string_view text) {
    if (out == nullptr || capacity == 0) return;
    std::size_t length = std::min(text.size(), capacity - 1);
    // A continuation byte at the cut means a character would be split, so the cut moves back to
    // its lead byte. "aé" is three bytes; with capacity 3 the length goes from 2 to 1 and only "a"
    // is kept.
    if (length < text.size()) {
        while (length > 0 && (static_cast<std::uint8_t>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

std::string to_utf8(const Steinberg::char16* text, std::size_t max_units) {
    std::string out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; i < max_units && text[i] != 0; ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < max_units) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // An unpaired surrogate has no UTF-8 form. Only that unit is consumed, so an ordinary
        // character after a lone high surrogate still comes through.
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? REPLACEMENT : unit);
    }
    return out;
}

}  // namespace framework::vst3
