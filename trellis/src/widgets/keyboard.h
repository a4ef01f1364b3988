// The on-screen piano keyboard: white and black keys over a note range,
// the keys the audio side holds and the key under the mouse button lit in
// the held colour, computer-keyboard letters or C octave names on the keys,
// and presses, glissandos and releases turned into note-on and note-off
// messages. The unlit keyboard is drawn once into a cached image; a frame
// redraws only the strips of the keys that are lit or hovered.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/event.h"
#include "elements/cached.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"

namespace trellis {

using toolkit::Rectangle;

struct NoteRange {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    friend constexpr bool operator==(const NoteRange&, const NoteRange&) = default;
};

// A letter shown on a key (the computer key that plays it).
struct KeyLabel {
    std::uint8_t note = 0;
    char letter = 0;
    friend constexpr bool operator==(const KeyLabel&, const KeyLabel&) = default;
};

using HeldKeys = std::array<bool, 128>;

struct KeyboardPalette {
    Color white_edge;
    Color white_face_top;
    Color white_face_bottom;
    Color white_label;
    Color black_body_top;
    Color black_body_bottom;
    Color black_face_top;
    Color black_face_bottom;
    Color black_label;
};

// reverse: dark naturals and light sharps; otherwise the standard colours.
[[nodiscard]] const KeyboardPalette& keyboard_palette(bool reverse);

[[nodiscard]] constexpr bool is_black_key(unsigned note) {
    const unsigned pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}
// The column of a note counted in white keys from note 0; a black key shares
// the index of the white key to its right.
[[nodiscard]] constexpr int key_x_index(unsigned note) {
    constexpr std::array<int, 12> WHITE_INDEX = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    return WHITE_INDEX[note % 12] + 7 * static_cast<int>(note / 12);
}
// White notes in low..high, at least 1.
[[nodiscard]] int white_key_count(NoteRange range);

// The explicit range (ordered, clamped to 0..127), or octaves around middle C
// that fit the width at about 20 pixels a white key.
[[nodiscard]] NoteRange keyboard_range(std::optional<NoteRange> range, float width);

struct KeyGeometry {
    Rectangle bounds;
    float white_width = 0.0f;
    float black_width = 0.0f;
    float black_height = 0.0f;
    NoteRange range;

    // x of the white key's left edge, or of the black key's centre.
    [[nodiscard]] float left_edge(unsigned note) const;
    // The key's rectangle: a white key's full column, a black key's body.
    [[nodiscard]] Rectangle key_rect(unsigned note) const;
};

[[nodiscard]] KeyGeometry keyboard_geometry(const Rectangle& bounds,
                                            std::optional<NoteRange> range);

// The key under a point inside the bounds: black keys first over their
// height, then white keys; none outside the bounds or between keys.
[[nodiscard]] std::optional<std::uint8_t> keyboard_key_at(const KeyGeometry& g, toolkit::Point p);

// What the owner asked the keyboard to show.
struct KeyboardLook {
    std::optional<NoteRange> range;
    std::vector<KeyLabel> labels;
    HeldKeys held{};
    Color held_colour = ACCENT;
    bool reverse_palette = false;
};

// The key a press holds and the key the pointer last hovered. Dropped while
// it holds a key (a rebuilt view, a closed window), it reports the note so
// the owner can send its note-off.
struct KeyboardState {
    bool pressed = false;
    std::uint8_t pressed_note = 0;
    bool hovered = false;
    std::uint8_t hovered_note = 0;
    toolkit::CachedLayer face;  // the keys drawn unlit
    // What the held-keys source gave at the last frame notification.
    std::optional<HeldKeys> live_held;

    KeyboardState() = default;
    ~KeyboardState();
    KeyboardState(const KeyboardState&) = delete;
    KeyboardState& operator=(const KeyboardState&) = delete;
};

struct KeyNote {
    enum class Kind : std::uint8_t { On, Off };
    Kind kind = Kind::On;
    std::uint8_t note = 0;
    friend constexpr bool operator==(const KeyNote&, const KeyNote&) = default;
};

struct KeyboardUpdate {
    std::vector<KeyNote> notes;
    bool redraw = false;
    // The keys whose hover look changed: the one the pointer left, the one
    // it came onto. Each is drawn again alone.
    std::array<std::optional<std::uint8_t>, 2> hover_changed{};
    toolkit::Status status = toolkit::Status::Ignored;
};

// Presses, glissando moves and releases of the mouse or a finger, and the
// key under the pointer.
[[nodiscard]] KeyboardUpdate keyboard_update(KeyboardState& state, const KeyGeometry& g,
                                             const toolkit::Event& event, toolkit::Cursor cursor);

// Whether a key is drawn in the held colour: held by the audio side, or the
// key the keyboard's own button holds.
[[nodiscard]] bool key_lit(const KeyboardLook& look, const KeyboardState& state, unsigned note);

// The whole keyboard in one pass (what the cached path must reproduce).
void keyboard_draw(toolkit::Painter& p, const KeyboardLook& look, const KeyGeometry& g,
                   const KeyboardState& state, toolkit::Cursor cursor);
// The cached path: blits the unlit keyboard, then redraws the strips of the
// lit and hovered keys over it; within a viewport, only what touches it.
void keyboard_draw_cached(toolkit::Renderer& r, const KeyboardLook& look, const KeyGeometry& g,
                          KeyboardState& state, toolkit::Cursor cursor,
                          std::optional<Rectangle> viewport = std::nullopt);
// What a change in how the key looks touches: its strip over the keyboard's height.
[[nodiscard]] Rectangle keyboard_key_area(const KeyboardLook& look, const KeyGeometry& g,
                                          unsigned note);

template <typename Message>
class Keyboard final : public toolkit::Widget<Message> {
  public:
    using NoteMessage = std::function<Message(std::uint8_t)>;

