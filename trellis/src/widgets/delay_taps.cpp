/*
 * Maps the delay's settings to plot geometry, pointer drags to parameter edits, and the result to
 * a picture. Event handling and drawing both rebuild the layout and handle points from the config
 * and bounds, so hit testing and painting agree; just the drag state lives between calls. Handles
 * are known by index, and the index shifts by one when the echo point is absent, so
 * delay_tap_points, handle_params and drag_handle must keep the same order.
 */
#include "widgets/delay_taps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "draw_helpers.h"
#include "widgets/param_binding.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using Kind = HandleEvent::Kind;

constexpr float INSET = 8.0f;
constexpr float LN_1000 = 6.9077554f;
constexpr float FLOOR_DB = 48.0f;
constexpr float RATE = 48000.0f;
constexpr float MIN_SPAN = 0.6f;
constexpr float MAX_SYNCED_SPAN = 8.0f;
constexpr float MAX_FEEDBACK = 0.99f;
constexpr float BAR_WIDTH = 3.0f;
constexpr float DOT_RADIUS = 3.0f;
constexpr float HANDLE_RADIUS = 5.0f;
constexpr float HANDLE_RADIUS_LIT = 6.5f;
constexpr float HANDLE_RING = 11.0f;
constexpr float LABEL_SIZE = 9.0f;
constexpr float MAX_COLUMNS = 16384.0f;
constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};

struct GridLine {
    float fraction;
    std::string_view label;
};
// Each fraction is log10(hz / 20) / 3, the same scale as freq_x: 100 Hz gives 0.699 / 3 = 0.233.
constexpr std::array<GridLine, 3> GRID = {
    {{0.23299f, "100"}, {0.5663233f, "1k"}, {0.8996566f, "10k"}}};

// NaN has to be replaced first, because std::clamp would hand it straight back.
float clamp01(float v) {
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

// Logarithmic over three decades: 20 Hz gives 0, 200 Hz a third, 20 kHz 1. Lower values and NaN
// land on 0.
float freq_x(float hz) {
    return clamp01(std::log(std::fmax(hz, 20.0f) / 20.0f) / LN_1000);
}

// The 1e-6 floor keeps the logarithm finite, so the result never falls below -120 dB.
float loop_gain_db(tessel::FeedbackCoeffs coeffs, float hz) {
    return 20.0f * std::log10(std::fmax(tessel::delay_feedback_response(coeffs, hz, RATE), 1e-6f));
}

float low_cut(const DelayTapsConfig& c) {
    return c.low_cut_param ? c.low_cut_param->value() : 20.0f;
}
float high_cut(const DelayTapsConfig& c) {
    return c.high_cut_param ? c.high_cut_param->value() : 20000.0f;
}

// Staying below 1 makes each repeat quieter than the one before, which lets delay_repeats stop at
// the first inaudible one. NaN becomes 0.
float repeat_gain(float feedback) {
    return std::fmin(std::fmax(feedback, 0.0f), MAX_FEEDBACK);
}

bool has_echo_point(const DelayTapsConfig& c) {
    return c.time_param && c.feedback_param;
}

// The parameters handle i edits, in Begin order (the second may be null).
std::array<FloatParam*, 2> handle_params(const DelayTapsConfig& c, std::size_t handle) {
    // With an echo point, handle 2 becomes i = 1, the high cut; without one, handle 1 is already
    // the high cut.
    std::size_t i = handle;
    if (has_echo_point(c)) {
        if (i == 0) return {c.time_param, c.feedback_param};
        --i;
    }
    return {i == 0 ? c.low_cut_param : c.high_cut_param, nullptr};
}

// A cut handle is shown even when its parameter is null; dragging it then adds no edit.
void set_plain(EditList& out, FloatParam* param, float plain) {
    if (param) set_param_normalized(out, *param, param_normalize(*param, plain));
}

void drag_handle(const DelayTapsConfig& c, const DelayTapsLayout& l, std::size_t handle, Point at,
                 EditList& out) {
    if (has_echo_point(c) && handle == 0) {
        set_plain(out, c.time_param, std::fmax((at.x - l.px) / l.pw, 0.0f) * l.span);
        // The floor of the echo area means -48 dB, never silence.
        const float level = clamp01((l.py + l.c - at.y) / (0.9f * l.c));
        // Inverts delay_level_z, and the 0.9 above inverts delay_bar_top: half level is -24 dB, a
        // feedback of about 0.063.
        set_plain(out, c.feedback_param, std::pow(10.0f, (level - 1.0f) * FLOOR_DB / 20.0f));
        return;
    }
    // Inverse of freq_x, so the handle stays under the pointer: the middle of the plot is 20 *
    // sqrt(1000), about 632 Hz.
    const float hz = 20.0f * std::pow(1000.0f, clamp01((at.x - l.px) / l.pw));
    set_plain(out, handle_params(c, handle)[0], hz);
}

Color mix_towards_blue(Color own, float c) {
    return {own.r + c * (DELAY_DARK_BLUE.r - own.r), own.g + c * (DELAY_DARK_BLUE.g - own.g),
            own.b + c * (DELAY_DARK_BLUE.b - own.b), own.a};
}

void bar(toolkit::Painter& p, float x, float top, float bottom, Color colour) {
    fill_rounded(p, {x - BAR_WIDTH / 2.0f, top, BAR_WIDTH, bottom - top}, colour, BAR_WIDTH / 2.0f);
    fill_circle(p, colour, x, top, DOT_RADIUS);
}

}  // namespace

