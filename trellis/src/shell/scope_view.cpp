#include "shell/scope_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "draw_helpers.h"
#include "render/graph_raster.h"

namespace trellis {
namespace {

constexpr float INSET = 8.0f;
constexpr float MIN_SPAN = 1.5f;
// Wider than any window; keeps the column count a defined integer for any width.
constexpr float MAX_COLUMNS = 65536.0f;

// fmin and fmax for values that are never NaN, equal values giving the
// second as they do, without a call into libm per sample.
float lesser(float x, float y) {
    return x < y ? x : y;
}
float greater(float x, float y) {
    return x > y ? x : y;
}

std::uint32_t add_pair_saturated(std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = a + b;
    t |= 0x01000100u - ((t >> 8) & 0x00ff00ffu);
    return t & 0x00ff00ffu;
}

// A device position on Cairo's grid of 1/256 px (ties to even, as Cairo
// rounds): adding and taking away 1.5 x 2^52 leaves a whole number, without
// a call into libm.
std::int64_t on_grid(double v) {
    constexpr double ROUNDER = 6755399441055744.0;
    return static_cast<std::int64_t>((v * 256.0 + ROUNDER) - ROUNDER);
}

// Fills the columns straight into the target's pixels, one after the other,
// with the coverage and 8-bit arithmetic of Cairo filling each box alone: a
// pixel's coverage is the area of the box over it in 1/256 px squared,
// rounded down to 1/256 of the pixel; an opaque colour goes over it as the
// source at that coverage plus the pixel at the rest.
void raster_spans(const toolkit::TargetPixels& t, std::span<const toolkit::Rectangle> spans,
                  Color colour) {
    const std::uint32_t pixel = toolkit::cairo_source_pixel(colour);
    int left = t.x1(), top = t.y1(), right = t.x0(), bottom = t.y0();
    for (const toolkit::Rectangle& s : spans) {
        const std::int64_t x0 = on_grid(t.device_x(s.x));
        const std::int64_t x1 = on_grid(t.device_x(s.x + s.width));
        const std::int64_t y0 = on_grid(t.device_y(s.y));
        const std::int64_t y1 = on_grid(t.device_y(s.y + s.height));
        if (x1 <= x0 || y1 <= y0) continue;
        const int px0 = std::max(static_cast<int>(x0 >> 8), t.x0());
        const int px1 = std::min(static_cast<int>((x1 + 255) >> 8), t.x1());
        const int py0 = std::max(static_cast<int>(y0 >> 8), t.y0());
        const int py1 = std::min(static_cast<int>((y1 + 255) >> 8), t.y1());
        if (px0 >= px1 || py0 >= py1) continue;
        left = std::min(left, px0);
        right = std::max(right, px1);
        top = std::min(top, py0);
        bottom = std::max(bottom, py1);
        for (int px = px0; px < px1; ++px) {
            const std::int64_t column_left = std::int64_t{px} << 8;
            const std::int64_t wx = std::min(x1, column_left + 256) - std::max(x0, column_left);
            for (int py = py0; py < py1; ++py) {
                const std::int64_t row_top = std::int64_t{py} << 8;
                const std::int64_t hy = std::min(y1, row_top + 256) - std::max(y0, row_top);
                const auto c = static_cast<std::uint32_t>((wx * hy) >> 8);
                const std::uint32_t a = c - (c >> 8);
                std::uint32_t& d = t.row(py)[px];
                if (a == 255u) {
                    d = pixel;
                } else if (a != 0u) {
                    const std::uint32_t rest = 255u - a;
                    d = add_pair_saturated(toolkit::mul_channel_pair(pixel, a, 0x7f),
                                           toolkit::mul_channel_pair(d, rest, 0x7f)) |
                        add_pair_saturated(toolkit::mul_channel_pair(pixel >> 8, a, 0x7f),
                                           toolkit::mul_channel_pair(d >> 8, rest, 0x7f))
                            << 8;
                }
            }
        }
    }
    if (left < right && top < bottom) t.mark_dirty(left, top, right, bottom);
}

}  // namespace

std::vector<toolkit::Rectangle> scope_spans(
    std::span<const float, tessel::OscBuffer::FRAME> samples, const toolkit::Rectangle& bounds) {
    constexpr std::int64_t frame = tessel::OscBuffer::FRAME;
    const float iw = std::fmax(bounds.width - 2.0f * INSET, 1.0f);
    const float ih = std::fmax(bounds.height - 2.0f * INSET, 1.0f);
    const float cy = bounds.y + INSET + ih / 2.0f;
    const float a = 0.45f * ih;
    const auto n = static_cast<std::int64_t>(std::fmin(iw, MAX_COLUMNS));

    std::vector<toolkit::Rectangle> spans;
    spans.reserve(static_cast<std::size_t>(n));
    float previous_top = 0.0f;
    float previous_bottom = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t begin = i * frame / n;
        const std::int64_t end = std::min((i + 1) * frame / n, frame);
        // A NaN sample fails every comparison and so moves neither extreme;
        // a column of none but NaN samples lies at zero.
        float hi = -std::numeric_limits<float>::infinity();
        float lo = std::numeric_limits<float>::infinity();
        for (std::int64_t k = begin; k < end; ++k) {
            const float s = samples[static_cast<std::size_t>(k)];
            hi = s > hi ? s : hi;
            lo = s < lo ? s : lo;
        }
        if (hi < lo) {
            hi = 0.0f;
            lo = 0.0f;
        } else {
            hi = lesser(greater(hi, -1.0f), 1.0f);
            lo = lesser(greater(lo, -1.0f), 1.0f);
        }
        const float y_top = cy - hi * a;
        const float y_bottom = cy - lo * a;
        if (i == 0) {
            previous_top = y_top;
            previous_bottom = y_bottom;
        }
        const float top = lesser(y_top, previous_bottom);
        const float bottom = greater(y_bottom, previous_top);
        spans.push_back(
            {bounds.x + INSET + static_cast<float>(i), top, 1.0f, greater(bottom - top, MIN_SPAN)});
        previous_top = y_top;
        previous_bottom = y_bottom;
    }
    return spans;
}