    Keyboard() = default;

    Keyboard&& labels(std::vector<KeyLabel> l) && {
        look_.labels = std::move(l);
        return std::move(*this);
    }
    Keyboard&& held(const HeldKeys& h) && {
        look_.held = h;
        return std::move(*this);
    }
    // Reads the held keys from `source` at every frame notification instead
    // of taking them from the view: a change redraws the keyboard's own
    // bounds alone, and the view need not be built again for it.
    Keyboard&& held_source(std::function<HeldKeys()> source) && {
        held_source_ = std::move(source);
        return std::move(*this);
    }
    Keyboard&& held_colour(Color c) && {
        look_.held_colour = c;
        return std::move(*this);
    }
    Keyboard&& on_press(NoteMessage f) && {
        on_press_ = std::move(f);
        return std::move(*this);
    }
    Keyboard&& on_release(NoteMessage f) && {
        on_release_ = std::move(f);
        return std::move(*this);
    }
    Keyboard&& range(std::uint8_t low, std::uint8_t high) && {
        look_.range = NoteRange{low, high};
        return std::move(*this);
    }
    Keyboard&& reverse_palette(bool reverse) && {
        look_.reverse_palette = reverse;
        return std::move(*this);
    }
    Keyboard&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Keyboard&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        return toolkit::Node(
            limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<KeyboardState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<KeyboardState>();
    }
    void diff(toolkit::Tree& tree) override { tree.children.clear(); }

    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override {
        const Rectangle bounds = layout.bounds();
        if (!bounds.intersects(viewport)) return;
        auto& state = tree.state_as<KeyboardState>();
        if (!held_source_) {
            keyboard_draw_cached(r, look_, keyboard_geometry(bounds, look_.range), state, cursor);
            return;
        }
        if (!state.live_held) state.live_held = held_source_();
        KeyboardLook look = look_;
        look.held = *state.live_held;
        keyboard_draw_cached(r, look, keyboard_geometry(bounds, look.range), state, cursor,
                             viewport);
    }

    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& event,
                             toolkit::Layout layout, toolkit::Cursor cursor, toolkit::Renderer&,
                             toolkit::Clipboard&, toolkit::Shell<Message>& shell,
                             const toolkit::Rectangle&) override {
        auto& state = tree.state_as<KeyboardState>();
        if (held_source_ && std::holds_alternative<toolkit::window::RedrawRequested>(event)) {
            const HeldKeys now = held_source_();
            if (!state.live_held) {
                shell.request_redraw(layout.bounds());
            } else if (*state.live_held != now) {
                // Only the keys that went up or down are drawn again.
                const KeyGeometry g = keyboard_geometry(layout.bounds(), look_.range);
                for (unsigned n = g.range.low; n <= g.range.high; ++n) {
                    if ((*state.live_held)[n] != now[n])
                        shell.request_redraw(keyboard_key_area(look_, g, n));
                }
            }
            state.live_held = now;
        }
        const KeyGeometry g = keyboard_geometry(layout.bounds(), look_.range);
        const KeyboardUpdate u = keyboard_update(state, g, event, cursor);
        for (const KeyNote& n : u.notes) {
            const NoteMessage& f = n.kind == KeyNote::Kind::On ? on_press_ : on_release_;
            if (f) shell.publish(f(n.note));
        }
        if (u.redraw) {
            shell.request_redraw();
        } else {
            for (const auto& n : u.hover_changed)
                if (n) shell.request_redraw(keyboard_key_area(look_, g, *n));
        }
        return u.status;
    }

    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree&, toolkit::Layout layout,
                                                  toolkit::Cursor cursor, const Rectangle&,
                                                  const toolkit::Renderer&) const override {
        if (!cursor.position) return toolkit::mouse::Interaction::None;
        const KeyGeometry g = keyboard_geometry(layout.bounds(), look_.range);
        return keyboard_key_at(g, *cursor.position) ? toolkit::mouse::Interaction::Pointer
                                                    : toolkit::mouse::Interaction::None;
    }

  private:
    KeyboardLook look_;
    std::function<HeldKeys()> held_source_;
    NoteMessage on_press_;
    NoteMessage on_release_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fixed(64.0f);
};

}  // namespace trellis
