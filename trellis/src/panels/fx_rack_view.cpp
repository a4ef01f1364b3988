#include "panels/fx_rack_view.h"

#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "elements/container.h"
#include "elements/live.h"
#include "elements/row_column.h"
#include "elements/text.h"
#include "kept_face.h"
#include "panels/effect_panels.h"
#include "shell/view_helpers.h"
#include "widgets/flanger_sweep.h"
#include "widgets/three_slot_column.h"
#include "widgets/xy_pad.h"

namespace trellis {
namespace {

using tessel::FxKind;
using toolkit::Length;
using El = toolkit::Element<ParamEdit>;
using Row = toolkit::Row<ParamEdit>;
using Col = toolkit::Column<ParamEdit>;

constexpr float AXIS_LIST_WIDTH = 112.0f;
constexpr float PAD_CAP = 240.0f;
// The most pictures a second a display draws for values that move.
constexpr double DISPLAY_PICTURES = 30.0;

std::optional<float> shown_value(const PanelContext& ctx, const tessel::FxKnob& knob) {
    if (knob.mod_target == tessel::no_mod_target) return std::nullopt;
    return modulated_knob_value(ctx.inputs.modulation, knob.mod_target, *knob.param);
}

// The knob's value as it shows now, under its routes: read again while the
// view is kept (the modulation inputs refer to the long-lived parameters).
float live_shown_value(const ModulationInputs& modulation, const tessel::FxKnob& knob) {
    if (knob.mod_target == tessel::no_mod_target) return knob.param->normalized();
    return modulated_knob_value(modulation, knob.mod_target, *knob.param)
        .value_or(knob.param->normalized());
}

}  // namespace

XyPad fx_pad(const PanelContext& ctx, FxKind kind) {
    const std::vector<tessel::FxKnob> knobs = tessel::fx_knobs(ctx.fx, kind);
    const auto [x, y] = tessel::fx_pad_axes(ctx.fx, kind);
    return XyPad(*knobs[x].param, *knobs[y].param, std::string(knobs[x].label),
                 std::string(knobs[y].label))
        .shown_x(shown_value(ctx, knobs[x]))
        .shown_y(shown_value(ctx, knobs[y]))
        .follow([modulation = ctx.inputs.modulation, kx = knobs[x], ky = knobs[y]] {
            return XyValues{live_shown_value(modulation, kx), live_shown_value(modulation, ky)};
        })
        .wheel(&fx_mix_param(ctx.fx, kind))
        .colour(ctx.colour)
        .width(Length::fill())
        .height(Length::fill());
}

namespace {

El pad_stack(const PanelContext& ctx, FxKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    const std::vector<tessel::FxKnob> knobs = tessel::fx_knobs(ctx.fx, kind);
    const auto [x, y] = tessel::fx_pad_axes(ctx.fx, kind);
    El y_row = labelled_pick_list(ctx, knobs, ctx.fx.pad[k].y, y, x, "Y");
    El x_row = labelled_pick_list(ctx, knobs, ctx.fx.pad[k].x, x, y, "X");
    return ThreeSlotColumn<ParamEdit>(std::move(y_row), fx_pad(ctx, kind), std::move(x_row),
                                      ui_px_6(), PAD_CAP);
}

// What a live part of the panel reads between views: the panel's own inputs
// held by value, as the view's are gone once it is built, and the controls
// whose live values it shows.
struct LiveInputs {
    ModulationInputs modulation;
    tessel::FxParams* fx;
    Color colour;
    float bpm;
    // The part is handed the rotor phases the panel was given; its display
    // reads them again itself, at its own pace, so they are not in the key.
    bool rotor_phases;
    float scale;  // the view's UI scale: sizes are fixed at build time
    std::vector<std::uint8_t> targets;
    // The parameters whose values the part shows; the host may move them
    // while the page's view is kept.
    std::vector<const framework::params::Param*> shown;

    LiveInputs(const PanelContext& ctx, FxKind kind, bool rotors,
               std::vector<const framework::params::Param*> shown_params)
        : modulation(ctx.inputs.modulation),
          fx(&ctx.fx),
          colour(ctx.colour),
          bpm(ctx.inputs.bpm),
          rotor_phases(rotors && ctx.inputs.rotor_phases.has_value()),
          scale(UiScale::get()),
          shown(std::move(shown_params)) {
        for (const tessel::FxKnob& k : tessel::fx_knobs(ctx.fx, kind))
            targets.push_back(k.mod_target);
    }