void fill_scope_spans(toolkit::Painter& p, std::span<const toolkit::Rectangle> spans,
                      Color colour) {
    // Written straight into the pixels where that is exact: a trace redrawn
    // every frame is a hundred boxes or more, each a whole trip through Cairo.
    if (colour.a >= 1.0f) {
        if (const std::optional<toolkit::TargetPixels> target =
                toolkit::TargetPixels::for_shapes(p.context())) {
            cairo_surface_flush(cairo_get_target(p.context()));
            raster_spans(*target, spans, colour);
            return;
        }
    }
    for (const toolkit::Rectangle& span : spans) fill_rect(p, span, colour);
}

namespace {

void draw_well(toolkit::Painter& p, const toolkit::Rectangle& bounds) {
    plot_background(p, bounds);
    const float iw = std::fmax(bounds.width - 2.0f * INSET, 1.0f);
    const float ih = std::fmax(bounds.height - 2.0f * INSET, 1.0f);
    const float cy = bounds.y + INSET + ih / 2.0f;
    fill_rect(p, {bounds.x + INSET, cy - 0.5f, iw, 1.0f}, WELL);
}

void draw_trace(toolkit::Painter& p, const toolkit::Rectangle& bounds,
                const tessel::OscBuffer& buffer, Color colour) {
    const auto samples = buffer.snapshot();
    fill_scope_spans(p, scope_spans(samples, bounds), colour);
}

// The kept pixels reach a little further out than the redrawn inside, so
// they cover the whole device pixels a redraw of the inside touches; both
// lie where the opaque well is the scope's own, clear of its rim.
constexpr float INSIDE_INSET = 4.0f;
constexpr float KEPT_INSET = 3.0f;

toolkit::Rectangle inset(const toolkit::Rectangle& b, float by) {
    return {b.x + by, b.y + by, std::fmax(b.width - 2.0f * by, 0.0f),
            std::fmax(b.height - 2.0f * by, 0.0f)};
}

}  // namespace

void draw_scope(toolkit::Painter& p, const toolkit::Rectangle& bounds,
                const tessel::OscBuffer& buffer, Color colour) {
    draw_well(p, bounds);
    draw_trace(p, bounds, buffer, colour);
}

toolkit::Rectangle scope_inside(const toolkit::Rectangle& bounds) {
    return inset(bounds, INSIDE_INSET);
}

void draw_scope_keeping(toolkit::Painter& p, ScopeState& state, const toolkit::Rectangle& bounds,
                        const toolkit::Rectangle& viewport, const tessel::OscBuffer& buffer,
                        Color colour) {
    const toolkit::Rectangle kept = inset(bounds, KEPT_INSET);
    const bool inside_only = viewport.x >= kept.x && viewport.y >= kept.y &&
                             viewport.right() <= kept.right() && viewport.bottom() <= kept.bottom();
    if (!inside_only || !state.well.write_covering(p.context(), kept, viewport)) {
        draw_well(p, bounds);
        // A draw clipped short of the kept area leaves the kept pixels as
        // they were: they stay right for as long as the placement holds.
        if (toolkit::PixelBlock fresh = toolkit::PixelBlock::read(p.context(), kept);
            !fresh.empty())
            state.well = std::move(fresh);
    }
    draw_trace(p, bounds, buffer, colour);
}

}  // namespace trellis
