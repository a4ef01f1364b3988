// The small drawing vocabulary the custom widgets share, over the toolkit's
// painter (the same for a live frame and a cached canvas frame): quads, lines,
// arcs, polylines, a sampled function plot, the dark plot well, raised and
// pushed-in faces, gradient backgrounds, one-line text, three ready text
// elements and the map from modulation destinations to knob rings. Nothing
// here keeps state. Strokes use round caps and joins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elements/text.h"
#include "params/mod_types.h"
#include "render/painter.h"
#include "theme.h"

namespace trellis {

using toolkit::Painter;
using toolkit::Point;
using toolkit::Rectangle;

// Shapes and boxes.
void fill_rect(Painter& p, const Rectangle& box, Color colour);
void fill_rounded(Painter& p, const Rectangle& box, Color colour, float radius);
void fill_circle(Painter& p, Color colour, float cx, float cy, float r);
// One-pixel lines centred on y (hline) or x (vline).
void hline(Painter& p, Color colour, float x, float y, float length);
void vline(Painter& p, Color colour, float x, float y, float length);
void plot_background(Painter& p, const Rectangle& box);
// The whole device pixels of a plot's well that its opaque fill covers, clear
// of the rounded corners and border plot_background draws.
[[nodiscard]] Rectangle plot_opaque_inside(const Rectangle& box, float scale);
void gradient_box(Painter& p, const Rectangle& box, float radius, float alpha);
void raised_box(Painter& p, const Rectangle& box, Color top, Color bottom, float radius,
                float alpha);
void gradient_box_alt(Painter& p, const Rectangle& box, Color top, Color bottom, float radius,
                      float alpha);

// Paths and strokes. Angles of arc_path and stroke_arc are clock angles:
// 0 straight up, growing clockwise.
void stroke_path(Painter& p, const toolkit::Path& path, Color colour, float width);
void stroke_line(Painter& p, Color colour, Point from, Point to, float width);
void stroke_points(Painter& p, std::vector<Point> points, Color colour, float width);
[[nodiscard]] toolkit::Path arc_path(float cx, float cy, float radius, float a, float b);
void stroke_arc(Painter& p, Color colour, float cx, float cy, float radius, float a, float b,
                float width);
// Plain angles here: step k sits at k x 2pi/48, 0 pointing right.
void stroke_circle(Painter& p, Color colour, float width, float cx, float cy, float radius,
                   int first_step, int last_step);
// f over 0..1 as 48 segments in the box centred on (cx, cy); +1 at the top
// edge, -1 at the bottom; f is never evaluated at exactly 1.
void plot_function(Painter& p, const std::function<float(float)>& f, Color colour, float cx,
                   float cy, float w, float h);
// A one-pole low-pass's attenuation over 100 Hz..20 kHz (log axis), 0 dB at
// the top of the band and 24 dB or more at its bottom.
void stroke_delay_curve(Painter& p, float cutoff_hz, const Rectangle& box, int columns,
                        Color colour, float width);
// Calls draw once for each vertical strip of whole device pixels across the
// area, with the strip pushed as a clip; draw gets the strip's left and right
// edges. A path cut to what reaches each strip leaves Cairo's scan converter
// far fewer edges to step on each row than the whole path would.
void for_each_device_strip(Painter& p, const Rectangle& area,
                           const std::function<void(float, float)>& draw);
// A dense polyline whose x never decreases, stroked as stroke_points does,
// in vertical strips of whole device pixels, each with only the segments that
// reach into it. Cairo's scan converter steps every edge of a path on every
// sample row the path spans, so a curve of hundreds of steep segments costs a
// few times less this way; the strips meet on pixel edges, so no pixel is
// drawn twice.
void stroke_points_in_strips(Painter& p, const std::vector<Point>& points, Color colour,
                             float width);

// Backgrounds of style functions: left to right (gradient_style) or top to
// bottom (gradient_style_180), offsets clamped to 0..1, stops in list order.
[[nodiscard]] toolkit::Background gradient_style(const std::vector<std::pair<float, Color>>& stops);
[[nodiscard]] toolkit::Background gradient_style_180(
    const std::vector<std::pair<float, Color>>& stops);

// Text.
struct TextEstimate {
    float width = 0.0f;
    std::size_t characters = 0;
};
// Characters (code points, not bytes) x size x 0.6.
[[nodiscard]] TextEstimate text_width(std::string_view text, float size);

enum class TextAlign : std::uint8_t { Left, Centre, Right };
// One line in a 400-wide box, 1.4 x size high, whose left edge, centre or
// right edge is at x, vertically centred on y, clipped to the clip box.
void draw_text(Painter& p, std::string_view text, toolkit::Font font, TextAlign align, Color colour,
               float size, float x, float y, const Rectangle& clip);

inline constexpr toolkit::Font GEIST_MONO_MEDIUM{"Geist Mono", toolkit::Weight::Medium};
inline constexpr toolkit::Font PHOSPHOR{"Phosphor", toolkit::Weight::Normal};

inline constexpr std::array<char32_t, 35> ICON_CODE_POINTS = {
    0xE006, 0xE19A, 0xE2B2, 0xE492, 0xEA9C, 0xEA9A, 0xEA9E, 0xEAA0, 0xE6DE, 0xE802, 0xE266, 0xE268,
    0xE44A, 0xE44C, 0xE450, 0xE452, 0xE5E4, 0xE190, 0xE192, 0xE194, 0xE432, 0xE434, 0xE094, 0xE096,
    0xE614, 0xE6A2, 0xE46A, 0xEC8E, 0xE32A, 0xE33C, 0xE340, 0xE3D4, 0xE4F6, 0xE198, 0xE1CA};

inline constexpr std::array<std::string_view, tessel::MOD_SOURCE_COUNT> MOD_SOURCE_BADGES = {
    "E1", "E2", "L1", "L2", "VL", "KT", "MW", "PB", "AT", "RN", "BR", "PD", "PL"};

// A code point as UTF-8 (empty for a value that is not a scalar value).
[[nodiscard]] std::string utf8_of(char32_t code_point);
// The icon's glyph text; empty for an index outside the table.
[[nodiscard]] std::string icon_text(std::size_t index);
// The source's two-letter badge; empty for a value outside the sources.
[[nodiscard]] std::string_view mod_source_badge(tessel::ModSource source);

inline constexpr std::uint8_t NO_MOD_TARGET = 255;
// The knob ring of a destination: Filter Cutoff 0 ... EQ High Gain 22; none
// (255) for Off, the rotary's speed and brake, and anything out of range.
[[nodiscard]] std::uint8_t mod_target_index(tessel::ModDestination destination);

template <typename Message>
toolkit::Text<Message> mono_caption(std::string text) {
    return toolkit::Text<Message>(std::move(text))
        .font(GEIST_MONO_MEDIUM)
        .size(10.5f)
        .line_height(1.3f)
        .color(TEXT);
}

template <typename Message>
toolkit::Text<Message> icon_glyph(std::size_t index, Color colour) {
    return toolkit::Text<Message>(icon_text(index))
        .font(PHOSPHOR)
        .size(11.0f)
        .line_height(1.3f)
        .color(colour.with_alpha(0.8f));
}

template <typename Message>
toolkit::Text<Message> mono_text(tessel::ModSource source, Color colour) {
    return toolkit::Text<Message>(std::string(mod_source_badge(source)))
        .font(GEIST_MONO_MEDIUM)
        .size(10.5f)
        .line_height(1.3f)
        .color(colour);
}

}  // namespace trellis
