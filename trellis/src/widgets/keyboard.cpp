/*
 * Lays out piano keys over a rectangle, paints them and turns pointer input into note changes.
 * keyboard_geometry fixes the range and the key sizes, and painting, hit testing and redraw areas
 * all work from its result. Painting goes through draw_keys, which covers the whole keyboard or
 * just a span; keyboard_draw_cached uses it to fill an unlit image and then to redraw strips
 * between blits of that image. keyboard_update records the pressed and hovered keys in
 * KeyboardState, where key_lit and the destructor read the pressed one.
 */
#include "widgets/keyboard.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "draw_helpers.h"
#include "widgets/drop_sink.h"
#include "widgets/widget_input.h"

namespace trellis {
namespace {

using toolkit::Border;
using toolkit::LinearGradient;
using toolkit::PI;
using toolkit::Quad;
using toolkit::Radius;

constexpr Color KEY_BED = Color::rgb8(14, 15, 17);
constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};
constexpr float LABEL_SIZE = 9.0f;
constexpr float LABEL_MIN_KEY_WIDTH = 15.0f;
constexpr float LABEL_MIN_HEIGHT = 44.0f;
constexpr float SHADOW_HEIGHT = 7.0f;

// The standard colours with the white and black roles swapped. A white key has one edge colour
// where a black key has a body gradient, so both body stops here repeat that single colour.
constexpr KeyboardPalette REVERSE{
    .white_edge = {0.06f, 0.065f, 0.075f, 1.0f},
    .white_face_top = {0.12f, 0.13f, 0.15f, 1.0f},
    .white_face_bottom = {0.2f, 0.215f, 0.235f, 1.0f},
    .white_label = {0.55f, 0.58f, 0.62f, 1.0f},
    .black_body_top = {0.62f, 0.65f, 0.69f, 1.0f},
    .black_body_bottom = {0.62f, 0.65f, 0.69f, 1.0f},
    .black_face_top = {0.74f, 0.76f, 0.79f, 1.0f},
    .black_face_bottom = {0.86f, 0.875f, 0.89f, 1.0f},
    .black_label = {0.47f, 0.5f, 0.54f, 1.0f},
};
constexpr KeyboardPalette STANDARD{
    .white_edge = {0.62f, 0.65f, 0.69f, 1.0f},
    .white_face_top = {0.74f, 0.76f, 0.79f, 1.0f},
    .white_face_bottom = {0.86f, 0.875f, 0.89f, 1.0f},
    .white_label = {0.47f, 0.5f, 0.54f, 1.0f},
    .black_body_top = {0.06f, 0.065f, 0.075f, 1.0f},
    .black_body_bottom = {0.1f, 0.11f, 0.12f, 1.0f},
    .black_face_top = {0.12f, 0.13f, 0.15f, 1.0f},
    .black_face_bottom = {0.2f, 0.215f, 0.235f, 1.0f},
    .black_label = {0.55f, 0.58f, 0.62f, 1.0f},
};

Color scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
// Nothing is clamped: the brightest face, 0.89 lifted by 0.06, comes to 0.95. A lighter palette or
// a larger lift could pass 1.
Color lightened(Color c, float d) {
    return {c.r + d, c.g + d, c.b + d, c.a};
}

LinearGradient vertical(Color top, Color bottom) {
    LinearGradient g(PI);
    g.add_stop(0.0f, top).add_stop(1.0f, bottom);
    return g;
}

void fill_bottom_rounded(toolkit::Painter& p, const Rectangle& box, float radius,
                         const toolkit::Background& paint) {
    p.fill_quad(Quad{box, Border{Color::TRANSPARENT, 0.0f, Radius{0.0f, 0.0f, radius, radius}}, {}},
                paint);
}

// How one key is drawn in this pass.
struct KeyLook {
    bool lit = false;
    bool hovered = false;
};

// look and g are references, so both must outlive the pass. A zero in letters means the key has no
// letter.
struct DrawPass {
    const KeyboardLook& look;
    const KeyGeometry& g;
    const KeyboardPalette& palette;
    std::array<char, 128> letters{};
    bool labels_show = false;
};

DrawPass make_pass(const KeyboardLook& look, const KeyGeometry& g) {
    DrawPass pass{look, g, keyboard_palette(look.reverse_palette)};
    // Walked backwards so that the first label given for a note is written last and wins: 'A' then
    // 'K' on note 60 shows 'A'. Notes from 128 up would index past the array.
    for (auto it = look.labels.rbegin(); it != look.labels.rend(); ++it) {
        if (it->note < 128) pass.letters[it->note] = it->letter;
    }
    pass.labels_show = g.white_width >= LABEL_MIN_KEY_WIDTH && g.bounds.height >= LABEL_MIN_HEIGHT;
    return pass;
}

void draw_white_key(toolkit::Painter& p, const DrawPass& pass, unsigned note, KeyLook k) {
    const KeyGeometry& g = pass.g;
    const Rectangle& b = g.bounds;
    const float left = g.left_edge(note) + 0.5f;
    const float w = std::fmax(g.white_width - 1.0f, 0.0f);
    const Color held = pass.look.held_colour;
    if (k.lit) {
        // A lit key has no lip: one gradient runs almost to the bottom, so the key looks pressed.
        // An unlit key shows 4 of its edge colour below the face.
        fill_bottom_rounded(p, {left, b.y, w, b.height - 1.0f}, 3.0f,
                            vertical(scaled(held, 0.78f), held));
    } else {
        const KeyboardPalette& c = pass.palette;
        const float lift = k.hovered ? 0.05f : 0.0f;
        fill_bottom_rounded(p, {left, b.y, w, b.height}, 3.0f, c.white_edge);
        fill_bottom_rounded(
            p, {left, b.y, w, b.height - 4.0f}, 1.0f,
            vertical(lightened(c.white_face_top, lift), lightened(c.white_face_bottom, lift)));
    }
    if (!pass.labels_show) return;
    const Color colour = k.lit ? scaled(held, 0.4f) : pass.palette.white_label;
    const float cx = g.left_edge(note) + g.white_width / 2.0f;
    const float cy = b.y + b.height - 11.2f;
    if (const char letter = pass.letters[note]) {
        draw_text(p, std::string(1, letter), LABEL_FONT, TextAlign::Centre, scaled(colour, 0.7f),
                  LABEL_SIZE, cx, cy, b);
    } else if (note % 12 == 0) {
        std::string name = "C";
        // The cast comes before the subtraction because note is unsigned: note 0 gives C-1 where
        // 0u - 1 would wrap. Note 60 gives 5 - 1, so C4.
        name += std::to_string(static_cast<int>(note / 12) - 1);
        draw_text(p, name, LABEL_FONT, TextAlign::Centre, colour, LABEL_SIZE, cx, cy, b);
    }
}

void draw_black_key(toolkit::Painter& p, const DrawPass& pass, unsigned note, KeyLook k) {
    const KeyGeometry& g = pass.g;
    const Rectangle& b = g.bounds;
    const KeyboardPalette& c = pass.palette;
    const Color held = pass.look.held_colour;
    const float bw = g.black_width;
    const float hb = g.black_height;
    const float left = g.left_edge(note) - 0.5f * bw;
    // A rim of the bed's colour, 1 wide at the sides and below, sets the key off from the white
    // ones; key_extent counts it.
    fill_bottom_rounded(p, {left - 1.0f, b.y, bw + 2.0f, hb + 1.0f}, 3.0f, KEY_BED);
    fill_bottom_rounded(p, {left, b.y, bw, hb}, 2.5f,
                        k.lit ? vertical(scaled(held, 0.35f), scaled(held, 0.5f))
                              : vertical(c.black_body_top, c.black_body_bottom));
    const float inset = std::fmax(0.12f * bw, 1.5f);
    // The face grows when lit, which reads as a press: with hb 40 it is 34 high at rest and 37.5
    // lit. The letter hangs from face_h, so it moves down 3.5 too.
    const float face_h = std::fmax(hb - (k.lit ? 2.5f : 6.0f), 0.0f);
    const float lift = k.hovered ? 0.06f : 0.0f;
    fill_bottom_rounded(
        p, {left + inset, b.y, std::fmax(bw - 2.0f * inset, 0.0f), face_h}, 2.0f,
        k.lit ? vertical(scaled(held, 0.75f), held)
              : vertical(lightened(c.black_face_top, lift), lightened(c.black_face_bottom, lift)));
    if (!pass.labels_show) return;
    if (const char letter = pass.letters[note]) {
        draw_text(p, std::string(1, letter), LABEL_FONT, TextAlign::Centre,
                  k.lit ? scaled(held, 0.35f) : c.black_label, LABEL_SIZE, g.left_edge(note),
                  b.y + face_h - 7.2f, b);
    }
}

// How far a label may reach from its key's centre (three monospaced
// characters at size 9 are about 16 wide).
constexpr float LABEL_REACH = 9.0f;

// The horizontal extent a key's drawing can cover.
std::pair<float, float> key_extent(const DrawPass& pass, unsigned note) {
    // Must cover all that the two key functions paint sideways. draw_keys skips keys by this
    // extent and the strips are cut to it, so paint outside it would be lost or left stale in a
    // partial redraw.
    const KeyGeometry& g = pass.g;
    const float left = g.left_edge(note);
    if (is_black_key(note)) {
        const float half = 0.5f * g.black_width + 1.0f;
        return {left - half, left + half};
    }
    float a = left + 0.5f;
    float b = left + g.white_width - 0.5f;
    if (pass.labels_show) {
        const float centre = left + g.white_width / 2.0f;
        // On a narrow key the label is wider than the key: at a width of 15 the centre is 7.5 in,
        // so a reach of 9 goes 1.5 past the column on either side.
        a = std::fmin(a, centre - LABEL_REACH);
        b = std::fmax(b, centre + LABEL_REACH);
    }
    return {a, b};
}

// Draws every part of the keyboard that can reach into x0..x1, in the
// keyboard's layer order; with a clip set to that span the pixels there come
// out as a full draw would make them.
template <typename LookOf>
void draw_keys(toolkit::Painter& p, const DrawPass& pass, float x0, float x1, LookOf look_of) {
    const KeyGeometry& g = pass.g;
    const Rectangle& b = g.bounds;
    // The bed and the shade cut to the span (a rounded corner only where the
    // span reaches the keyboard's end), so a narrow strip fills a narrow box.
    const float left = std::fmax(b.x, x0 - 1.0f);
    const float right = std::fmin(b.right(), x1 + 1.0f);
    if (right <= left) return;
    // The exact comparisons hold because fmax and fmin hand back the keyboard's own edge when the
    // span passes it; an infinite span therefore rounds both bottom corners.
    p.fill_quad(Quad{{left, b.y, right - left, b.height},
                     Border{Color::TRANSPARENT, 0.0f,
                            Radius{0.0f, 0.0f, right == b.right() ? 3.0f : 0.0f,
                                   left == b.x ? 3.0f : 0.0f}},
                     {}},
                KEY_BED);
    const auto touches = [&](unsigned n) {
        const auto [a, z] = key_extent(pass, n);
        return z > x0 && a < x1;
    };
    const NoteRange r = g.range;
    for (unsigned n = r.low; n <= r.high; ++n) {
        if (!is_black_key(n) && touches(n)) draw_white_key(p, pass, n, look_of(n));
    }
    // Laid after the white keys and before the black ones, so the shadow falls on the white keys
    // alone.
    LinearGradient shade(PI);
    shade.add_stop(0.0f, Color::BLACK.with_alpha(0.45f))
        .add_stop(1.0f, Color::BLACK.with_alpha(0.0f));
    p.fill_quad(Quad{{left, b.y, right - left, SHADOW_HEIGHT}, {}, {}}, shade);
    for (unsigned n = r.low; n <= r.high; ++n) {
        if (is_black_key(n) && touches(n)) draw_black_key(p, pass, n, look_of(n));
    }
}

std::optional<std::uint8_t> hovered_key(const KeyGeometry& g, toolkit::Cursor cursor) {
    if (!cursor.position) return std::nullopt;
    return keyboard_key_at(g, *cursor.position);
}

// A clip over whole device pixels, so a redrawn strip replaces its pixels
// without blending into the cached ones at its edges.
Rectangle device_aligned(toolkit::Painter& p, float x0, float x1, const Rectangle& bounds) {
    // Corners go to device space, are rounded outwards and come back. At scale 1.5 an x0 of 10.2
    // becomes 15.3, then 15, then 10.0. Two corners are enough only while the matrix scales and
    // moves without rotating.
    cairo_t* cr = p.context();
    double ax = x0, ay = bounds.y, bx = x1, by = bounds.bottom();
    cairo_user_to_device(cr, &ax, &ay);
    cairo_user_to_device(cr, &bx, &by);
    ax = std::floor(ax);
    ay = std::floor(ay);
    bx = std::ceil(bx);
    by = std::ceil(by);
    cairo_device_to_user(cr, &ax, &ay);
    cairo_device_to_user(cr, &bx, &by);
    return {static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx - ax),
            static_cast<float>(by - ay)};
}