    [[nodiscard]] std::uint64_t key() const {
        std::uint64_t hash = live_modulation_key(modulation, targets);
        for (const framework::params::Param* p : shown) {
            hash = (hash ^ std::bit_cast<std::uint32_t>(p->normalized())) * 1099511628211ull;
            hash =
                (hash ^ std::bit_cast<std::uint32_t>(p->modulated_normalized())) * 1099511628211ull;
        }
        return hash;
    }
    // What `part` makes of a context holding the present values.
    template <typename Part>
    [[nodiscard]] El build(const Part& part) const {
        const UiScale::Scope under(scale);
        std::optional<std::array<float, 2>> phases;
        if (rotor_phases)
            phases = std::array<float, 2>{fx->rotor_phases.get(0), fx->rotor_phases.get(1)};
        const FxPanelInputs inputs{modulation, phases, bpm};
        return part(PanelContext{*fx, colour, inputs});
    }
};

// A part of the panel built again, alone, whenever the values it shows (the
// `shown` parameters, and the effect's controls under their routes) move
// between views, at the pace given; with `rotors` it is handed the rotor phases.
// `changes_inside`, when given, holds all that the values move (see Live).
template <typename Part>
El live_part(
    const PanelContext& ctx, FxKind kind, bool rotors,
    std::vector<const framework::params::Param*> shown, toolkit::LivePace pace, Part part,
    std::function<toolkit::Rectangle(const toolkit::Rectangle&, float)> changes_inside = {}) {
    auto live = std::make_shared<const LiveInputs>(ctx, kind, rotors, std::move(shown));
    return toolkit::Live<ParamEdit>([live] { return live->key(); },
                                    [live, part] { return live->build(part); }, std::move(pace))
        .changes_inside(std::move(changes_inside));
}

template <typename Group>
std::vector<const framework::params::Param*> group_params(Group& group) {
    std::vector<const framework::params::Param*> out;
    for (const auto& entry : tessel::fx_group_param_map(group)) out.push_back(entry.param);
    return out;
}

}  // namespace

std::vector<const framework::params::Param*> fx_effect_params(tessel::FxParams& fx, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            return group_params(fx.filter);
        case FxKind::Distortion:
            return group_params(fx.dist);
        case FxKind::Chorus:
            return group_params(fx.chorus);
        case FxKind::Flanger:
            return group_params(fx.flanger);
        case FxKind::Delay:
            return group_params(fx.delay);
        case FxKind::Reverb:
            return group_params(fx.reverb);
        case FxKind::EQ:
            return group_params(fx.eq);
        case FxKind::Rotary:
            return group_params(fx.rotary);
    }
    return {};
}

namespace {

// The animated displays draw their pictures at their own pace; a new value
// waits for their next picture.
bool animated(FxKind kind) {
    return kind == FxKind::Chorus || kind == FxKind::Flanger || kind == FxKind::Rotary;
}

// Where a display's new values can change its pixels: the flanger's labels
// and scales stay whatever its settings, the rest are redrawn whole.
std::function<toolkit::Rectangle(const toolkit::Rectangle&, float)> display_changes(FxKind kind) {
    if (kind == FxKind::Flanger) return &FlangerSweep::motion_area;
    return {};
}

}  // namespace

std::int32_t display_index(std::int32_t index, std::int32_t last) {
    return index >= 1 && index <= last ? index : 0;
}

PanelContent panel_content(const PanelContext& ctx, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            return filter_panel(ctx);
        case FxKind::Distortion:
            return distortion_panel(ctx);
        case FxKind::Chorus:
            return chorus_panel(ctx);
        case FxKind::Flanger:
            return flanger_panel(ctx);
        case FxKind::Delay:
            return delay_panel(ctx);
        case FxKind::Reverb:
            return reverb_panel(ctx);
        case FxKind::EQ:
            return eq_panel(ctx);
        case FxKind::Rotary:
            return rotary_panel(ctx);
    }
    return filter_panel(ctx);
}

std::vector<const framework::params::Param*> fx_followed_choices(FxKind kind, tessel::FxParams& fx,
                                                                 const FxPanelInputs& inputs) {
    return followed_choices(panel_content(PanelContext{fx, ACCENT, inputs}, kind).controls);
}

