/*
 * Paints a strip of labelled key zones lined up with a keyboard's keys. The drawing call derives
 * one key geometry from the bar's note range and bounds, then paints wood, felt and the zones in
 * the order they were pushed, so a later zone covers an earlier one where they overlap. Note
 * numbers become x positions through one boundary function, which both the text start and the felt
 * tint use. Nothing is kept between draws.
 */
#include "widgets/zone_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "draw_helpers.h"

namespace trellis {
namespace {

using toolkit::Border;
using toolkit::LinearGradient;
using toolkit::PI;
using toolkit::Quad;
using toolkit::Radius;

constexpr Color FELT{0.29f, 0.157f, 0.149f, 1.0f};
constexpr float FELT_HEIGHT = 3.0f;
constexpr float ZONE_INSET = 2.0f;
constexpr float TEXT_GAP = 8.0f;
constexpr Color LABEL_COLOUR{0.812f, 0.784f, 0.741f, 1.0f};
constexpr Color CAPTION_COLOUR{0.592f, 0.565f, 0.529f, 1.0f};
constexpr toolkit::Font LABEL_FONT{"Geist", toolkit::Weight::Semibold};
constexpr toolkit::Font RANGE_FONT{"Geist Mono", toolkit::Weight::Normal};
constexpr toolkit::Font SUB_LABEL_FONT{"Geist", toolkit::Weight::Normal};
constexpr float LABEL_SIZE = 10.5f;
constexpr float CAPTION_SIZE = 11.0f;

// For a black key left_edge is taken as the key's centre line, so half the black width comes off;
// for a white key it is the edge itself. The note must not be negative, as it is cast to unsigned.
float key_left(const KeyGeometry& g, int note) {
    const auto n = static_cast<unsigned>(note);
    const float left = g.left_edge(n);
    return is_black_key(n) ? left - 0.5f * g.black_width : left;
}

float key_right(const KeyGeometry& g, int note) {
    const auto n = static_cast<unsigned>(note);
    return key_left(g, note) + (is_black_key(n) ? g.black_width : g.white_width);
}

float text_advance(toolkit::Painter& p, std::string_view text, toolkit::Font font, float size) {
    toolkit::TextSpec line;
    line.content = text;
    line.font = font;
    line.size = size;
    line.line_height = 1.3f;
    return p.text().measure(line).width;
}

void draw_zone_texts(toolkit::Painter& p, const Zone& zone, float left, const Rectangle& b) {
    const float cy = b.y + (b.height - FELT_HEIGHT) / 2.0f;
    float x = left + TEXT_GAP;
    // The shadow goes first, one pixel lower, so that the label covers it.
    draw_text(p, zone.label, LABEL_FONT, TextAlign::Left, Color::BLACK.with_alpha(0.5f), LABEL_SIZE,
              x, cy + 1.0f, b);
    draw_text(p, zone.label, LABEL_FONT, TextAlign::Left, LABEL_COLOUR, LABEL_SIZE, x, cy, b);
    x += text_advance(p, zone.label, LABEL_FONT, LABEL_SIZE) + TEXT_GAP;

    std::string range = note_name(zone.low);
    range += "\u2013";
    range += note_name(zone.high);
    draw_text(p, range, RANGE_FONT, TextAlign::Left, CAPTION_COLOUR, CAPTION_SIZE, x, cy, b);
    x += text_advance(p, range, RANGE_FONT, CAPTION_SIZE) + TEXT_GAP;

    if (zone.sub_label) {
        draw_text(p, *zone.sub_label, SUB_LABEL_FONT, TextAlign::Left,
                  zone.out_of_range ? ACCENT : CAPTION_COLOUR, CAPTION_SIZE, x, cy, b);
    }
}

}  // namespace

std::string note_name(unsigned note) {
    static constexpr std::array<std::string_view, 12> NAMES = {"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};
    std::string name(NAMES[note % 12]);
    // The cast to int comes before the subtraction; in unsigned arithmetic the octave of notes 0
    // to 11 would wrap instead of giving -1.
    name += std::to_string(static_cast<int>(note / 12) - 1);
    return name;
}

Zone zone_new(std::uint8_t low, std::uint8_t high, std::string label) {
    Zone z;
    z.low = std::min(low, high);
    z.high = std::max(low, high);
    z.label = std::move(label);
    return z;
}

ZoneBar zone_bar_new(std::uint8_t low, std::uint8_t high) {
    ZoneBar bar;
    bar.low = std::min(low, high);
    bar.high = std::max(low, high);
    return bar;
}

ZoneBar zone_bar_push(ZoneBar bar, Zone zone) {
    bar.zones.push_back(std::move(zone));
    return bar;
}

KeyGeometry zone_bar_geometry(const ZoneBar& bar, const Rectangle& bounds) {
    return keyboard_geometry(bounds, NoteRange{bar.low, bar.high});
}

// If C ends at 100 and the C# above it spans 94 to 106, their boundary is 97. The range's lowest
// note has no neighbour below to share with, so it keeps its own left edge.
float zone_key_x(const KeyGeometry& g, int note) {
    // Testing note > 0 first keeps note - 1 from wrapping when cast to unsigned.
    const bool between_black = note > 0 && (is_black_key(static_cast<unsigned>(note)) ||
                                            is_black_key(static_cast<unsigned>(note - 1)));
    if (note > g.range.low && between_black)
        return (key_left(g, note) + key_right(g, note - 1)) / 2.0f;
    return key_left(g, note);
}

// Adjacent zones share the boundary at high + 1, so one at 100 ends the left zone at 98 and starts
// the right one at 102. The sum is done in int, so a high of 255 doesn't wrap.
ZoneSpan zone_span(const KeyGeometry& g, const Zone& zone) {
    const Rectangle& b = g.bounds;
    const float left = zone.low <= g.range.low ? b.x : zone_key_x(g, zone.low) + ZONE_INSET;
    const float right =
        zone.high >= g.range.high ? b.right() : zone_key_x(g, zone.high + 1) - ZONE_INSET;
    return {left, right};
}

ZoneSpan zone_felt_span(const KeyGeometry& g, const Zone& zone) {
    const Rectangle& b = g.bounds;
    const float left = std::clamp(zone_key_x(g, zone.low), b.x, b.right());
    const float right = std::clamp(zone_key_x(g, zone.high + 1), b.x, b.right());
    // A zone whose ends are swapped gets an empty span here, not a negative width.
    return {left, std::fmax(right, left)};
}

Color zone_felt_tint(Color c) {
    // The grey carries the colour's own alpha, so the first blend changes only the saturation.
    const float grey = (c.r + c.g + c.b) / 3.0f;
    return colour_lerp(colour_lerp(c, {grey, grey, grey, c.a}, 0.4f), FELT, 0.45f);
}

void zone_bar_draw(toolkit::Painter& p, const ZoneBar& bar, const Rectangle& b) {
    LinearGradient wood(PI);
    wood.add_stop(0.0f, {0.227f, 0.141f, 0.086f, 1.0f})
        .add_stop(0.6f, {0.165f, 0.098f, 0.059f, 1.0f})
        .add_stop(1.0f, {0.11f, 0.063f, 0.039f, 1.0f});
    p.fill_quad(Quad{b, Border{Color::TRANSPARENT, 0.0f, Radius{3.0f, 3.0f, 0.0f, 0.0f}}, {}},
                wood);
    // Inset by the corner radius at both ends, so the highlight stays on the straight part of the
    // top edge.
    fill_rect(p, {b.x + 3.0f, b.y, b.width - 6.0f, 1.0f}, Color::WHITE.with_alpha(0.08f));
    const float felt_y = b.y + b.height - FELT_HEIGHT;
    // Plain felt goes down first over the full width; coloured zones then paint over their part,
    // and the rest keeps FELT.
    fill_rect(p, {b.x, felt_y, b.width, FELT_HEIGHT}, FELT);

    const KeyGeometry g = zone_bar_geometry(bar, b);
    for (const Zone& zone : bar.zones) {
        if (zone.colour) {
            const ZoneSpan felt = zone_felt_span(g, zone);
            fill_rect(p, {felt.left, felt_y, felt.right - felt.left, FELT_HEIGHT},
                      zone_felt_tint(*zone.colour));
        }
        draw_zone_texts(p, zone, zone_span(g, zone).left, b);
    }
}

}  // namespace trellis
