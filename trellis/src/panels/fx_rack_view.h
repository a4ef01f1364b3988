// The selected effect's panel on the FX page: its display, X/Y pad with axis
// rows, and a row of controls. Built anew on every view pass from the current
// parameter values and live modulation; it keeps nothing of its own.
#pragma once

#include <array>
#include <optional>

#include "modulation.h"
#include "param_edit.h"
#include "params/fx.h"
#include "params/fx_settings.h"
#include "theme.h"
#include "widget/element.h"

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

[[nodiscard]] toolkit::Element<ParamEdit> fx_rack_view(tessel::FxKind kind, tessel::FxParams& fx,
                                                       Color panel_colour,
                                                       const FxPanelInputs& inputs);

}  // namespace trellis