FloatParam& fx_mix_param(tessel::FxParams& fx, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            return fx.filter.mix;
        case FxKind::Distortion:
            return fx.dist.mix;
        case FxKind::Chorus:
            return fx.chorus.mix;
        case FxKind::Flanger:
            return fx.flanger.mix;
        case FxKind::Delay:
            return fx.delay.mix;
        case FxKind::Reverb:
            return fx.reverb.mix;
        case FxKind::EQ:
            return fx.eq.mix;
        case FxKind::Rotary:
            return fx.rotary.mix;
    }
    return fx.filter.mix;
}

std::vector<std::size_t> pad_axis_options(std::size_t knob_count, std::size_t other) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < knob_count; ++i) {
        if (i != other) out.push_back(i);
    }
    return out;
}

std::string pad_axis_value_text(const PanelContext& ctx, const tessel::FxKnob& knob) {
    return knob.param->normalized_to_text(live_shown_value(ctx.inputs.modulation, knob), true);
}

namespace {

// The axis's value at the row's right end, built again alone when the value
// it spells moves while the view is kept (the host automates it, a route
// moves it): only the old and the new text are drawn again. The pad beside
// it follows the same values by itself.
El axis_value(const PanelContext& ctx, const tessel::FxKnob& knob) {
    const ModulationInputs modulation = ctx.inputs.modulation;
    const auto text = [modulation, knob] {
        return toolkit::Text<ParamEdit>(
                   knob.param->normalized_to_text(live_shown_value(modulation, knob), true))
            .font(GEIST_MONO)
            .size(11.0f)
            .line_height(1.3f)
            .color(TEXT);
    };
    return toolkit::Live<ParamEdit>(
               [modulation, knob] {
                   return std::uint64_t{
                       std::bit_cast<std::uint32_t>(live_shown_value(modulation, knob))};
               },
               [text] {
                   return El(toolkit::Container<ParamEdit>(text())
                                 .width(Length::fill())
                                 .align_x(toolkit::Alignment::End));
               })
        .leaves_only();
}

}  // namespace

El labelled_pick_list(const PanelContext& ctx, const std::vector<tessel::FxKnob>& knobs,
                      IntParam& pad_param, std::size_t own, std::size_t other, const char* letter) {
    std::vector<std::size_t> options = pad_axis_options(knobs.size(), other);
    std::vector<std::string> labels;
    for (const std::size_t i : options) labels.emplace_back(knobs[i].label);
    const std::uint64_t key = pick_list_key(labels, own, ctx.colour, AXIS_LIST_WIDTH);
    El list = panel_pick_list<std::size_t>(
        std::move(options), own, ctx.colour, pad_param, AXIS_LIST_WIDTH, 0.0f,
        [](const std::size_t& i) { return i; },
        [knobs](const std::size_t& i) { return std::string(knobs[i].label); });
    return Row()
        .push(toolkit::Text<ParamEdit>(letter)
                  .font(GEIST_MONO)
                  .size(11.0f)
                  .line_height(1.3f)
                  .color(ctx.colour))
        .push(Kept<ParamEdit>(key, std::move(list)))
        .push(axis_value(ctx, knobs[own]))
        .spacing(ui_px_6())
        .align_items(toolkit::Alignment::Center);
}

El fx_rack_view(FxKind kind, tessel::FxParams& fx, Color panel_colour,
                const FxPanelInputs& inputs) {
    const PanelContext ctx{fx, panel_colour, inputs};
    PanelContent content = panel_content(ctx, kind);
    std::vector<El> controls;
    controls.reserve(content.controls.size());
    for (const PanelControl& c : content.controls) controls.push_back(control_element(ctx, c));

    // Only the rotary's display shows the rotor phases; the others are built
    // again only when their routed values move.
    El display =
        toolkit::Container<ParamEdit>(
            live_part(
                ctx, kind, kind == FxKind::Rotary, fx_effect_params(ctx.fx, kind),
                toolkit::LivePace::per_second(DISPLAY_PICTURES, animated(kind)),
                [kind](const PanelContext& c) { return std::move(panel_content(c, kind).display); },
                display_changes(kind)))
            .width(Length::fill())
            .height(Length::fill());
    return Col()
        .push(Row()
                  .push(std::move(display))
                  .push(pad_stack(ctx, kind))
                  .spacing(ui_px())
                  .height(Length::fill()))
        .push(controls_row(std::move(controls)))
        .spacing(ui_px())
        .width(Length::fill())
        .height(Length::fill());
}

}  // namespace trellis