// Held keys, their colour and hover stay out, since they show only in strips drawn apart from the
// image. Whatever else an unlit key comes to show must be mixed in, or a stale image would still
// fit.
std::uint64_t face_key(const DrawPass& pass) {
    // FNV-1a over what the unlit keys show besides their bounds and scale.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(pass.look.reverse_palette ? 1u : 0u);
    mix(pass.g.range.low);
    mix(pass.g.range.high);
    for (std::size_t n = 0; n < pass.letters.size(); ++n) {
        // The note sits above the letter's 8 bits, so the same letter on another key changes the
        // hash: 'A' on note 60 mixes 60 * 256 + 65 = 15425. The cast stops a negative char from
        // overwriting the note bits by sign extension.
        if (pass.letters[n]) mix((n << 8) | static_cast<unsigned char>(pass.letters[n]));
    }
    return h;
}

}  // namespace

const KeyboardPalette& keyboard_palette(bool reverse) {
    return reverse ? REVERSE : STANDARD;
}

int white_key_count(NoteRange range) {
    int count = 0;
    for (unsigned n = range.low; n <= range.high; ++n) count += is_black_key(n) ? 0 : 1;
    // A range such as 61..61 has no white key, and keyboard_geometry divides by this count.
    return std::max(count, 1);
}

