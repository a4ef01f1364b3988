#include "shell/scope_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw_helpers.h"

namespace trellis {
namespace {

constexpr float INSET = 8.0f;
constexpr float MIN_SPAN = 1.5f;
// Wider than any window; keeps the column count a defined integer for any width.
constexpr float MAX_COLUMNS = 65536.0f;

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
        bool any = false;
        float hi = 0.0f;
        float lo = 0.0f;
        for (std::int64_t k = begin; k < end; ++k) {
            const float s = samples[static_cast<std::size_t>(k)];
            if (std::isnan(s)) continue;
            const float v = std::fmin(std::fmax(s, -1.0f), 1.0f);
            hi = any ? std::fmax(hi, v) : v;
            lo = any ? std::fmin(lo, v) : v;
            any = true;
        }
        const float y_top = cy - hi * a;
        const float y_bottom = cy - lo * a;
        if (i == 0) {
            previous_top = y_top;
            previous_bottom = y_bottom;
        }
        const float top = std::fmin(y_top, previous_bottom);
        const float bottom = std::fmax(y_bottom, previous_top);
        spans.push_back({bounds.x + INSET + static_cast<float>(i), top, 1.0f,
                         std::fmax(bottom - top, MIN_SPAN)});
        previous_top = y_top;
        previous_bottom = y_bottom;
    }
    return spans;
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
    for (const toolkit::Rectangle& span : scope_spans(samples, bounds)) fill_rect(p, span, colour);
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
