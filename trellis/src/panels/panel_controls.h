// What the effect panels share: the inputs every panel is built from, the
// look of their knobs, switches and pick lists, the live value a display
// shows under modulation, the rate-and-sync pair, the LFO shape switch, and
// the controls row that spreads a panel's controls evenly along its bottom.
// A panel lists its controls as plain records first, so what a panel holds
// can be read without building it; `control_element` turns one into widgets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "elements/pick_list.h"
#include "modulation.h"
#include "param_edit.h"
#include "params/fx.h"
#include "theme.h"
#include "widget/element.h"
#include "widgets/knob.h"
#include "widgets/param_binding.h"
#include "widgets/segmented.h"

namespace trellis {

struct FxPanelInputs {
    // Knob builder and live-value reader of the modulated knobs.
    const ModulationInputs& modulation;
    // Horn and drum phases in turns, when the audio side publishes them.
    std::optional<std::array<float, 2>> rotor_phases;
    // The host tempo the audio thread last saw (120 when the host gives none),
    // so tempo-synced displays show what plays.
    float bpm = 120.0f;
};

// What every panel builder works with.
struct PanelContext {
    tessel::FxParams& fx;
    Color colour;
    const FxPanelInputs& inputs;
};

// ---- Pick lists (the effect panels' and the modulation slot rows') ----

inline constexpr float PICK_TEXT_SIZE = 11.0f;
inline constexpr float PICK_HANDLE_SIZE = 8.0f;
inline constexpr toolkit::Padding PICK_PADDING{4.0f, 8.0f, 4.0f, 8.0f};

[[nodiscard]] toolkit::pick_list::Style panel_pick_list_style(Color rgb,
                                                              toolkit::pick_list::Status status);
[[nodiscard]] toolkit::menu::Style panel_menu_style();

// A panel pick list's face (background, border and arrow handle) in the
// look `s` of `status` for the border colour `rgb`: its pixels are kept per
// look at the list's size, scale and sub-pixel placement, shared by every
// list of the same look, so a list drawn again blits its face.
void pick_list_face(toolkit::Renderer& r, const toolkit::Rectangle& bounds,
                    const toolkit::pick_list::Style& s, toolkit::pick_list::Status status,
                    const std::optional<toolkit::pick_list::Handle>& handle, Color rgb);

// One gesture setting `param` to entry `index` in the framework's normalization.
[[nodiscard]] ParamEdit pick_list_edit(framework::params::Param& param, std::size_t index);

// A pick list of `options` with the shared look, bordered in `rgb` under the
// pointer; picking `t` publishes pick_list_edit(param, index_of(t)).
template <typename T>
toolkit::PickList<ParamEdit, T> panel_pick_list(std::vector<T> options, T selected, Color rgb,
                                                framework::params::Param& param, float width,
                                                float extra_left,
                                                std::function<std::size_t(const T&)> index_of,
                                                std::function<std::string(const T&)> to_string) {
    toolkit::Padding padding = PICK_PADDING;
    padding.left += extra_left;
    return toolkit::PickList<ParamEdit, T>(
               std::move(options), selected,
               [&param, index_of = std::move(index_of)](T picked) {
                   return pick_list_edit(param, index_of(picked));
               },
               std::move(to_string))
        .width(toolkit::Length::fixed(width))
        .padding(padding)
        .text_size(PICK_TEXT_SIZE)
        .text_line_height(1.3f)
        .handle_size(PICK_HANDLE_SIZE)
        .style([rgb](toolkit::pick_list::Status s) { return panel_pick_list_style(rgb, s); })
        .face([rgb](toolkit::Renderer& r, const toolkit::Rectangle& b,
                    const toolkit::pick_list::Style& s, toolkit::pick_list::Status status,
                    const std::optional<toolkit::pick_list::Handle>& handle) {
            pick_list_face(r, b, s, status, handle, rgb);
        })
        .menu_style(&panel_menu_style);
}

// What a panel pick list shows besides its own hover and menu: the entries'
// labels, the selected one, the border colour, the width. Its still face is
// kept under this key.
[[nodiscard]] std::uint64_t pick_list_key(const std::vector<std::string>& labels,
                                          std::size_t selected, Color rgb, float width);

// ---- Knobs, switches, live values ----

inline constexpr float PANEL_KNOB_DIAMETER = 36.0f;

// A panel knob: 36 across, labelled in Geist 11, in the accent.
[[nodiscard]] Knob panel_knob(FloatParam& param, std::string label, bool bipolar = false);

// The parameter's plain value under its running routes (snapped to its step),
// or its own value when no route drives it.
[[nodiscard]] float live_value(const PanelContext& ctx, FloatParam& param, std::uint8_t target);

// A sync parameter's division: its index when it lies in 1..12, else 0 (off).
[[nodiscard]] std::int32_t sync_division(const EnumParam& sync);

// The LFO shape glyphs: a sine, or for shape 1 a triangle through 0, up to 1
// at a quarter period and down to -1 at three quarters.
[[nodiscard]] float wave_preview(std::int32_t shape, float x);

// Whether a running route drives the parameter (so what shows of it moves).
[[nodiscard]] bool routed(const PanelContext& ctx, FloatParam& param, std::uint8_t target);

// A display whose still picture is kept under `key` (everything it shows
// besides its handles' hover and drags) while `at_rest`; a display that
// follows a running route draws itself on every frame.
[[nodiscard]] toolkit::Element<ParamEdit> kept_display(toolkit::Element<ParamEdit> display,
                                                       std::uint64_t key, bool at_rest);

// ---- Controls as records ----

enum class ControlKind : std::uint8_t {
    PlainKnob,      // edits go straight out
    ModulatedKnob,  // through the knob builder: ring, live value, routes
    Switch,         // a segmented switch of text segments
    RateSync,       // the rate (or time) knob beside its "Sync" button
    ShapeSwitch,    // sine and triangle glyph segments
    TypeColumn,     // the model pick list above its caption
};

struct PanelControl {
    ControlKind kind = ControlKind::PlainKnob;
    std::string label;                 // a knob's label; "Rate" or "Time"
    std::vector<std::string> options;  // a switch's segments; a type list's entries
    FloatParam* knob = nullptr;        // knobs; the free rate of a RateSync
    SegmentParam choice{};             // switches; the type of a TypeColumn
    EnumParam* sync = nullptr;         // RateSync
    std::uint8_t target = tessel::no_mod_target;
    bool bipolar = false;
    float width = 0.0f;  // switches
};

[[nodiscard]] PanelControl plain_knob_control(FloatParam& param, std::string label,
                                              bool bipolar = false);
// A modulated knob; a parameter that is no modulation target stays plain.
[[nodiscard]] PanelControl modulated_knob_control(FloatParam& param, std::string label,
                                                  std::uint8_t target, bool bipolar = false);
[[nodiscard]] PanelControl switch_control(SegmentParam param, std::vector<std::string> segments,
                                          float width);
[[nodiscard]] PanelControl rate_sync_control(FloatParam& rate, EnumParam& sync, std::string label,
                                             std::uint8_t target);
[[nodiscard]] PanelControl shape_switch_control(EnumParam& shape);
[[nodiscard]] PanelControl type_column_control(EnumParam& type);

// The parameter a control sets: the knob's, the switch's, the rate of a
// rate-and-sync pair, the type list's.
[[nodiscard]] framework::params::Param& control_param(const PanelControl& control);

// ---- Building ----

[[nodiscard]] toolkit::Element<ParamEdit> rate_sync_row(const PanelContext& ctx, FloatParam& rate,
                                                        EnumParam& sync, std::string label,
                                                        std::uint8_t target);
[[nodiscard]] toolkit::Element<ParamEdit> lfo_shape_switch(EnumParam& shape);
[[nodiscard]] toolkit::Element<ParamEdit> segmented_switch(SegmentParam param,
                                                           std::vector<Segment> segments,
                                                           float width);
// The model pick list (104 wide) over the caption "Model".
[[nodiscard]] toolkit::Element<ParamEdit> type_column(const PanelContext& ctx, EnumParam& type);

// A switch, type list or rate-and-sync pair is built again on its own when
// the host moves its choice while the page's view is kept; a knob follows
// its value by itself.
[[nodiscard]] toolkit::Element<ParamEdit> control_element(const PanelContext& ctx,
                                                          const PanelControl& control);

// The choices that controls built by `control_element` follow by themselves:
// the switches', the type lists' and the rate-and-sync pairs' sync.
[[nodiscard]] std::vector<const framework::params::Param*> followed_choices(
    const std::vector<PanelControl>& controls);

// The controls spread along a row: equal gaps between neighbours and half
// gaps at both ends, children aligned to the top.
[[nodiscard]] toolkit::Element<ParamEdit> controls_row(
    std::vector<toolkit::Element<ParamEdit>> controls);

}  // namespace trellis