NoteRange keyboard_range(std::optional<NoteRange> range, float width) {
    if (range) {
        const std::uint8_t a = std::min<std::uint8_t>(range->low, 127);
        const std::uint8_t b = std::min<std::uint8_t>(range->high, 127);
        return {std::min(a, b), std::max(a, b)};
    }
    // A keyboard narrower than one white key still shows one octave.
    const float keys = std::isfinite(width) ? std::floor(std::fmax(width, 0.0f) / 20.0f) : 0.0f;
    // One key is set aside for the closing C. A width of 640 fits 32 keys, and 31 / 7 gives 4
    // octaves, or 29 white keys. An infinite or NaN width counts as 0 keys and ends at 1 octave.
    const float octaves = std::clamp(std::floor((keys - 1.0f) / 7.0f), 1.0f, 10.0f);
    const int n = static_cast<int>(octaves);
    // The integer division puts an odd octave above middle C: 4 octaves give 36..84, 3 give 48..84
    // and 1 gives 60..72.
    const int low = 60 - 12 * (n / 2);
    return {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(std::min(low + 12 * n, 127))};
}

float KeyGeometry::left_edge(unsigned note) const {
    // Counted in columns from the range's low note. With low 60, note 61 has index 36 against 35,
    // so it lies one white width in, on the line between its two white neighbours.
    return bounds.x + static_cast<float>(key_x_index(note) - key_x_index(range.low)) * white_width;
}

