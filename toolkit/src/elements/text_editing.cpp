/*
 * Edits a UTF-8 string through byte offsets kept at character starts. The edits clamp the cursor
 * first; backspace and forward delete then turn a bare cursor into a one-character selection, and
 * one helper replaces the selected range. The input is not changed in place, so the caller must
 * store the returned value along with the moved cursor.
 */
#include "elements/text_editing.h"

#include <algorithm>

namespace toolkit::text_editing {
namespace {

// Continuation bytes have the form 10xxxxxx: 0xA9 masks to 0x80, while the lead byte 0xC3 masks to
// 0xC0.
bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// Bytes of multi-byte characters never equal a space or tab, so they count as word bytes, and so
// does punctuation.
bool is_word(char c) {
    return c != ' ' && c != '\t';
}

// Limiting both ends keeps substr() from throwing. Replacing bytes 1 to 3 of "hello" with "X"
// gives "hXlo" and the cursor at 2.
std::string replace_selection(std::string_view value, Cursor& cursor, std::string_view text) {
    const std::size_t start = std::min(cursor.start(), value.size());
    const std::size_t end = std::min(cursor.end(), value.size());
    std::string out;
    out.reserve(value.size() - (end - start) + text.size());
    out.append(value.substr(0, start));
    out.append(text);
    out.append(value.substr(end));
    cursor.move_to(start + text.size());
    return out;
}

}  // namespace

void Cursor::clamp(std::string_view value) {
    // The end of the value is a valid place and is tested before value[p] is read.
    const auto fix = [&](std::size_t p) {
        p = std::min(p, value.size());
        while (p > 0 && p < value.size() && is_continuation(value[p])) --p;
        return p;
    };
    position = fix(position);
    anchor = fix(anchor);
}

std::size_t previous_boundary(std::string_view s, std::size_t i) {
    i = std::min(i, s.size());
    if (i == 0) return 0;
    --i;
    while (i > 0 && is_continuation(s[i])) --i;
    return i;
}

std::size_t next_boundary(std::string_view s, std::size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && is_continuation(s[i])) ++i;
    return i;
}

// Skips blanks first, then the word: in "ab cd  " from 7 it stops at 3.
std::size_t word_start(std::string_view s, std::size_t i) {
    i = std::min(i, s.size());
    while (i > 0 && !is_word(s[i - 1])) --i;
    while (i > 0 && is_word(s[i - 1])) --i;
    return i;
}

std::size_t word_end(std::string_view s, std::size_t i) {
    while (i < s.size() && !is_word(s[i])) ++i;
    while (i < s.size() && is_word(s[i])) ++i;
    return i;
}

std::string insert(std::string_view value, Cursor& cursor, std::string_view text) {
    cursor.clamp(value);
    return replace_selection(value, cursor, text);
}

std::string backspace(std::string_view value, Cursor& cursor) {
    cursor.clamp(value);
    // At offset 0 the selection stays empty and the value comes back unchanged.
    if (!cursor.has_selection()) cursor.anchor = previous_boundary(value, cursor.position);
    return replace_selection(value, cursor, {});
}

std::string delete_forward(std::string_view value, Cursor& cursor) {
    cursor.clamp(value);
    if (!cursor.has_selection()) cursor.anchor = next_boundary(value, cursor.position);
    return replace_selection(value, cursor, {});
}

// The cursor is const and only limited in length, so its ends must already be on character
// boundaries.
std::string selected(std::string_view value, const Cursor& cursor) {
    const std::size_t start = std::min(cursor.start(), value.size());
    const std::size_t end = std::min(cursor.end(), value.size());
    return std::string(value.substr(start, end - start));
}

}  // namespace toolkit::text_editing
