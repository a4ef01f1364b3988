// The FX rack's view: on the left the chain, one row per effect in chain
// order (grip, on/off toggle, name, Mix knob and value), the row being
// dragged lifted under the pointer and a gap in its place; on the right the
// selected effect's panel under its name and a compact on/off toggle. The
// view keeps nothing of its own: everything comes from FxRackState and the
// parameters, and reorders leave only through FxRackState's update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "elements/elements.h"
#include "elements/live.h"
#include "fx_rack/fx_rack_state.h"
#include "panels/fx_rack_view.h"
#include "param_edit.h"
#include "params/fx.h"
#include "theme.h"

namespace trellis {

inline constexpr float FX_ROW_HEIGHT = 30.0f;
inline constexpr float FX_ROW_SPACING = 3.0f;
inline constexpr float FX_CHAIN_WIDTH = 240.0f;

// The effect a state's selected kind names; Reverb for anything out of range.
[[nodiscard]] tessel::FxKind fx_selected_kind(const FxRackState& state);

// Where the lifted row's top sits for a pointer height in the chain area:
// centred on the pointer, never above the area.
[[nodiscard]] float fx_lifted_row_top(float pointer_y);

// Everything the chain section draws besides its widgets' own hover and
// drags: a new value means it must be drawn again.
[[nodiscard]] std::uint64_t fx_chain_key(const FxRackState& state, tessel::FxParams& fx);

// The chain rows' looks.
[[nodiscard]] toolkit::container::Style fx_row_style(bool selected, bool drop_target, Color accent);
[[nodiscard]] toolkit::container::Style fx_gap_style(bool drop_target, Color accent);
[[nodiscard]] toolkit::container::Style fx_lifted_row_style(Color accent);

// The row of the effect `kind` standing in chain slot `slot`, or the gap it
// leaves while it is being dragged.
[[nodiscard]] toolkit::Element<FxRackMessage> fx_rack_rows(const FxRackState& state,
                                                           std::size_t slot, tessel::FxKind kind,
                                                           tessel::FxParams& fx);
// The row that follows the pointer while `kind` is dragged.
[[nodiscard]] toolkit::Element<FxRackMessage> fx_dragged_row(const FxRackState& state,
                                                             tessel::FxKind kind,
                                                             tessel::FxParams& fx);

// The titled "Chain" section: the rows, the hint, the lifted row.
[[nodiscard]] toolkit::Element<FxRackMessage> fx_chain_section(const FxRackState& state,
                                                               tessel::FxParams& fx);
// The selected effect's titled panel. The rotor phases are read here from
// the audio side; the rest of `inputs` goes to the panel unchanged.
[[nodiscard]] toolkit::Element<ParamEdit> fx_effect_section(const FxRackState& state,
                                                            tessel::FxParams& fx,
                                                            const FxPanelInputs& inputs);

// What builds the selected effect's section again on its own, besides the
// rack's state: its choices but those its controls follow by themselves
// (`followed`). The numbers the sections show, the routes into their
// controls, the switches, type lists, syncs and the effects' on switches
// follow by themselves (knobs, rings, texts, displays, controls, toggles and
// chain rows that redraw alone), so a host moving one redraws what shows it.
[[nodiscard]] std::uint64_t fx_effect_section_key(
    const FxRackState& state, tessel::FxParams& fx,
    const std::vector<const framework::params::Param*>& followed);

// fx_effect_section_key for the effect selected when the view was built,
// with the parameters it digests picked out once: a key read every frame
// walks a list instead of building the effect's parameters again. Another
// selected effect is digested as fx_effect_section_key does.
class FxEffectSectionKey {
  public:
    FxEffectSectionKey(const FxRackState& state, tessel::FxParams& fx,
                       std::vector<const framework::params::Param*> followed);
    [[nodiscard]] std::uint64_t operator()(const FxRackState& state, tessel::FxParams& fx) const;

  private:
    tessel::FxKind kind_;
    std::vector<const framework::params::Param*> followed_;
    std::vector<const framework::params::Param*> digested_;
};

// The whole rack in the editor's messages: rack messages through
// `to_message`, the effect panel's edits through `to_edit`. The effect's
// section is built again alone when what its key digests moves while the
// view is kept; the chain's rows follow their switches one by one.
template <typename Message, typename ToMessage, typename ToEdit>
toolkit::Element<Message> fx_chain_view(const FxRackState& state, tessel::FxParams& fx,
                                        ToMessage to_message, const FxPanelInputs& inputs,
                                        ToEdit to_edit) {
    const float scale = UiScale::get();
    auto chain = fx_chain_section(state, fx).map(to_message);
    auto key = std::make_shared<const FxEffectSectionKey>(
        state, fx, fx_followed_choices(fx_selected_kind(state), fx, inputs));
    auto effect = toolkit::Live<Message>(
        [&state, &fx, key] { return (*key)(state, fx); },
        // The inputs hold the modulation by reference: the part keeps its own copy.
        [&state, &fx, modulation = inputs.modulation, phases = inputs.rotor_phases,
         bpm = inputs.bpm, to_edit, scale] {
            const UiScale::Scope under(scale);
            return fx_effect_section(state, fx, FxPanelInputs{modulation, phases, bpm})
                .map(to_edit);
        });
    return toolkit::Row<Message>()
        .push(std::move(chain))
        .push(std::move(effect))
        .spacing(FX_ROW_SPACING)
        .height(toolkit::Length::fill());
}

}  // namespace trellis
