/*
 * Works on UTF-8 one code point at a time: the public loops call decode and move on by the length
 * it returns, which is at least 1 even for a bad byte, so they end on any input. Trimming and
 * splitting return views into the caller's text, which must outlive them; lower-casing builds a
 * new string through simple_lower and encode. The only context kept between characters serves the
 * capital sigma, whose lower-case form depends on the letters around it.
 */
#include "presets/unicode_text.h"

#include <cstdint>

namespace tessel {
namespace {

// Lies above U+10FFFF, so it cannot collide with a decoded value. It also fails the white space
// test, which keeps bad bytes inside trimmed and split pieces.
constexpr char32_t INVALID = 0xFFFFFFFF;

struct CodePoint {
    char32_t value;      // INVALID for a byte that starts no valid sequence
    std::size_t length;  // bytes taken, at least 1
};

// One code point from UTF-8; overlong forms, surrogates and values past
// U+10FFFF count as a single invalid byte so the text is never misread.
CodePoint decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes: C0 80 decodes to 0, which is under 0x80, and
    // is refused as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {INVALID, 1};
    }
    // A sequence cut off by the end of the text gives up only its lead byte; continuation bytes
    // left behind are then refused one by one.
    if (at + length > text.size()) return {INVALID, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {INVALID, 1};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {INVALID, 1};
    }
    return {value, length};
}

// Expects a value that decode accepted, or a mapping of one. U+0307 goes out as CC 87, its upper
// five bits in the lead byte and its lower six in the second.
void encode(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool in(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}
bool even(char32_t c) {
    return (c & 1) == 0;
}

// The simple (one to one) lower-case mapping of the covered blocks; U+0130
// and the sigma need context or two code points and are handled by the caller.
char32_t simple_lower(char32_t c) {
    if (c < 0x80) return in(c, 'A', 'Z') ? c + 0x20 : c;
    // U+00D7, the multiplication sign, sits among the capitals but has no lower case.
    if (c < 0x100) return (in(c, 0xC0, 0xDE) && c != 0xD7) ? c + 0x20 : c;
    if (c < 0x180) {
        if (c == 0x178) return 0xFF;
        // These ranges hold a capital on the even code point and its small letter on the next, so
        // U+0100 gives U+0101. The ranges tested after them pair from the odd one, so U+0139 gives
        // U+013A.
        if (in(c, 0x100, 0x12F) || in(c, 0x132, 0x137) || in(c, 0x14A, 0x177)) {
            return even(c) ? c + 1 : c;
        }
        if (in(c, 0x139, 0x148) || in(c, 0x179, 0x17E)) return even(c) ? c : c + 1;
        return c;
    }
    if (in(c, 0x370, 0x3FF)) {
        if (c == 0x370 || c == 0x372 || c == 0x376) return c + 1;
        if (c == 0x37F) return 0x3F3;
        if (c == 0x386) return 0x3AC;
        if (in(c, 0x388, 0x38A)) return c + 0x25;
        if (c == 0x38C) return 0x3CC;
        if (c == 0x38E || c == 0x38F) return c + 0x3F;
        if (in(c, 0x391, 0x3A1) || in(c, 0x3A3, 0x3AB)) return c + 0x20;
        if (c == 0x3CF) return 0x3D7;
        if (in(c, 0x3D8, 0x3EF)) return even(c) ? c + 1 : c;
        if (c == 0x3F4) return 0x3B8;
        if (c == 0x3F7 || c == 0x3FA) return c + 1;
        if (c == 0x3F9) return 0x3F2;
        // These three capitals map back to an earlier part of the block: U+03FD gives U+037B.
        if (in(c, 0x3FD, 0x3FF)) return c - 0x82;
        return c;
    }
    if (in(c, 0x400, 0x52F)) {
        if (in(c, 0x400, 0x40F)) return c + 0x50;
        if (in(c, 0x410, 0x42F)) return c + 0x20;
        if (c == 0x4C0) return 0x4CF;
        if (in(c, 0x4C1, 0x4CE)) return even(c) ? c : c + 1;
        if (in(c, 0x460, 0x481) || in(c, 0x48A, 0x4BF) || in(c, 0x4D0, 0x52F)) {
            return even(c) ? c + 1 : c;
        }
        return c;
    }
    if (in(c, 0x531, 0x556)) return c + 0x30;
    if (in(c, 0x1E00, 0x1EFF)) {
        if (c == 0x1E9E) return 0xDF;
        if (in(c, 0x1E00, 0x1E95) || in(c, 0x1EA0, 0x1EFF)) return even(c) ? c + 1 : c;
        return c;
    }
    if (c == 0x2126) return 0x3C9;
    if (c == 0x212A) return 'k';
    if (c == 0x212B) return 0xE5;
    if (in(c, 0xFF21, 0xFF3A)) return c + 0x20;
    return c;
}

// Letters of the covered blocks, for the final-sigma rule.
bool is_cased(char32_t c) {
    if (c < 0x80) return in(c, 'A', 'Z') || in(c, 'a', 'z');
    if (c < 0x100)
        return c == 0xAA || c == 0xB5 || c == 0xBA || (in(c, 0xC0, 0xFF) && c != 0xD7 && c != 0xF7);
    return in(c, 0x100, 0x24F) || (in(c, 0x370, 0x3FF) && c != 0x37E && c != 0x387) ||
           in(c, 0x400, 0x481) || in(c, 0x48A, 0x52F) || in(c, 0x531, 0x556) ||
           in(c, 0x561, 0x587) || in(c, 0x1E00, 0x1EFF) || in(c, 0xFF21, 0xFF3A) ||
           in(c, 0xFF41, 0xFF5A);
}

// Characters a word may hold without ending it: apostrophes, periods, colons,
// the soft hyphen and combining marks.
bool is_case_ignorable(char32_t c) {
    return c == '\'' || c == '.' || c == ':' || c == 0xAD || c == 0x2019 || c == 0xB7 ||
           in(c, 0x300, 0x36F) || in(c, 0x483, 0x489);
}

// Looks past case-ignorable characters for the next letter. The end of the text, a bad byte and an
// uncased character all count as no letter following.
bool cased_letter_follows(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const CodePoint next = decode(text, at);
        if (next.value == INVALID) return false;
        if (!is_case_ignorable(next.value)) return is_cased(next.value);
        at += next.length;
    }
    return false;
}

}  // namespace