Rectangle KeyGeometry::key_rect(unsigned note) const {
    if (is_black_key(note))
        return {left_edge(note) - 0.5f * black_width, bounds.y, black_width, black_height};
    return {left_edge(note), bounds.y, white_width, bounds.height};
}

KeyGeometry keyboard_geometry(const Rectangle& bounds, std::optional<NoteRange> range) {
    KeyGeometry g;
    g.bounds = bounds;
    g.range = keyboard_range(range, bounds.width);
    g.white_width = bounds.width / static_cast<float>(white_key_count(g.range));
    g.black_width = 0.6f * g.white_width;
    g.black_height = 0.62f * bounds.height;
    return g;
}

std::optional<std::uint8_t> keyboard_key_at(const KeyGeometry& g, toolkit::Point p) {
    if (!g.bounds.contains(p)) return std::nullopt;
    const NoteRange r = g.range;
    if (p.y < g.bounds.y + g.black_height) {
        for (unsigned n = r.low; n <= r.high; ++n) {
            if (!is_black_key(n)) continue;
            const Rectangle k = g.key_rect(n);
            if (p.x >= k.x && p.x <= k.right()) return static_cast<std::uint8_t>(n);
        }
    }
    for (unsigned n = r.low; n <= r.high; ++n) {
        if (is_black_key(n)) continue;
        const Rectangle k = g.key_rect(n);
        // Both edges count, so a point on the line between two white keys goes to the lower note,
        // which the loop meets first.
        if (p.x >= k.x && p.x <= k.right()) return static_cast<std::uint8_t>(n);
    }
    return std::nullopt;
}

