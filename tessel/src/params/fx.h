// The effect chain's host parameters: eight effect groups, the eight chain
// slots "FX Slot {}", the eight X/Y pad assignments, and the rotor phases the
// audio thread publishes for the rotary display. Built once from a sound's
// FxSettings; every parameter definition (name, range, default, smoothing,
// texts) is written here and nowhere else. Also the small services the editor
// and the preset code call: knob lists, pad axes, chain order and the
// parameter-write lists that load effect values through the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/fx_settings.h"
#include "params/int_param.h"
#include "params/param_map.h"
#include "params/param_write.h"
#include "shared_values.h"

namespace tessel {

namespace fxp = framework::params;

struct FxFilterParams {
    fxp::BoolParam on;
    fxp::EnumParam mode;
    fxp::FloatParam cutoff;
    fxp::FloatParam res;
    fxp::FloatParam mix;
};

struct FxDistParams {
    fxp::BoolParam on;
    fxp::FloatParam drive;
    fxp::FloatParam tone;
    fxp::FloatParam mix;
    fxp::EnumParam shape;
    fxp::FloatParam bias;
    fxp::FloatParam lcut;
    fxp::FloatParam pres;
    fxp::FloatParam xover;
    fxp::FloatParam keep;
};

struct FxChorusParams {
    fxp::BoolParam on;
    fxp::FloatParam rate;
    fxp::EnumParam sync;
    fxp::FloatParam depth;
    fxp::FloatParam delay;
    fxp::FloatParam mix;
    fxp::IntParam voices;
    fxp::FloatParam spread;
    fxp::EnumParam shape;
    fxp::FloatParam phase;
    fxp::FloatParam tone;
    fxp::FloatParam drift;
};

struct FxFlangerParams {
    fxp::BoolParam on;
    fxp::FloatParam rate;
    fxp::EnumParam sync;
    fxp::FloatParam depth;
    fxp::FloatParam delay;
    fxp::FloatParam fb;
    fxp::FloatParam mix;
    fxp::EnumParam shape;
    fxp::FloatParam phase;
    fxp::FloatParam damp;
};

struct FxDelayParams {
    fxp::BoolParam on;
    fxp::EnumParam type;
    fxp::EnumParam sync;
    fxp::FloatParam time;
    fxp::FloatParam fb;
    fxp::FloatParam lcut;
    fxp::FloatParam hcut;
    fxp::FloatParam mix;
};

struct FxReverbParams {
    fxp::BoolParam on;
    fxp::EnumParam type;
    fxp::FloatParam size;
    fxp::FloatParam damp;
    fxp::FloatParam width;
    fxp::FloatParam mix;
    fxp::FloatParam pre;  // seconds, shown in ms
};

struct FxEqParams {
    fxp::BoolParam on;
    fxp::FloatParam lcut;
    fxp::FloatParam lfreq;
    fxp::FloatParam lgain;
    fxp::FloatParam mfreq;
    fxp::FloatParam mgain;
    fxp::FloatParam mq;
    fxp::FloatParam hfreq;
    fxp::FloatParam hgain;
    fxp::FloatParam hcut;
    fxp::FloatParam mix;
};

struct FxRotaryParams {
    fxp::BoolParam on;
    fxp::EnumParam speed;
    fxp::BoolParam brake;
    fxp::FloatParam dist;
    fxp::FloatParam spread;
    fxp::FloatParam bal;
    fxp::FloatParam mix;
};

// The knobs an effect's X/Y pad drives, as indices into its fx_knobs list.
struct FxPad {
    fxp::IntParam x;
    fxp::IntParam y;
};

class FxParams {
  public:
    // Defaults from a sound's settings (each effect on when its mix is above 0)
    // and a chain order word whose byte i names the effect of slot i + 1.
    FxParams(const FxSettings& settings, FxOrderWord default_order);
    FxParams(FxParams&&) = default;
    FxParams& operator=(const FxParams&) = delete;
    FxParams& operator=(FxParams&&) = delete;

    FxFilterParams filter;
    FxDistParams dist;
    FxChorusParams chorus;
    FxFlangerParams flanger;
    FxDelayParams delay;
    FxReverbParams reverb;
    FxEqParams eq;
    FxRotaryParams rotary;
    // Element n holds the FxKind of chain slot n + 1, plus 1.
    std::array<fxp::IntParam, fx_kind_count> kind;
    // Element n belongs to the effect whose FxKind is n.
    std::array<FxPad, fx_kind_count> pad;
    // Horn and drum rotor phases in turns, stored by the audio thread per block.
    SharedValues rotor_phases{2};

    // The On switch of an effect.
    [[nodiscard]] fxp::BoolParam& on_param(FxKind kind);
    [[nodiscard]] const fxp::BoolParam& on_param(FxKind kind) const;
};

// Float parameter builders shared by the groups.
[[nodiscard]] fxp::FloatParam fx_amount_param(std::string name, float default_value);
[[nodiscard]] fxp::FloatParam fx_freq_param(std::string name, float default_value, float min,
                                            float max);
[[nodiscard]] fxp::FloatParam fx_freq_param_with_off(std::string name, float default_value,
                                                     float min, float max, float off);
[[nodiscard]] fxp::FloatParam fx_gain_param(std::string name, float default_value);

// Parameter maps, ids before the "fx" prefix: inner maps of each record, and
// the whole tree in host order (groups, then chain order, then pads).
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxFilterParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxDistParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxChorusParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxFlangerParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxDelayParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxReverbParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxEqParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxRotaryParams& group);
[[nodiscard]] fxp::ParamMap fx_group_param_map(FxPad& pad);
[[nodiscard]] fxp::ParamMap fx_order_param_map(FxParams& params);
[[nodiscard]] fxp::ParamMap fx_pad_param_map(FxParams& params);
[[nodiscard]] fxp::ParamMap fx_chain_param_map(FxParams& params);

// One knob of an effect panel.
struct FxKnob {
    std::string_view label;
    fxp::FloatParam* param = nullptr;
    std::uint8_t mod_target = 255;  // ModDestination − 3, or 255 for none
};

inline constexpr std::uint8_t no_mod_target = 255;

// The panel's knobs in display order.
[[nodiscard]] std::vector<FxKnob> fx_knobs(FxParams& params, FxKind kind);
// Number of knobs per effect, in FxKind order.
[[nodiscard]] std::size_t fx_knob_count(FxKind kind);
// The knob indices the pad's X and Y axes drive, always two different knobs.
[[nodiscard]] std::pair<std::size_t, std::size_t> fx_pad_axes(const FxParams& params, FxKind kind);
// The chain order the eight slot parameters give now.
[[nodiscard]] FxOrderWord fx_chain_order(const FxParams& params);
// Eight integer writes for the slot parameters; missing entries write 0.
[[nodiscard]] std::vector<ParamWrite> fx_order_param_writes(FxParams& params,
                                                            std::span<const FxKind> order);
// Twelve writes that return what a sound does not carry (order, sync choices,
// pre-delay) to their defaults.
[[nodiscard]] std::vector<ParamWrite> fx_unsaved_param_writes(FxParams& params);
// A float write of a plain value, clamped to the range, without snapping.
[[nodiscard]] ParamWrite fx_float_param_write(fxp::FloatParam& param, float value);

// The chain order from slot values (1..8 name kinds 0..7; the first slot
// naming a kind wins; missing kinds follow in FxKind order).
[[nodiscard]] std::array<FxKind, fx_kind_count> normalize_fx_order(
    std::span<const std::int32_t> slot_values);

}  // namespace tessel