bool is_unicode_whitespace(char32_t c) {
    return in(c, 0x09, 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    // Starts at the not-found value: when the text is all white space, first stays at the size and
    // end at 0, so the result is empty.
    std::size_t first = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = decode(text, at);
        if (!is_unicode_whitespace(c.value)) {
            if (first == text.size()) first = at;
            end = at + c.length;
        }
        at += c.length;
    }
    return first < end ? text.substr(first, end - first) : std::string_view{};
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    bool inside = false;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = decode(text, at);
        const bool space = is_unicode_whitespace(c.value);
        // A piece closes at the first white space after it; further white space finds `inside`
        // already false and adds nothing, which is how empty pieces are dropped.
        if (space && inside) pieces.push_back(text.substr(start, at - start));
        if (!space && !inside) start = at;
        inside = !space;
        at += c.length;
    }
    if (inside) pieces.push_back(text.substr(start));
    return pieces;
}

std::string to_lower_unicode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool after_cased = false;  // a cased letter precedes, case-ignorables skipped
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = decode(text, at);
        if (c.value == INVALID) {
            out += text[at];
            after_cased = false;
        } else if (c.value == 0x130) {
            // Capital I with dot above keeps its dot as a combining mark.
            out += 'i';
            encode(out, 0x307);
        } else if (c.value == 0x3A3) {
            // Final means that a letter comes before and none follows: in U+039F U+03A3 the sigma
            // becomes U+03C2, while a sigma standing alone becomes U+03C3.
            const bool final_form = after_cased && !cased_letter_follows(text, at + c.length);
            encode(out, final_form ? 0x3C2 : 0x3C3);
        } else {
            encode(out, simple_lower(c.value));
        }
        // An ignorable character leaves the flag as it was, so a sigma after a letter and an
        // apostrophe still counts as preceded by that letter.
        if (c.value != INVALID && !is_case_ignorable(c.value)) after_cased = is_cased(c.value);
        at += c.length;
    }
    return out;
}

}  // namespace tessel