// The minimum sizes matter because pw is a divisor elsewhere. For a plot 200 px high, the echo
// area takes 116, the filter area starts at 148 and is 48 high; the 32 px gap holds the captions.
DelayTapsLayout delay_taps_layout(const DelayTapsConfig& c, const Rectangle& b) {
    DelayTapsLayout l;
    l.px = b.x + INSET;
    l.py = b.y + INSET;
    l.pw = std::fmax(b.width - 2.0f * INSET, 1.0f);
    l.ph = std::fmax(b.height - 2.0f * INSET, 1.0f);
    l.c = std::round(0.58f * l.ph);
    l.d = l.py + l.c + 32.0f;
    l.e = std::fmax(l.py + l.ph - l.d - 4.0f, 1.0f);
    if (c.time_param) {
        // The span comes from the top of the parameter's range, not its current value, so the axis
        // stays still while the time is dragged.
        l.span = std::fmax(plain_from_normalized(*c.time_param, 1.0f), MIN_SPAN);
    } else {
        // Leaves room for six repeats and half a step: 0.25 s gives 1.625 s. Above about 1.23 s
        // the 8 s cap shows fewer.
        l.span = std::fmin(std::fmax(6.5f * c.time, MIN_SPAN), MAX_SYNCED_SPAN);
    }
    return l;
}

// A level of 0.5 is -6.02 dB and gives about 0.875. Zero becomes minus infinity in the logarithm
// and clamps to 0.
float delay_level_z(float level) {
    return clamp01(20.0f * std::log10(level) / FLOOR_DB + 1.0f);
}

// Full level fills 90% of the echo area, and even z = 0 leaves a bar 1 px tall.
float delay_bar_top(const DelayTapsLayout& l, float z) {
    return l.py + l.c - std::fmax(0.9f * l.c * z, 1.0f);
}

// The axis runs from +6 dB at the top to -36 dB at the bottom. Passes multiply the dB because
// gains in series multiply: -6 dB sits at 12/42 after one pass and 24/42 after three.
float delay_response_y(const DelayTapsLayout& l, float gain_db, int passes) {
    return l.d + clamp01((6.0f - static_cast<float>(passes) * gain_db) / 42.0f) * l.e;
}

// 20 Hz to 20 kHz gives 0.12; 200 Hz to 2 kHz spans one decade of three and gives about 0.45.
// Crossed cuts clamp to the maximum, 0.62.
float delay_tone(float low_cut_hz, float high_cut_hz) {
    return 0.12f +
           0.5f * clamp01(1.0f - std::log(high_cut_hz / std::fmax(low_cut_hz, 20.0f)) / 6.907755f);
}

// Position never moves left and level only falls, so the first repeat out of range ends the loop.
// Feedback 0.5 yields at most seven, as the eighth is at -48.2 dB. The count limit also bounds a
// time of zero.
std::vector<DelayRepeat> delay_repeats(const DelayTapsConfig& c, const DelayTapsLayout& l) {
    std::vector<DelayRepeat> out;
    const float g = repeat_gain(c.feedback);
    float a = 1.0f;
    for (std::size_t k = 1; k <= DELAY_MAX_REPEATS; ++k) {
        a *= g;
        if (!(a > 0.0f)) break;
        const float x = l.px + c.time * static_cast<float>(k) / l.span * l.pw;
        if (x > l.px + l.pw) break;
        const float z = delay_level_z(a);
        if (z <= 0.0f) break;
        out.push_back({x, delay_bar_top(l, z), z});
    }
    return out;
}

