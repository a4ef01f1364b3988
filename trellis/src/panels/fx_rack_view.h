// The selected effect's panel on the FX page: its display, X/Y pad with axis
// rows, and a row of controls. Built anew on every view pass from the current
// parameter values and live modulation; it keeps nothing of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "panels/panel_controls.h"
#include "param_edit.h"
#include "params/fx.h"
#include "params/fx_settings.h"
#include "theme.h"
#include "widget/element.h"
#include "widgets/xy_pad.h"

namespace trellis {

[[nodiscard]] toolkit::Element<ParamEdit> fx_rack_view(tessel::FxKind kind, tessel::FxParams& fx,
                                                       Color panel_colour,
                                                       const FxPanelInputs& inputs);

// Every parameter of the effect's group, in the group's order: what its panel
// and display may show.
[[nodiscard]] std::vector<const framework::params::Param*> fx_effect_params(tessel::FxParams& fx,
                                                                            tessel::FxKind kind);

// The choices the effect's panel controls follow by themselves (see
// `followed_choices`): a view kept while the host moves one need not be built again.
[[nodiscard]] std::vector<const framework::params::Param*> fx_followed_choices(
    tessel::FxKind kind, tessel::FxParams& fx, const FxPanelInputs& inputs);

// The effect's Mix, which the pad's wheel turns.
[[nodiscard]] FloatParam& fx_mix_param(tessel::FxParams& fx, tessel::FxKind kind);

// The pad over the two knobs the effect's pad parameters choose, showing
// their values under running routes; its wheel turns the effect's Mix.
[[nodiscard]] XyPad fx_pad(const PanelContext& ctx, tessel::FxKind kind);

// What an axis pick list offers: every knob of the list but the other axis's,
// in list order, by index.
[[nodiscard]] std::vector<std::size_t> pad_axis_options(std::size_t knob_count, std::size_t other);

// The axis value as its row shows it, unit included, under running routes.
[[nodiscard]] std::string pad_axis_value_text(const PanelContext& ctx, const tessel::FxKnob& knob);

// One axis row of the pad: the letter, the pick list of knobs (own selected,
// other left out), and the value at the right end.
[[nodiscard]] toolkit::Element<ParamEdit> labelled_pick_list(
    const PanelContext& ctx, const std::vector<tessel::FxKnob>& knobs, IntParam& pad_param,
    std::size_t own, std::size_t other, const char* letter);

}  // namespace trellis