KeyboardState::~KeyboardState() {
    // A release through keyboard_update clears pressed, so a note whose Off was already issued
    // there is not reported again.
    if (pressed) report_dropped_note(pressed_note);
}

KeyboardUpdate keyboard_update(KeyboardState& state, const KeyGeometry& g,
                               const toolkit::Event& event, toolkit::Cursor cursor) {
    KeyboardUpdate u;
    const auto release = [&] {
        if (!state.pressed) return;
        state.pressed = false;
        u.notes.push_back({KeyNote::Kind::Off, state.pressed_note});
        u.redraw = true;
    };
    if (const auto* moved = std::get_if<toolkit::mouse::CursorMoved>(&event)) {
        const auto k = keyboard_key_at(g, moved->position);
        // An empty k also differs from the pressed note, so sliding off the keys sends the Off and
        // ends the press; coming back with the button down starts nothing. Sliding from 60 to 62
        // sends Off 60, then On 62. There is no return here, because the same event still has to
        // update the hover.
        if (state.pressed && k != state.pressed_note) {
            release();
            if (k) {
                state.pressed = true;
                state.pressed_note = *k;
                u.notes.push_back({KeyNote::Kind::On, *k});
            }
        }
    }
    if (pointer_moved_or_left(event)) {
        // The drawing lightens the key under the cursor: the same key here.
        const auto k = hovered_key(g, cursor);
        const bool hovered = k.has_value();
        // With no key the note is stored as 0, so two moves in a row off the keys compare equal;
        // the hovered flag tells that from note 0 itself.
        const std::uint8_t note = k.value_or(0);
        if (hovered != state.hovered || note != state.hovered_note) {
            // Read the old key before the state is overwritten below. Moving from 60 off the keys
            // fills only the first slot.
            if (state.hovered) u.hover_changed[0] = state.hovered_note;
            if (hovered) u.hover_changed[1] = note;
            state.hovered = hovered;
            state.hovered_note = note;
        }
        return u;
    }
    if (primary_pressed(event)) {
        // For a touch the position comes from the event itself, as the cursor need not be where
        // the finger is.
        const auto at = is_touch(event) ? finger_position(event) : cursor.position;
        const auto k = at ? keyboard_key_at(g, *at) : std::nullopt;
        // A press that hits no key leaves a held key held and the event ignored.
        if (!k) return u;
        // A second press (a finger while the button holds a key) lets the
        // first key go, so every note-on keeps its note-off.
        release();
        state.pressed = true;
        state.pressed_note = *k;
        u.notes.push_back({KeyNote::Kind::On, *k});
        u.redraw = true;
        u.status = toolkit::Status::Captured;
        return u;
    }
    // The position is not checked: a release away from the key still ends its note.
    if (primary_released(event) && state.pressed) {
        release();
        u.status = toolkit::Status::Captured;
    }
    return u;
}

bool key_lit(const KeyboardLook& look, const KeyboardState& state, unsigned note) {
    return (note < look.held.size() && look.held[note]) ||
           (state.pressed && state.pressed_note == note);
}

void keyboard_draw(toolkit::Painter& p, const KeyboardLook& look, const KeyGeometry& g,
                   const KeyboardState& state, toolkit::Cursor cursor) {
    const DrawPass pass = make_pass(look, g);
    // Hover comes from the cursor given to this draw, not from state.hovered, which only serves to
    // detect changes.
    const auto hover = hovered_key(g, cursor);
    constexpr float inf = std::numeric_limits<float>::infinity();
    draw_keys(p, pass, -inf, inf, [&](unsigned n) {
        return KeyLook{key_lit(look, state, n), hover == n};
    });
}