std::vector<Point> delay_tap_points(const DelayTapsConfig& c, const DelayTapsLayout& l) {
    std::vector<Point> points;
    // A value beyond an axis keeps its handle at the plot's edge, within reach.
    auto inside = [&](Point q) {
        return Point{std::clamp(q.x, l.px, l.px + l.pw), std::clamp(q.y, l.py, l.py + l.ph)};
    };
    if (has_echo_point(c)) {
        const float g = repeat_gain(c.feedback);
        const float z1 = g > 0.0f ? delay_level_z(g) : 0.0f;
        // Matches the top of the first repeat's bar, so the handle sits on its dot.
        points.push_back(
            inside({l.px + std::fmax(c.time, 0.001f) / l.span * l.pw, delay_bar_top(l, z1)}));
    }
    const tessel::FeedbackCoeffs coeffs =
        tessel::delay_feedback_coeffs(low_cut(c), high_cut(c), RATE);
    // Low cut before high cut, as handle_params expects. Both points are read from the one-pass
    // curve, so they ride on it.
    for (const float hz : {low_cut(c), high_cut(c)}) {
        points.push_back(
            inside({l.px + freq_x(hz) * l.pw, delay_response_y(l, loop_gain_db(coeffs, hz), 1)}));
    }
    return points;
}

std::vector<Point> feedback_filter_points(const DelayTapsLayout& l, tessel::FeedbackCoeffs coeffs,
                                          int passes) {
    // The width is capped before the cast, which bounds both the conversion and the memory
    // reserved.
    const auto n = static_cast<std::size_t>(std::floor(std::fmin(l.pw, MAX_COLUMNS)));
    std::vector<Point> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float hz = 20.0f * std::pow(1000.0f, clamp01(static_cast<float>(i) / l.pw));
        points.push_back(
            {l.px + static_cast<float>(i), delay_response_y(l, loop_gain_db(coeffs, hz), passes)});
    }
    return points;
}

WidgetReaction delay_taps_on_event(DelayTapsState& s, const DelayTapsConfig& c,
                                   const DelayTapsInput& in, const toolkit::Event& e,
                                   EditList& out) {
    const DelayTapsLayout l = delay_taps_layout(c, in.bounds);
    const std::vector<Point> points = delay_tap_points(c, l);
    bool redraw = false;
    // Sync switched under a running drag: its handle now edits other parameters.
    if (s.drag.dragging && s.drag.dragged < points.size()) {
        const auto params = handle_params(c, s.drag.dragged);
        // Compares the parameters the gesture began with to those the index means now: handle 0
        // turns from time and feedback into the low cut. This must precede handle_drag, or the old
        // gesture would carry on into the new parameter.
        if (!handle_gesture_is(s.drag, {params[0], params[1]})) {
            handle_drag_cancel(s.drag, out);
            redraw = true;
        }
    }
    const HandleEvent h = handle_drag(s.drag, e, in.cursor, in.bounds, points, in.now);
    switch (h.kind) {
        case Kind::None:
            // Passes redraw on, so a gesture cancelled above is still repainted.
            return {false, redraw};
        case Kind::HoverChanged:
            return {false, true};
        case Kind::Pressed: {
            const auto params = handle_params(c, h.handle);
            handle_gesture_begin(s.drag, out, {params[0], params[1]});
            break;
        }
        case Kind::DoubleClicked:
            // The echo point resets both time and feedback; a cut handle's second entry is null
            // and is skipped.
            for (FloatParam* param : handle_params(c, h.handle)) {
                if (param) reset_param(out, *param);
            }
            break;
        case Kind::Dragged:
            drag_handle(c, l, h.handle, h.point, out);
            break;
        case Kind::Released:
            handle_gesture_end(s.drag, out);
            break;
    }
    return {true, true};
}

