/*
 * Lays out, hit-tests, edits and paints a row of equal segments that stand for the steps of one
 * parameter. Painting and hit-testing share one box function, so what lights up is what a press
 * hits. A press becomes an index, and only one that differs from the current value's index goes to
 * the select function for the parameter's type, which appends a whole gesture to a list. The
 * widget's event method then publishes that list in order. Between events only the hovered segment
 * is remembered; the selected one is worked out from the parameter each time.
 */
#include "widgets/segmented.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw_helpers.h"
#include "widgets/widget_input.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using toolkit::Status;

constexpr float INSET = 2.0f;
constexpr float GAP = 2.0f;
// The widest a waveform glyph is drawn; a narrow segment shrinks it.
constexpr float GLYPH_WIDTH = 22.0f;
constexpr float GLYPH_HEIGHT = 12.0f;

// round(n x s) clamped to s, halves away from zero; a negative or NaN
// product counts as 0.
std::size_t index_of(float normalized, std::int64_t steps) {
    // With 3 steps a normalized 0.5 gives 1.5, which rounds to index 2. The product is taken in
    // double because a float cannot hold every step count above 2^24.
    const double product = static_cast<double>(normalized) * static_cast<double>(steps);
    // The negated comparison lets NaN leave here too, before a cast to an unsigned type that would
    // be undefined for it.
    if (!(product > 0.0)) return 0;
    return static_cast<std::size_t>(std::min(std::round(product), static_cast<double>(steps)));
}

// Steps are the intervals between variants, so 4 variants give 3. Counting at least 2 variants
// keeps the result at 1 or more, which segment_normalized needs as its divisor.
std::int64_t enum_steps(const EnumParam& p) {
    return static_cast<std::int64_t>(std::max<std::size_t>(p.variant_count(), 2)) - 1;
}

// Both ends are widened before the subtraction because a wide range can span more than 32 bits
// hold. A range of -2 to 2 gives 4 steps, and one with equal ends still gives 1.
std::int64_t int_steps(const IntParam& p) {
    return std::max<std::int64_t>(
        static_cast<std::int64_t>(p.range().max()) - static_cast<std::int64_t>(p.range().min()), 1);
}

// Segment i stands for min(i, s) / s.
float segment_normalized(std::size_t index, std::int64_t steps) {
    // An index past the end counts as the last step: with 3 steps, index 5 gives 3 / 3 = 1.
    const auto i = std::min<std::int64_t>(static_cast<std::int64_t>(index), steps);
    return static_cast<float>(static_cast<double>(i) / static_cast<double>(steps));
}

// Takes off both insets and the gaps between segments, then shares the rest: 3 segments in 98 px
// leave 98 - 4 - 4 = 90, or 30 each. A count of 0 is treated as 1 to keep the divisor above zero.
float segment_width(std::size_t count, float width) {
    const float n = static_cast<float>(std::max<std::size_t>(count, 1));
    return (width - 2.0f * INSET - GAP * (n - 1.0f)) / n;
}

}  // namespace

// Each box starts one width and one gap after the one before it. Three segments in a strip 98 px
// wide at x = 0 cover 2 to 32, 34 to 64 and 66 to 96.
Rectangle segment_box(std::size_t count, const Rectangle& b, std::size_t index) {
    const float sw = segment_width(count, b.width);
    return {b.x + INSET + static_cast<float>(index) * (sw + GAP), b.y + INSET, sw,
            b.height - 2.0f * INSET};
}

// Checks the row's height once, then each box from the left. The near edge counts as inside and
// the far edge as outside, matching on both axes.
std::optional<std::size_t> segment_at(std::size_t count, const Rectangle& b, Point p) {
    if (p.y < b.y + INSET || p.y >= b.y + INSET + (b.height - 2.0f * INSET)) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const Rectangle s = segment_box(count, b, i);
        if (p.x >= s.x && p.x < s.x + s.width) return i;
    }
    return std::nullopt;
}

