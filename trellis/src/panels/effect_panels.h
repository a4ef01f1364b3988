// The content of each effect's panel: its display (with the live values it
// follows) and its controls, in the order the controls row shows them. One
// source per effect; `fx_rack_view` lays the content out.
#pragma once

#include <cstdint>
#include <vector>

#include "panels/panel_controls.h"
#include "widgets/chorus_voices.h"
#include "widgets/delay_taps.h"
#include "widgets/distortion_display.h"
#include "widgets/filter_graph.h"
#include "widgets/flanger_sweep.h"
#include "widgets/reverb_echo.h"
#include "widgets/rotary_mics.h"

namespace trellis {

// The second channel's colour in the displays that draw left and right.
inline constexpr Color PANEL_RIGHT_COLOUR = Color::rgb8(34, 201, 220);

struct PanelContent {
    toolkit::Element<ParamEdit> display;
    std::vector<PanelControl> controls;
};

[[nodiscard]] PanelContent filter_panel(const PanelContext& ctx);
[[nodiscard]] PanelContent distortion_panel(const PanelContext& ctx);
[[nodiscard]] PanelContent chorus_panel(const PanelContext& ctx);
[[nodiscard]] PanelContent flanger_panel(const PanelContext& ctx);
[[nodiscard]] PanelContent delay_panel(const PanelContext& ctx);
[[nodiscard]] PanelContent reverb_panel(const PanelContext& ctx);
[[nodiscard]] PanelContent eq_panel(const PanelContext& ctx);
[[nodiscard]] PanelContent rotary_panel(const PanelContext& ctx);

[[nodiscard]] PanelContent panel_content(const PanelContext& ctx, tessel::FxKind kind);

// A stored index the displays know (1..last), or 0 for anything else.
[[nodiscard]] std::int32_t display_index(std::int32_t index, std::int32_t last);

// What the filter graph is handed: both parameters for its handle, the
// cutoff and resonance under their routes, the mode (0 beyond notch).
[[nodiscard]] FilterGraphConfig filter_display_config(const PanelContext& ctx);

// What the other displays are handed: the values that play (modulation
// included) where the effect has modulation targets, the set values elsewhere.
[[nodiscard]] DistDisplayConfig distortion_display_config(const PanelContext& ctx);
[[nodiscard]] ChorusVoicesConfig chorus_display_config(const PanelContext& ctx);
[[nodiscard]] FlangerSweepConfig flanger_display_config(const PanelContext& ctx);
[[nodiscard]] ReverbEchoConfig reverb_display_config(const PanelContext& ctx);

// What the rotary display is handed: the set distance and spread, and the
// rotor phases when the audio side publishes them.
[[nodiscard]] RotaryMicsConfig rotary_display_config(const PanelContext& ctx);

// The LFO rate a modulation display runs at: the synced rate at the host
// tempo while a division is chosen, else the rate under its routes (Hz).
[[nodiscard]] float chorus_shown_rate(const PanelContext& ctx);
[[nodiscard]] float flanger_shown_rate(const PanelContext& ctx);

// What the delay display is handed: while the time is synced, the synced
// time at the host tempo and no time or feedback parameter for its echo
// handle; else the time and feedback under their routes and both parameters.
[[nodiscard]] DelayTapsConfig delay_display_config(const PanelContext& ctx);

}  // namespace trellis