void draw_delay_taps(toolkit::Painter& p, const DelayTapsState& s, const DelayTapsConfig& c,
                     const Rectangle& bounds) {
    plot_background(p, bounds);
    const DelayTapsLayout l = delay_taps_layout(c, bounds);
    const float floor_y = l.py + l.c;

    // Time grid every quarter second, whole seconds brighter.
    for (int q = 1;; ++q) {
        const float t = 0.25f * static_cast<float>(q);
        // A line on the right edge is left out: a span of 0.6 s gets lines at 0.25 and 0.5 s.
        if (!(t < l.span)) break;
        const float frac = t - std::floor(t);
        const bool whole = frac < 0.001f || frac > 0.999f;
        fill_rect(p, {l.px + t / l.span * l.pw - 0.5f, l.py, 1.0f, l.c},
                  whole ? WELL_RAISED : WELL);
    }
    fill_rect(p, {l.px, floor_y - 1.0f, l.pw, 1.0f}, WELL_RAISED);

    const float tone = delay_tone(low_cut(c), high_cut(c));
    bar(p, l.px, delay_bar_top(l, 1.0f), floor_y, TEXT_SECONDARY);
    const std::vector<DelayRepeat> repeats = delay_repeats(c, l);
    std::vector<Point> tops;
    tops.reserve(repeats.size());
    for (std::size_t k = 0; k < repeats.size(); ++k) {
        const DelayRepeat& r = repeats[k];
        // Later repeats have been through the loop more often, so they turn bluer: with tone 0.62
        // the fifth is fully blue, with 0.12 it is mixed 24%.
        const float mix = clamp01(static_cast<float>(k + 1) * tone * 0.4f);
        bar(p, r.x, r.top, floor_y,
            mix_towards_blue(c.colour, mix).with_alpha(0.35f + 0.65f * r.z));
        tops.push_back({r.x, r.top});
    }
    if (tops.size() >= 2) stroke_points(p, std::move(tops), c.colour.with_alpha(0.5f), 1.0f);

    const float title_y = l.d - 14.0f;
    draw_text(p, "Feedback loop filter", LABEL_FONT, TextAlign::Left, TEXT_MUTED, LABEL_SIZE, l.px,
              title_y, bounds);
    draw_text(p, "three passes", LABEL_FONT, TextAlign::Right, DELAY_DARK_BLUE, LABEL_SIZE,
              l.px + l.pw, title_y, bounds);
    // Estimated width of "three passes": 12 characters at 0.6 of the font size, 64.8 px. Changing
    // that caption means changing the 12.
    const float three_width = 12.0f * LABEL_SIZE * 0.6f;
    draw_text(p, "one pass", LABEL_FONT, TextAlign::Right, c.colour, LABEL_SIZE,
              l.px + l.pw - three_width - 12.0f, title_y, bounds);

    for (const GridLine& line : GRID) {
        const float x = l.px + l.pw * line.fraction;
        fill_rect(p, {x - 0.5f, l.d, 1.0f, l.e}, WELL);
        draw_text(p, line.label, LABEL_FONT, TextAlign::Centre, TEXT_DIM, LABEL_SIZE, x,
                  l.d + l.e + 8.0f, bounds);
    }
    // The 0 dB line: 6 of the axis's 42 dB lie above it, a seventh of the height.
    fill_rect(p, {l.px, l.d + l.e / 7.0f - 0.5f, l.pw, 1.0f}, WELL_RAISED);

    const tessel::FeedbackCoeffs coeffs =
        tessel::delay_feedback_coeffs(low_cut(c), high_cut(c), RATE);
    stroke_points(p, feedback_filter_points(l, coeffs, 3), DELAY_DARK_BLUE.with_alpha(0.9f), 1.5f);
    stroke_points(p, feedback_filter_points(l, coeffs, 1), c.colour, 1.75f);

    const std::vector<Point> handles = delay_tap_points(c, l);
    const HandleDrag& d = s.drag;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // During a drag just the dragged handle lights up, even if the pointer passes over
        // another.
        const bool lit = d.dragging ? d.dragged == i : (d.hovering && d.hovered == i);
        if (lit) {
            stroke_arc(p, c.colour.with_alpha(0.55f), handles[i].x, handles[i].y, HANDLE_RING, 0.0f,
                       2.0f * toolkit::PI, 1.5f);
        }
        fill_circle(p, c.colour, handles[i].x, handles[i].y,
                    lit ? HANDLE_RADIUS_LIT : HANDLE_RADIUS);
    }
}

}  // namespace trellis