// Undoes segment_normalized for the stepped types. The number of segments in the strip is not
// consulted, so the two must agree for the raised segment to be the right one.
std::size_t segment_value_index(const SegmentParam& param) {
    if (const auto* e = std::get_if<EnumParam*>(&param)) {
        return index_of((*e)->normalized(), enum_steps(**e));
    }
    if (const auto* i = std::get_if<IntParam*>(&param)) {
        return index_of((*i)->normalized(), int_steps(**i));
    }
    // A boolean splits at the half: 0.5 and above rounds to 1, the second segment.
    return std::round(std::get<BoolParam*>(param)->normalized()) != 0.0f ? 1 : 0;
}

void select_segment(EditList& out, EnumParam& param, std::size_t index) {
    out.push_back(ParamEdit::begin(param));
    // The index goes through the parameter's own mapping: index 2 of 4 variants is passed as 2 /
    // 3.
    const auto v = static_cast<std::int32_t>(
        param.preview_plain(segment_normalized(index, enum_steps(param))));
    // A plain value that names no variant falls back to 0 before it is compared or sent.
    const std::int32_t variant =
        v >= 0 && static_cast<std::size_t>(v) < param.variant_count() ? v : 0;
    // Compares variants, not normalized floats, so a rounding difference cannot cause a needless
    // Set.
    if (variant != param.index()) {
        out.push_back(ParamEdit::set(param, param.preview_normalized(variant)));
    }
    out.push_back(ParamEdit::end(param));
}

void select_segment(EditList& out, IntParam& param, std::size_t index) {
    out.push_back(ParamEdit::begin(param));
    // Index 3 in a range of -2 to 2 is passed as 3 / 4, and the parameter turns that into its
    // plain value.
    const auto plain =
        static_cast<std::int32_t>(param.preview_plain(segment_normalized(index, int_steps(param))));
    if (plain != param.value())
        out.push_back(ParamEdit::set(param, param.preview_normalized(plain)));
    out.push_back(ParamEdit::end(param));
}

void select_segment(EditList& out, BoolParam& param, std::size_t index) {
    out.push_back(ParamEdit::begin(param));
    // Index 0 is off and any other index is on.
    const bool on = index != 0;
    if (on != param.value()) out.push_back(ParamEdit::set(param, on ? 1.0f : 0.0f));
    out.push_back(ParamEdit::end(param));
}

SegmentedResponse segmented_on_event(SegmentedState& s, const Segmented& w, const Rectangle& bounds,
                                     std::optional<Point> cursor, const toolkit::Event& e,
                                     EditList& out) {
    const std::size_t count = w.segments().size();
    const bool moved = std::holds_alternative<toolkit::mouse::CursorMoved>(e) ||
                       std::holds_alternative<toolkit::touch::FingerMoved>(e) ||
                       std::holds_alternative<toolkit::mouse::CursorLeft>(e);
    if (moved) {
        // Without a cursor position nothing is hit, which clears the hover.
        const std::optional<std::size_t> hit =
            cursor ? segment_at(count, bounds, *cursor) : std::nullopt;
        // Movement within one segment asks for no redraw; only crossing into another segment, a
        // gap or the outside does.
        const bool changed = hit != s.hovered;
        s.hovered = hit;
        return {Status::Ignored, changed};
    }
    if (!cursor || !primary_pressed(e)) return {};
    const std::optional<std::size_t> hit = segment_at(count, bounds, *cursor);
    if (!hit) return {};
    // A press on the segment already selected opens no gesture, yet it is still captured below.
    if (*hit != segment_value_index(w.param())) {
        std::visit([&](auto* p) { select_segment(out, *p, *hit); }, w.param());
    }
    return {Status::Captured, true};
}

