/*
 * Turns one press into a complete on/off edit of a boolean parameter and paints the tab that shows
 * it. An event enters through on_event, which passes it to voice_tab_update; that changes only the
 * hover flag and fills an edit list, and on_event then publishes the edits and asks for a redraw.
 * The parameter is never written here, so on or off is read from it afresh at each use. The state
 * kept in the tree links drawing and events: draw records the value it showed, and on_event
 * compares it later to notice a change made elsewhere.
 */
#include "widgets/voice_tab.h"

#include <algorithm>

#include "draw_helpers.h"

namespace trellis {
namespace {

// Height without caption lines; each line adds LINE_STEP, so one line gives 74 and two give 89.
constexpr float BASE_HEIGHT = 59.0f;
constexpr float LINE_STEP = 15.0f;
constexpr float FADED = 0.4f;

}  // namespace

// A trailing line break counts as one more, empty line, which matches the passes of the caption
// loop in draw_voice_tab.
std::size_t caption_lines(std::string_view caption) {
    return static_cast<std::size_t>(std::count(caption.begin(), caption.end(), '\n')) + 1;
}

toolkit::Size voice_tab_size(std::string_view caption) {
    return {VOICE_TAB_WIDTH, BASE_HEIGHT + LINE_STEP * static_cast<float>(caption_lines(caption))};
}

WidgetReaction voice_tab_update(VoiceTabState& state, const VoiceTab& tab,
                                const toolkit::Rectangle& bounds, toolkit::mouse::Cursor cursor,
                                const toolkit::Event& e, EditList& out) {
    WidgetReaction r;
    if (tab.is_inactive()) {
        // A tab that turns inactive under the pointer drops its hover look once; later events find
        // the flag clear and ask for nothing.
        r.redraw = state.hovered;
        state.hovered = false;
        return r;
    }
    if (pointer_moved_or_left(e)) {
        const bool inside = cursor.is_over(bounds);
        r.redraw = inside != state.hovered;
        state.hovered = inside;
        return r;
    }
    if (primary_pressed_inside(e, cursor, bounds)) {
        BoolParam& param = tab.param();
        // Flips what is_on reports, not the raw value: 0.7 counts as on and goes to 0, while
        // exactly 0.5 counts as off and goes to 1.
        const float target = tab.is_on() ? 0.0f : 1.0f;
        out.push_back(ParamEdit::begin(param));
        if (param.normalized() != target) out.push_back(ParamEdit::set(param, target));
        out.push_back(ParamEdit::end(param));
        r.captured = true;
        r.redraw = true;
    }
    return r;
}

void draw_voice_tab(Painter& p, const VoiceTab& tab, const VoiceTabState& state,
                    const Rectangle& bounds) {
    const float cx = bounds.x + bounds.width / 2.0f;
    const float y = bounds.y;
    // Hovering lightens both halves in either state: when on, the body goes from 0.30 to 0.36
    // towards white and the upper half from 0.22 to only 0.16 towards black.
    const float a = state.hovered ? 0.06f : 0.0f;
    const bool on = tab.is_on();
    const float fade = tab.is_inactive() ? FADED : 1.0f;
    const Color face = tab.face();

    fill_circle(p, (on ? ACCENT : LINE).scale_alpha(fade), cx, y + 2.5f, 2.5f);
    const Color body =
        on ? colour_lerp(face, Color::WHITE, 0.3f + a) : colour_lerp(face, Color::BLACK, 0.13f - a);
    fill_rounded(p, {cx - 20.0f, y + 9.0f, 40.0f, 46.0f}, body.scale_alpha(fade), 6.0f);
    const Color upper =
        on ? colour_lerp(face, Color::BLACK, 0.22f - a) : colour_lerp(face, Color::WHITE, 0.3f + a);
    // Painted over the top 23 of the body's 46 units, so only its upper corners are rounded; the
    // seam below is centred on the join at y + 32.
    p.fill_quad(toolkit::Quad{{cx - 20.0f, y + 9.0f, 40.0f, 23.0f},
                              toolkit::Border{Color::TRANSPARENT, 0.0f,
                                              toolkit::Radius{6.0f, 6.0f, 0.0f, 0.0f}},
                              toolkit::Shadow{}},
                upper.scale_alpha(fade));
    fill_rect(p, {cx - 20.0f, y + 31.5f, 40.0f, 1.0f},
              Color::BLACK.with_alpha(tab.is_inactive() ? 0.4f : 0.2f));

    const Color text = (on ? TEXT : TEXT_SECONDARY).scale_alpha(fade);
    // Captions may reach past the tab's sides, into the gap of the row.
    const Rectangle caption_box{cx - bounds.width, y, 2.0f * bounds.width, bounds.height};
    std::string_view rest = tab.caption();
    for (int i = 0;; ++i) {
        const std::size_t br = rest.find('\n');
        // Without a further break, br is npos and substr takes all that is left, so an empty
        // caption still makes one pass. The first line sits at 66.5, the middle of the first
        // LINE_STEP below BASE_HEIGHT.
        draw_text(p, rest.substr(0, br), toolkit::DEFAULT_FONT, TextAlign::Centre, text, 11.0f, cx,
                  y + 66.5f + LINE_STEP * static_cast<float>(i), caption_box);
        if (br == std::string_view::npos) break;
        rest.remove_prefix(br + 1);
    }
}

toolkit::LengthSize VoiceTab::size() const {
    const toolkit::Size s = voice_tab_size(caption_);
    return {toolkit::Length::fixed(s.width), toolkit::Length::fixed(s.height)};
}

toolkit::Node VoiceTab::layout(toolkit::Tree&, const toolkit::Renderer&, const toolkit::Limits&) {
    return toolkit::Node(voice_tab_size(caption_));
}

void VoiceTab::draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
                    toolkit::Layout layout, toolkit::Cursor, const toolkit::Rectangle& viewport) {
    const Rectangle bounds = layout.bounds();
    // Returning before drawn_on is set keeps it at the value last really painted.
    if (!bounds.intersects(viewport)) return;
    VoiceTabState& state = tree.state_as<VoiceTabState>();
    state.drawn_on = is_on();
    draw_voice_tab(r.painter(), *this, state, bounds);
}

toolkit::Status VoiceTab::on_event(toolkit::Tree& tree, const toolkit::Event& e,
                                   toolkit::Layout layout, toolkit::Cursor cursor,
                                   toolkit::Renderer&, toolkit::Clipboard&,
                                   toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
    EditList out;
    VoiceTabState& state = tree.state_as<VoiceTabState>();
    const WidgetReaction r = voice_tab_update(state, *this, layout.bounds(), cursor, e, out);
    for (const ParamEdit& edit : out) shell.publish(edit);
    // Its look changes only inside its own area; the same when its parameter
    // moved since it was drawn.
    const bool moved = values_may_have_moved(e) && state.drawn_on && *state.drawn_on != is_on();
    // The widened area matches the caption box in draw_voice_tab: a tab 52 wide at x = 100
    // repaints from 74 to 178.
    if (r.redraw || moved) shell.request_redraw(control_area(layout.bounds()));
    return r.status();
}

toolkit::mouse::Interaction VoiceTab::mouse_interaction(const toolkit::Tree&,
                                                        toolkit::Layout layout,
                                                        toolkit::Cursor cursor,
                                                        const toolkit::Rectangle&,
                                                        const toolkit::Renderer&) const {
    if (!inactive_ && cursor.is_over(layout.bounds())) return toolkit::mouse::Interaction::Pointer;
    return toolkit::mouse::Interaction::None;
}

}  // namespace trellis
