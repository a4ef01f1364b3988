#pragma once
// The editing model of a one-line text input: a UTF-8 value, a cursor and a
// selection anchor (byte offsets on character boundaries), and the edits a
// keyboard makes. Pure functions, so they are testable without a window.

#include <cstddef>
#include <string>
#include <string_view>

namespace toolkit::text_editing {

struct Cursor {
    std::size_t position = 0;
    std::size_t anchor = 0;  // equals position when nothing is selected

    [[nodiscard]] bool has_selection() const { return anchor != position; }
    [[nodiscard]] std::size_t start() const { return anchor < position ? anchor : position; }
    [[nodiscard]] std::size_t end() const { return anchor < position ? position : anchor; }
    void move_to(std::size_t p) { position = anchor = p; }
    void select(std::size_t from, std::size_t to) {
        anchor = from;
        position = to;
    }
    // Keeps both ends on character boundaries within the value.
    void clamp(std::string_view value);
};

[[nodiscard]] std::size_t previous_boundary(std::string_view s, std::size_t i);
[[nodiscard]] std::size_t next_boundary(std::string_view s, std::size_t i);
[[nodiscard]] std::size_t word_start(std::string_view s, std::size_t i);
[[nodiscard]] std::size_t word_end(std::string_view s, std::size_t i);

// Each edit returns the new value and moves the cursor.
[[nodiscard]] std::string insert(std::string_view value, Cursor& cursor, std::string_view text);
[[nodiscard]] std::string backspace(std::string_view value, Cursor& cursor);
[[nodiscard]] std::string delete_forward(std::string_view value, Cursor& cursor);
[[nodiscard]] std::string selected(std::string_view value, const Cursor& cursor);

}  // namespace toolkit::text_editing
