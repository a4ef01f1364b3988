/*
 * Supplies the shared parts of the effect panels: value lookups under modulation, keys for drawn
 * faces, control records and the widgets built from them. A panel describes its controls as
 * PanelControl records; control_element later turns each into an element, wrapped where needed so
 * that a change of choice rebuilds that control alone. followed_choices lists the choices handled
 * this way, so its cases must agree with those of control_element. Records and deferred builders
 * hold pointers to the parameters, which must outlive both. controls_row finally spaces the
 * elements out.
 */
#include "panels/panel_controls.h"

#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

#include "effects/tempo_sync.h"
#include "elements/container.h"
#include "elements/live.h"
#include "elements/row_column.h"
#include "elements/text.h"
#include "kept_face.h"
#include "shell/view_helpers.h"
#include "widgets/sync_toggle.h"

namespace trellis {
namespace {

using toolkit::Length;
using El = toolkit::Element<ParamEdit>;
using Row = toolkit::Row<ParamEdit>;
using Col = toolkit::Column<ParamEdit>;

constexpr float TYPE_LIST_WIDTH = 104.0f;
constexpr float SHAPE_SWITCH_WIDTH = 84.0f;
constexpr float SWITCH_MARGIN = 6.0f;  // above and below a switch
constexpr float SYNC_DROP = 7.0f;      // the "Sync" button sits this far below the knob's top
constexpr int GLYPH_SAMPLES = 48;      // the points a segment's glyph is plotted through
constexpr float SHADOW_ROOM = 6.0f;    // past a raised face, room for its shadow
constexpr float WELL_EDGE_ROOM = 2.0f;

// What a switch shows besides its own hover: the segments (a glyph by its
// samples where the glyph plot takes them), the lit one, the width.
std::uint64_t switch_key(const SegmentParam& param, const std::vector<Segment>& segments,
                         float width) {
    FaceKey key("panel switch");
    key.add(static_cast<std::uint64_t>(segment_value_index(param))).add(width);
    key.add(static_cast<std::uint64_t>(segments.size()));
    for (const Segment& segment : segments) {
        if (const auto* text = std::get_if<std::string>(&segment.content)) {
            // Kind and length go in before the content, so {"ab", "c"} and {"a", "bc"} give
            // different sequences, and a text cannot pass for a glyph.
            key.add(std::uint64_t{1}).add(static_cast<std::uint64_t>(text->size()));
            for (const char c : *text) key.add(static_cast<std::uint64_t>(c));
        } else {
            const auto& wave = std::get<std::function<float(float)>>(segment.content);
            // A function cannot be compared, so its shape is taken from 49 samples: 0, then steps
            // of 1/48.
            key.add(std::uint64_t{2}).add(wave(0.0f));
            for (int i = 1; i <= GLYPH_SAMPLES; ++i) {
                // The last step, 48/48, is read as 0.9999, since at 1 a periodic wave has already
                // wrapped to its start.
                key.add(wave(std::fmin(static_cast<float>(i) / GLYPH_SAMPLES, 0.9999f)));
            }
        }
    }
    return key.value();
}

}  // namespace

// Names a pick list's face by selection, width, colour and labels. Anything else that comes to
// alter the list's look must be added here, or an old picture could be shown for the new look.
std::uint64_t pick_list_key(const std::vector<std::string>& labels, std::size_t selected, Color rgb,
                            float width) {
    FaceKey key("panel pick list");
    key.add(static_cast<std::uint64_t>(selected)).add(width);
    for (const float c : {rgb.r, rgb.g, rgb.b, rgb.a}) key.add(c);
    key.add(static_cast<std::uint64_t>(labels.size()));
    for (const std::string& label : labels) {
        key.add(static_cast<std::uint64_t>(label.size()));
        for (const char c : label) key.add(static_cast<std::uint64_t>(c));
    }
    return key.value();
}

// ---- Pick lists ----

toolkit::pick_list::Style panel_pick_list_style(Color rgb, toolkit::pick_list::Status status) {
    using S = toolkit::pick_list::Status;
    Color top = PANEL_TOP;
    Color bottom = PANEL_BOTTOM;
    Color edge = rgb.with_alpha(0.6f);
    switch (status) {
        case S::Active:
            edge = Color::BLACK.with_alpha(0.45f);
            break;
        case S::Hovered:
            top = colour_lerp(PANEL_TOP, Color::WHITE, 0.08f);
            bottom = colour_lerp(PANEL_BOTTOM, Color::WHITE, 0.08f);
            break;
        case S::Opened:
            top = PANEL_BOTTOM;
            bottom = PANEL_TOP;
            break;
    }
    toolkit::LinearGradient face(toolkit::PI);
    face.add_stop(0.0f, colour_lerp(top, Color::WHITE, 0.07f))
        .add_stop(0.12f, top)
        .add_stop(1.0f, bottom);
    return {TEXT, TEXT_MUTED, TEXT_MUTED, face,
            toolkit::Border{edge, 1.0f, toolkit::Radius::all(6.0f)}};
}

void pick_list_face(toolkit::Renderer& r, const toolkit::Rectangle& bounds,
                    const toolkit::pick_list::Style& s, toolkit::pick_list::Status status,
                    const std::optional<toolkit::pick_list::Handle>& handle, Color rgb) {
    // The style is panel_pick_list_style(rgb, status): those two name it. The
    // handle lies at the same place in every box of a size.
    FaceKey key("panel pick list face");
    key.add(static_cast<std::uint64_t>(status));
    for (const float c : {rgb.r, rgb.g, rgb.b, rgb.a}) key.add(c);
    // Offsets from the box are used so that position stays out of the key: a handle at 190 in a
    // box at 100 and one at 390 in a box at 300 both add 90.
    if (handle) {
        key.add(handle->centre.x - bounds.x).add(handle->centre.y - bounds.y).add(handle->size);
    }
    KeptFace face;
    face.render(r, key.value(), bounds, true, [&] {
        r.fill_quad({bounds, s.border, {}}, s.background);
        if (handle) toolkit::pick_list::draw_arrow(r, handle->centre, handle->size, s.handle_color);
    });
}

toolkit::menu::Style panel_menu_style() {
    toolkit::menu::Style s;
    s.background = Color::rgb8(21, 23, 26);
    s.border = toolkit::Border{WELL_RAISED, 1.0f, toolkit::Radius::all(8.0f)};
    s.text_color = TEXT_SECONDARY;
    s.selected_text_color = TEXT;
    s.selected_background = WELL_RAISED;
    return s;
}

ParamEdit pick_list_edit(framework::params::Param& param, std::size_t index) {
    // The option's index is taken as the parameter's plain value and converted to normalized form
    // here, so lists must offer indices that equal stored values. A list that leaves an entry out,
    // such as an axis list, still works because its options keep their original numbers.
    return ParamEdit::set_once(param, param.preview_normalized(static_cast<double>(index)));
}

// ---- Knobs, switches, live values ----

Knob panel_knob(FloatParam& param, std::string label, bool bipolar) {
    return Knob(param, PANEL_KNOB_DIAMETER)
        .label(std::move(label))
        .label_font(GEIST)
        .text_size(11.0f)
        .colour(ACCENT)
        .bipolar(bipolar);
}

float live_value(const PanelContext& ctx, FloatParam& param, std::uint8_t target) {
    // The route's result is normalized, while displays work in the parameter's own units, hence
    // the conversion. With no result for this target the set value is returned.
    if (const auto v = modulated_knob_value(ctx.inputs.modulation, target, param)) {
        return plain_from_normalized(param, *v);
    }
    return param_plain_value(param);
}

bool routed(const PanelContext& ctx, FloatParam& param, std::uint8_t target) {
    // Makes the same lookup as live_value, so it is true exactly when live_value would return a
    // routed value.
    return modulated_knob_value(ctx.inputs.modulation, target, param).has_value();
}

// Wraps a display so its picture is reused while the key stays the same. With at_rest false
// keeping is switched off, since a routed value would change the key again and again.
El kept_display(El display, std::uint64_t key, bool at_rest) {
    // The well's light lower edge lies a pixel below the bounds.
    return Kept<ParamEdit>(key, std::move(display)).outset(WELL_EDGE_ROOM).enabled(at_rest);
}

std::int32_t sync_division(const EnumParam& sync) {
    // The stored index goes through tessel's conversion first; callers treat a result of 0 as free
    // running and anything else as synced.
    return static_cast<std::int32_t>(tessel::sync_division_from_value(sync.index()));
}

float wave_preview(std::int32_t shape, float x) {
    // One triangle cycle from 0: x = 0.125 gives 0.5, 0.25 gives 1, 0.5 gives 0, 0.75 gives -1 and
    // 0.875 gives -0.5. Subtracting the floor repeats it for x outside 0 to 1, so -0.25 reads as
    // 0.75.
    if (shape == 1) {
        const float f = x - std::floor(x);
        if (f < 0.25f) return 4.0f * f;
        if (f < 0.75f) return 2.0f - 4.0f * f;
        return 4.0f * f - 4.0f;
    }
    return std::sin(2.0f * std::numbers::pi_v<float> * x);
}

// ---- Controls as records ----

PanelControl plain_knob_control(FloatParam& param, std::string label, bool bipolar) {
    PanelControl c;
    c.kind = ControlKind::PlainKnob;
    c.label = std::move(label);
    c.knob = &param;
    c.bipolar = bipolar;
    return c;
}

PanelControl modulated_knob_control(FloatParam& param, std::string label, std::uint8_t target,
                                    bool bipolar) {
    // Starts as a plain knob and is upgraded only when there is a target, so passing no_mod_target
    // is allowed and gives a knob that looks for no route.
    PanelControl c = plain_knob_control(param, std::move(label), bipolar);
    if (target != tessel::no_mod_target) {
        c.kind = ControlKind::ModulatedKnob;
        c.target = target;
    }
    return c;
}

PanelControl switch_control(SegmentParam param, std::vector<std::string> segments, float width) {
    PanelControl c;
    c.kind = ControlKind::Switch;
    c.options = std::move(segments);
    c.choice = param;
    c.width = width;
    return c;
}

PanelControl rate_sync_control(FloatParam& rate, EnumParam& sync, std::string label,
                               std::uint8_t target) {
    PanelControl c;
    c.kind = ControlKind::RateSync;
    c.label = std::move(label);
    c.knob = &rate;
    c.sync = &sync;
    c.target = target;
    return c;
}

PanelControl shape_switch_control(EnumParam& shape) {
    PanelControl c;
    c.kind = ControlKind::ShapeSwitch;
    c.choice = &shape;
    c.width = SHAPE_SWITCH_WIDTH;
    return c;
}

PanelControl type_column_control(EnumParam& type) {
    PanelControl c;
    c.kind = ControlKind::TypeColumn;
    for (const auto& v : type.variants()) c.options.push_back(v.name);
    c.choice = &type;
    c.width = TYPE_LIST_WIDTH;
    return c;
}

framework::params::Param& control_param(const PanelControl& control) {
    // A knob wins over a choice, so for a rate and sync pair this is the rate, never the sync
    // parameter. Without a knob the choice must hold a valid pointer, as the result is
    // dereferenced.
    if (control.knob) return *control.knob;
    return *std::visit([](auto* p) -> framework::params::Param* { return p; }, control.choice);
}

// ---- Building ----

El rate_sync_row(const PanelContext& ctx, FloatParam& rate, EnumParam& sync, std::string label,
                 std::uint8_t target) {
    // While synced the knob steps through the divisions instead of the rate.
    El knob = sync_division(sync) != 0 ? El(Knob(sync, PANEL_KNOB_DIAMETER)
                                                .label(std::move(label))
                                                .label_font(GEIST)
                                                .text_size(11.0f)
                                                .colour(ACCENT))
                                       : modulated_knob(ctx.inputs.modulation, target,
                                                        panel_knob(rate, std::move(label)));
    return Row()
        .push(std::move(knob))
        .push(Col()
                  .push(toolkit::Space<ParamEdit>(Length::shrink(), Length::fixed(SYNC_DROP)))
                  .push(sync_toggle(sync)))
        .spacing(2.0f)
        .align_items(toolkit::Alignment::Start);
}

El segmented_switch(SegmentParam param, std::vector<Segment> segments, float width) {
    // The key has to be taken before the segments are moved into the control.
    const std::uint64_t key = switch_key(param, segments, width);
    El control = std::visit(
        [&](auto* p) -> El {
            return Segmented(*p, std::move(segments))
                .font(GEIST)
                .text_size(11.0f)
                .colour(ACCENT)
                .width(Length::fixed(width));
        },
        param);
    // The shadow room widens the kept picture, while the margin is laid out around it; both are 6,
    // so the shadow has space above and below.
    return toolkit::Container<ParamEdit>(
               Kept<ParamEdit>(key, std::move(control)).outset(SHADOW_ROOM))
        .padding(toolkit::Padding{SWITCH_MARGIN, 0.0f, SWITCH_MARGIN, 0.0f});
}

El lfo_shape_switch(EnumParam& shape) {
    // The switch follows the host moving the shape by itself: it is built
    // again alone, not the panel around it.
    return toolkit::Live<ParamEdit>(
               [&shape] { return static_cast<std::uint64_t>(shape.index()); },
               [&shape, scale = UiScale::get()] {
                   // This runs after the view is built, when its scale is no longer in force, so
                   // the captured one is put back for the sizes made here. The shape is captured
                   // by reference and must outlive the element.
                   const UiScale::Scope under(scale);
                   return segmented_switch(
                       &shape,
                       {Segment::glyph([](float x) { return wave_preview(0, x); }),
                        Segment::glyph([](float x) { return wave_preview(1, x); })},
                       SHAPE_SWITCH_WIDTH);
               })
        .outset(SHADOW_ROOM);
}

El type_column(const PanelContext& ctx, EnumParam& type) {
    const std::size_t count = type.variant_count();
    std::vector<std::size_t> options(count);
    for (std::size_t i = 0; i < count; ++i) options[i] = i;
    const auto index = static_cast<std::size_t>(type.index());
    // A negative index becomes a huge number in the cast, so this one test catches both ends and
    // selects entry 0.
    const std::size_t selected = index < count ? index : 0;
    std::vector<std::string> labels;
    for (const std::size_t i : options)
        labels.push_back(type.variant_name(static_cast<std::int32_t>(i)));
    const std::uint64_t key = pick_list_key(labels, selected, ctx.colour, TYPE_LIST_WIDTH);
    El list = panel_pick_list<std::size_t>(
        std::move(options), selected, ctx.colour, type, TYPE_LIST_WIDTH, 0.0f,
        [](const std::size_t& i) { return i; },
        [&type](const std::size_t& i) { return type.variant_name(static_cast<std::int32_t>(i)); });
    return Col()
        .push(Kept<ParamEdit>(key, std::move(list)))
        .push(toolkit::Text<ParamEdit>("Model").size(11.0f).line_height(1.3f).color(TEXT_MUTED))
        .spacing(ui_px_4())
        .align_items(toolkit::Alignment::Center);
}

namespace {

// What a control built again on its own reads: the panel's inputs held by
// value, as the view's are gone once it is built.
struct ControlInputs {
    ModulationInputs modulation;
    // Held as a pointer, so a later build reads the parameters as they are then, while the
    // modulation inputs, colour and tempo are those of the view.
    tessel::FxParams* fx;
    Color colour;
    float bpm;
    float scale;  // the view's UI scale: sizes are fixed at build time