void draw_segmented(toolkit::Painter& p, const SegmentedState& s, const Segmented& w,
                    const Rectangle& bounds) {
    gradient_box(p, bounds, 8.0f, 1.0f);
    const std::size_t count = w.segments().size();
    // Read from the parameter at each drawing, so a value changed elsewhere shows without any
    // update to the widget's state.
    const std::size_t selected_index = segment_value_index(w.param());
    for (std::size_t i = 0; i < count; ++i) {
        const Rectangle box = segment_box(count, bounds, i);
        const bool selected = i == selected_index;
        // An empty hover equals no index, so no segment lights up then.
        const bool hovered = s.hovered == i;
        if (selected) {
            raised_box(p, box, PANEL_TOP, PANEL_BOTTOM, 6.0f, 1.0f);
        } else if (hovered) {
            fill_rounded(p, box, Color::WHITE.with_alpha(0.035f), 6.0f);
        }
        const Point c = box.center();
        if (const auto* wave = std::get_if<std::function<float(float)>>(&w.segments()[i].content)) {
            // Keeps 6 px of the box free up to the full glyph width: a box 20 wide gives 14, one
            // 40 wide gives 22, and a very narrow one still gives 1.
            const float width = std::fmax(1.0f, std::fmin(box.width - 6.0f, GLYPH_WIDTH));
            plot_function(p, *wave, selected ? w.colour() : TEXT_SECONDARY, c.x, c.y, width,
                          GLYPH_HEIGHT);
            continue;
        }
        toolkit::TextSpec text;
        text.content = std::get<std::string>(w.segments()[i].content);
        // The selected label takes a fixed font, so the widget's own font setting reaches only the
        // others.
        text.font = selected ? SEGMENT_SELECTED_FONT : w.font();
        text.size = w.text_size();
        text.line_height = 1.3f;
        text.horizontal = toolkit::Alignment::Center;
        text.vertical = toolkit::Alignment::Center;
        p.fill_text(text, box, selected || hovered ? TEXT : TEXT_SECONDARY);
    }
}

toolkit::LengthSize Segmented::size() const {
    return {width_, toolkit::Length::fixed(SEGMENTED_HEIGHT)};
}

toolkit::Node Segmented::layout(toolkit::Tree&, const toolkit::Renderer&,
                                const toolkit::Limits& limits) {
    const toolkit::Length height = toolkit::Length::fixed(SEGMENTED_HEIGHT);
    // The content size handed over is 0 wide because labels are not measured; the width has to
    // come from the width setting and the limits.
    return toolkit::Node(
        limits.width(width_).height(height).resolve(width_, height, {0.0f, SEGMENTED_HEIGHT}));
}

void Segmented::draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle&,
                     toolkit::Layout layout, toolkit::Cursor, const Rectangle& viewport) {
    const Rectangle bounds = layout.bounds();
    // An empty strip draws nothing, not even its background.
    if (segments_.empty() || !bounds.intersects(viewport)) return;
    draw_segmented(renderer.painter(), tree.state_as<SegmentedState>(), *this, bounds);
}

Status Segmented::on_event(toolkit::Tree& tree, const toolkit::Event& event, toolkit::Layout layout,
                           toolkit::Cursor cursor, toolkit::Renderer&, toolkit::Clipboard&,
                           toolkit::Shell<ParamEdit>& shell, const Rectangle&) {
    EditList out;
    const SegmentedResponse r = segmented_on_event(tree.state_as<SegmentedState>(), *this,
                                                   layout.bounds(), cursor.position, event, out);
    // The order must stay as appended, since a Set belongs between its Begin and End.
    for (const ParamEdit& edit : out) shell.publish(edit);
    if (r.redraw) shell.request_redraw();
    return r.status;
}

toolkit::mouse::Interaction Segmented::mouse_interaction(const toolkit::Tree&,
                                                         toolkit::Layout layout,
                                                         toolkit::Cursor cursor, const Rectangle&,
                                                         const toolkit::Renderer&) const {
    // Uses the same hit test as a press, so the pointer shape does not appear over gaps and edges.
    if (cursor.position && segment_at(segments_.size(), layout.bounds(), *cursor.position)) {
        return toolkit::mouse::Interaction::Pointer;
    }
    return toolkit::mouse::Interaction::None;
}

}  // namespace trellis