Rectangle keyboard_key_area(const KeyboardLook& look, const KeyGeometry& g, unsigned note) {
    const auto [x0, x1] = key_extent(make_pass(look, g), note);
    // A pixel beyond each side: the strip is widened to whole device pixels.
    const float left = std::fmax(x0 - 1.0f, g.bounds.x);
    const float right = std::fmin(x1 + 1.0f, g.bounds.right());
    // For a note outside the range the two limits can cross; the width then stops at 0.
    return {left, g.bounds.y, std::fmax(right - left, 0.0f), g.bounds.height};
}

void keyboard_draw_cached(toolkit::Renderer& r, const KeyboardLook& look, const KeyGeometry& g,
                          KeyboardState& state, toolkit::Cursor cursor,
                          std::optional<Rectangle> viewport) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const DrawPass pass = make_pass(look, g);
    const std::uint64_t key = face_key(pass);
    toolkit::Painter& p = r.painter();
    if (!state.face.fits(key, g.bounds, r.scale())) {
        // Rebuild the image without showing it: the blits below place it.
        p.push_clip({0.0f, 0.0f, 0.0f, 0.0f});
        state.face.render(r, key, g.bounds, [&] {
            draw_keys(r.painter(), pass, -inf, inf, [](unsigned) { return KeyLook{}; });
        });
        p.pop();
    }
    const auto hover = hovered_key(g, cursor);
    const auto look_of = [&](unsigned n) { return KeyLook{key_lit(look, state, n), hover == n}; };
    if (!state.face.fits(key, g.bounds, r.scale())) {
        // Too large to cache: draw it all.
        draw_keys(p, pass, -inf, inf, look_of);
        return;
    }

    // The strips of the lit and hovered keys, merged where they touch. Each
    // pixel comes either from the image or from a fresh draw of its strip,
    // never both, so the translucent parts (the top shade, the antialiased
    // edges) are laid once.
    std::vector<Rectangle> strips;
    for (unsigned n = g.range.low; n <= g.range.high; ++n) {
        if (!key_lit(look, state, n) && hover != n) continue;
        const auto [x0, x1] = key_extent(pass, n);
        const Rectangle s = device_aligned(p, x0, x1, g.bounds);
        // Only the last strip is compared, so the merge relies on notes being visited in ascending
        // order. A lit 60 and a hovered 61 overlap and become one strip, painted once with both
        // looks.
        if (!strips.empty() && s.x <= strips.back().right()) {
            Rectangle& last = strips.back();
            last.width = std::fmax(last.right(), s.right()) - last.x;
        } else {
            strips.push_back(s);
        }
    }
    const Rectangle all = device_aligned(p, g.bounds.x, g.bounds.right(), g.bounds);
    float gap_start = all.x;
    // Outside a viewport nothing is drawn: the pixels there stay as they are.
    const auto touches = [&](const Rectangle& box) {
        return !viewport || box.intersects(*viewport);
    };
    const auto blit_until = [&](float gap_end) {
        const Rectangle gap{gap_start, all.y, gap_end - gap_start, all.height};
        // The gap is empty when a strip starts at the keyboard's left edge. Gaps and strips share
        // device-aligned edges, so their clips meet without overlapping.
        if (gap_end > gap_start && touches(gap)) {
            p.push_clip(gap);
            state.face.blit(r);
            p.pop();
        }
    };
    for (const Rectangle& s : strips) {
        blit_until(s.x);
        // Advance before the viewport test: if a skipped strip did not move the start, the next
        // gap would blit the unlit image over its lit key.
        gap_start = s.right();
        if (!touches(s)) continue;
        p.push_clip(s);
        // Neighbours reaching into the strip are painted again as well, since the clip holds
        // nothing from the image.
        draw_keys(p, pass, s.x, s.right(), look_of);
        p.pop();
    }
    // Covers what lies right of the last strip, or the whole keyboard when no key is lit or
    // hovered.
    blit_until(all.right());
}

}  // namespace trellis