    template <typename Build>
    [[nodiscard]] El build(const Build& part) const {
        const UiScale::Scope under(scale);
        // No rotor phases are passed, as no control here uses them. The inputs and the context
        // last only for this call, so part must not keep references to either.
        const FxPanelInputs inputs{modulation, std::nullopt, bpm};
        return part(PanelContext{*fx, colour, inputs});
    }
};

// A control whose look its choice decides, built again alone when `key`
// (what of the choice it shows) moves while the page's view is kept: the
// host switching it redraws the control, not the panel.
template <typename Key, typename Build>
El live_control(const PanelContext& ctx, Key key, Build build, float room_x, float room_y) {
    // The returned element calls its functions after this one has returned, so the inputs, key and
    // builder are all copied into them.
    const ControlInputs in{ctx.inputs.modulation, &ctx.fx, ctx.colour, ctx.inputs.bpm,
                           UiScale::get()};
    return toolkit::Live<ParamEdit>([key] { return key(); },
                                    [in, build] { return in.build(build); })
        .outset(room_x, room_y);
}

El plain_control(const PanelContext& ctx, const PanelControl& c) {
    switch (c.kind) {
        case ControlKind::PlainKnob:
            return panel_knob(*c.knob, c.label, c.bipolar);
        case ControlKind::ModulatedKnob:
            return modulated_knob(ctx.inputs.modulation, c.target,
                                  panel_knob(*c.knob, c.label, c.bipolar));
        case ControlKind::Switch: {
            std::vector<Segment> segments;
            for (const std::string& s : c.options) segments.push_back(Segment::text(s));
            return segmented_switch(c.choice, std::move(segments), c.width);
        }
        case ControlKind::RateSync:
            return rate_sync_row(ctx, *c.knob, *c.sync, c.label, c.target);
        case ControlKind::ShapeSwitch:
            return lfo_shape_switch(*std::get<EnumParam*>(c.choice));
        case ControlKind::TypeColumn:
            return type_column(ctx, *std::get<EnumParam*>(c.choice));
    }
    return toolkit::Space<ParamEdit>(Length::shrink(), Length::shrink());
}

}  // namespace

// Decides how much of a control is rebuilt when a choice moves. Each live key holds just what
// changes the control's build, and the record is captured by value because the panel's list is
// gone by the time a rebuild runs.
El control_element(const PanelContext& ctx, const PanelControl& c) {
    switch (c.kind) {
        case ControlKind::PlainKnob:
        case ControlKind::ModulatedKnob:
            // A knob follows its value by itself.
            return plain_control(ctx, c);
        case ControlKind::ShapeSwitch:
            // The shape switch follows its choice by itself.
            return plain_control(ctx, c);
        case ControlKind::Switch:
            // The lit segment; the raised face's shadow reaches past the sides.
            return live_control(
                ctx, [choice = c.choice] { return std::uint64_t{segment_value_index(choice)}; },
                [c](const PanelContext& in) { return plain_control(in, c); }, SHADOW_ROOM, 0.0f);
        case ControlKind::TypeColumn:
            // The selected entry.
            return live_control(
                ctx,
                [type = std::get<EnumParam*>(c.choice)] {
                    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(type->index()));
                },
                [c](const PanelContext& in) { return plain_control(in, c); }, 0.0f, 0.0f);
        // Going from one division to another leaves the key at 1 and builds nothing; only
        // switching between free and synced moves it from 0 to 1 or back.
        case ControlKind::RateSync:
            // Whether it is synced: the knob turns the rate or the division
            // and the button is lit; the knob follows either value by itself.
            // The raised button's shadow may reach past the pair.
            return live_control(
                ctx, [sync = c.sync] { return std::uint64_t{sync_division(*sync) != 0}; },
                [c](const PanelContext& in) { return plain_control(in, c); }, SHADOW_ROOM,
                SHADOW_ROOM);
    }
    return plain_control(ctx, c);
}

std::vector<const framework::params::Param*> followed_choices(
    const std::vector<PanelControl>& controls) {
    std::vector<const framework::params::Param*> out;
    for (const PanelControl& c : controls) {
        // Results come in control order: the delay panel gives its type, then its sync. Knobs add
        // nothing, as a knob's value is not a choice.
        switch (c.kind) {
            case ControlKind::Switch:
            case ControlKind::ShapeSwitch:
            case ControlKind::TypeColumn:
                out.push_back(&control_param(c));
                break;
            case ControlKind::RateSync:
                // control_param would return the rate here, but it is the sync choice that changes
                // the control's build.
                out.push_back(c.sync);
                break;
            case ControlKind::PlainKnob:
            case ControlKind::ModulatedKnob:
                break;
        }
    }
    return out;
}

El controls_row(std::vector<El> controls) {
    // Gaps share the leftover width by portion, the outer ones half as wide as the inner. Three
    // controls give 1 + 2 + 2 + 1 = 6 portions, so 300 spare becomes 50, 100, 100 and 50. With no
    // controls only the two outer gaps remain.
    auto gap = [](std::uint16_t portion) {
        return toolkit::Space<ParamEdit>(Length::fill_portion(portion), Length::shrink());
    };
    Row row;
    row.push(gap(1));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (i > 0) row.push(gap(2));
        row.push(std::move(controls[i]));
    }
    row.push(gap(1));
    return std::move(row).width(Length::fill()).align_items(toolkit::Alignment::Start);
}

}  // namespace trellis
