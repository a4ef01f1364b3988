/*
 * Builds the host parameters of two modulation slots and applies them to an effect settings
 * snapshot one sample at a time. On that path slot_output turns a slot and the current source
 * values into a signed contribution, mod_matrix_offsets sums these per destination and records
 * what was reached in ModMoves, and apply_mod_moves changes the snapshot from that record. The two
 * halves share the offsets array and must run in that order. Offsets are added in normalized knob
 * travel, through a table pairing each parameter with its snapshot field.
 */
#include "params/matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tessel {

namespace fp = framework::params;

namespace {

std::string slot_name(std::string_view tmpl, std::size_t number) {
    std::string out;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl.substr(i, 2) == "{}") {
            out += std::to_string(number);
            ++i;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

// The position of a variant is its ModSource number, because the ModSlot constructor passes the
// enum value as the default index.
std::vector<fp::EnumVariant> source_variants() {
    std::vector<fp::EnumVariant> v;
    for (std::size_t i = 0; i < MOD_SOURCE_COUNT; ++i) {
        v.push_back({std::string(MOD_SOURCE_IDS[i]), std::string(MOD_SOURCE_NAMES[i])});
    }
    return v;
}

std::vector<fp::EnumVariant> via_variants() {
    std::vector<fp::EnumVariant> v;
    for (std::size_t i = 0; i < MOD_VIA_COUNT; ++i) {
        v.push_back({std::string(mod_via_id(i)), std::string(mod_via_name(i))});
    }
    return v;
}

std::vector<fp::EnumVariant> destination_variants() {
    std::vector<fp::EnumVariant> v;
    for (const auto& d : MOD_DESTINATIONS) {
        v.push_back({std::string(d.id), std::string(d.variant_name)});
    }
    return v;
}

}  // namespace

ModSlot::ModSlot(std::size_t number, ModSlotDefaults d)
    : src(slot_name("Mod {} Src", number), static_cast<std::int32_t>(d.source), source_variants()),
      dst(slot_name("Mod {} Dst", number), static_cast<std::int32_t>(d.destination),
          destination_variants()),
      amt(fp::FloatParam(slot_name("Mod {} Amt", number), d.amount,
                         fp::FloatRange::linear(-1.0f, 1.0f))
              .with_smoother(fp::Smoothing::linear(20.0f))
              .with_value_to_string(fp::v2s_rounded(2))),
      via(slot_name("Mod {} Via", number), 0, via_variants()),
      flip(slot_name("Mod {} Flip", number), false),
      byp(slot_name("Mod {} Bypass", number), false) {}

// The entries point at this slot's own members, so the slot has to stay alive and in place while
// the map is in use.
fp::ParamMap ModSlot::param_map() {
    return {{"src", &src, ""}, {"dst", &dst, ""},   {"amt", &amt, ""},
            {"via", &via, ""}, {"flip", &flip, ""}, {"byp", &byp, ""}};
}

ModRoute ModSlot::route() const {
    // The order follows ModRoute's fields. flip and byp are both bool, so swapping them would
    // still compile.
    return {amt.value(),
            dst.as<ModDestination>(),
            mod_via_source(static_cast<std::size_t>(via.index())),
            src.as<ModSource>(),
            flip.value(),
            byp.value()};
}

// Slot 1 by default toggles the rotary speed while its source is at 0.5 or more. Slot 2 has no
// destination, so its amount does nothing until one is chosen.
ModMatrixParams::ModMatrixParams()
    : slots{std::make_unique<ModSlot>(
                1, ModSlotDefaults{ModSource::PedalLatch, ModDestination::FxRotarySpeed, 1.0f}),
            std::make_unique<ModSlot>(
                2, ModSlotDefaults{ModSource::ModWheel, ModDestination::None, 0.5f})} {}

fp::ParamMap mod_slot_array_param_map(ModMatrixParams& matrix) {
    fp::ParamMap out;
    for (std::size_t i = 0; i < matrix.slots.size(); ++i) {
        fp::append_array_element(out, matrix.slots[i]->param_map(), "Mod slot", i + 1);
    }
    return out;
}

fp::ParamMap ModMatrixParams::param_map() {
    return mod_slot_array_param_map(*this);
}

namespace {

// An effect control the matrix can move: its parameter and its snapshot field.
struct ModTarget {
    // The table relies on MOD_TARGET to set both pointers. An entry left out would still compile
    // and leave them null.
    const fp::FloatParam& (*param)(const FxParams&);
    float FxSettings::*field;
};

#define MOD_TARGET(group, member, field)                                           \
    ModTarget {                                                                    \
        [](const FxParams& f) -> const fp::FloatParam& { return f.group.member; }, \
            &FxSettings::field                                                     \
    }

// In ModDestination order from Filter Cutoff (destination 3) on.
const std::array<ModTarget, MOD_TARGET_COUNT> MOD_TARGETS = {
    MOD_TARGET(filter, cutoff, fxfilter_cutoff), MOD_TARGET(filter, res, fxfilter_res),
    MOD_TARGET(filter, mix, fxfilter_mix),       MOD_TARGET(dist, drive, dist_drive),
    MOD_TARGET(dist, tone, dist_tone),           MOD_TARGET(dist, mix, dist_mix),
    MOD_TARGET(chorus, rate, chorus_rate),       MOD_TARGET(chorus, depth, chorus_depth),
    MOD_TARGET(chorus, mix, chorus_mix),         MOD_TARGET(flanger, rate, flanger_rate),
    MOD_TARGET(flanger, depth, flanger_depth),   MOD_TARGET(flanger, fb, flanger_feedback),
    MOD_TARGET(flanger, mix, flanger_mix),       MOD_TARGET(delay, time, delay_time),
    MOD_TARGET(delay, fb, delay_feedback),       MOD_TARGET(delay, mix, delay_mix),
    MOD_TARGET(reverb, size, reverb_size),       MOD_TARGET(reverb, damp, reverb_damp),
    MOD_TARGET(reverb, mix, reverb_mix),         MOD_TARGET(eq, lgain, eq_low_gain),
    MOD_TARGET(eq, mfreq, eq_mid_freq),          MOD_TARGET(eq, mgain, eq_mid_gain),
    MOD_TARGET(eq, hgain, eq_high_gain),
};

#undef MOD_TARGET

// A slot's contribution this sample (v × a), or nullopt when it is inactive.
struct SlotOutput {
    ModDestination destination;
    float value;
};

std::optional<SlotOutput> slot_output(ModSlot& slot,
                                      std::span<const float, MOD_SOURCE_COUNT> sources) {
    // Stepped before the early return, so the smoother keeps moving while the slot is bypassed or
    // has no destination, and does not lag on return.
    const float a = slot.amt.smoothed.next();
    const auto dst = slot.dst.as<ModDestination>();
    const auto d = static_cast<std::size_t>(dst);
    // The range check on d also keeps the caller's offsets[d] in bounds.
    if (slot.byp.value() || dst == ModDestination::None || d >= MOD_DESTINATION_COUNT ||
        !std::isfinite(a) || a == 0.0f) {
        return std::nullopt;
    }
    const auto src = slot.src.as<ModSource>();
    const auto s = static_cast<std::size_t>(src);
    float v = s < MOD_SOURCE_COUNT ? sources[s] : 0.0f;
    // Flipping exchanges the two ranges: a bipolar -0.5 becomes 0.25, and a unipolar 0.25 becomes
    // -0.5.
    if (slot.flip.value()) v = is_bipolar(src) ? (v + 1.0f) * 0.5f : 2.0f * v - 1.0f;
    // The via value is not flipped, so a negative one reverses the contribution.
    if (const auto via = mod_via_source(static_cast<std::size_t>(slot.via.index()))) {
        v *= sources[static_cast<std::size_t>(*via)];
    }
    return SlotOutput{dst, v * a};
}

}  // namespace

// The offset is in normalized units: a knob at 0.8 with an offset of 0.5 clamps to 1.0 and gives
// the top of the range.
float modulated_value(const FxParams& fx, std::size_t target, float value, float offset) {
    if (target >= MOD_TARGETS.size()) return value;
    const fp::FloatParam& param = MOD_TARGETS[target].param(fx);
    const float n = std::clamp(param.normalize(value) + offset, 0.0f, 1.0f);
    return param.unnormalize(n);
}

bool mod_matrix_offsets(ModMatrixParams& matrix, std::span<const float, MOD_SOURCE_COUNT> sources,
                        std::span<float, MOD_OFFSET_COUNT> offsets, ModMoves& moves) {
    // Written as whole vectors: a fill of this size would otherwise become a
    // string store, dearer than the rest of the matrix.
    static_assert(MOD_OFFSET_COUNT % 4 == 0);
    for (std::size_t i = 0; i < MOD_OFFSET_COUNT; i += 4) {
        offsets[i] = 0.0f;
        offsets[i + 1] = 0.0f;
        offsets[i + 2] = 0.0f;
        offsets[i + 3] = 0.0f;
    }
    moves = ModMoves{};
    int speed_flips = 0;
    int brake_flips = 0;
    // ModMoves::reached has room for two entries, and the duplicate test below compares with the
    // first one only.
    static_assert(std::tuple_size_v<decltype(ModMatrixParams::slots)> == 2);
    for (auto& slot : matrix.slots) {
        const auto out = slot_output(*slot, sources);
        if (!out) continue;
        const auto d = static_cast<std::size_t>(out->destination);
        offsets[d] += out->value;
        // Two slots on one destination are recorded once, so apply_mod_moves adds their summed
        // offset a single time.
        if (moves.reached_count == 0 || moves.reached[0] != d) {
            moves.reached[moves.reached_count++] = static_cast<std::uint8_t>(d);
        }
        // The threshold applies to each slot and not to the sum: two slots at 0.3 do not toggle,
        // and two at 0.5 cancel out.
        if (out->value >= 0.5f) {
            if (out->destination == ModDestination::FxRotarySpeed) ++speed_flips;
            if (out->destination == ModDestination::FxRotaryBrake) ++brake_flips;
        }
    }
    moves.speed_flip = speed_flips % 2 == 1;
    moves.brake_flip = brake_flips % 2 == 1;
    bool moving = moves.speed_flip || moves.brake_flip;
    // Offsets on the rotary destinations do not count here, as those act through the toggles.
    // Contributions of 0.25 and -0.25 sum to zero and count as no move.
    for (std::size_t i = 0; i < moves.reached_count; ++i) {
        const std::size_t d = moves.reached[i];
        moving =
            moving || (d >= FIRST_CONTINUOUS_DESTINATION &&
                       d - FIRST_CONTINUOUS_DESTINATION < MOD_TARGETS.size() && offsets[d] != 0.0f);
    }
    return moving;
}

// Works on the values already in settings, so a second call on the same snapshot would undo the
// toggles and add the offsets again.
void apply_mod_moves(const ModMoves& moves, const FxParams& fx,
                     std::span<const float, MOD_OFFSET_COUNT> offsets, FxSettings& settings) {
    if (moves.speed_flip) {
        if (settings.rotary_speed == RotarySpeed::Slow) {
            settings.rotary_speed = RotarySpeed::Fast;
        } else if (settings.rotary_speed == RotarySpeed::Fast) {
            settings.rotary_speed = RotarySpeed::Slow;
        }
    }
    if (moves.brake_flip) settings.rotary_brake = settings.rotary_brake ? 0 : 1;
    for (std::size_t i = 0; i < moves.reached_count; ++i) {
        const std::size_t d = moves.reached[i];
        // Has to come before the subtraction, which would wrap around for an unsigned d below 3.
        if (d < FIRST_CONTINUOUS_DESTINATION) continue;
        const std::size_t t = d - FIRST_CONTINUOUS_DESTINATION;
        const float o = offsets[d];
        // A zero offset is skipped so the field keeps its exact value instead of passing through
        // normalize and unnormalize.
        if (t >= MOD_TARGETS.size() || o == 0.0f) continue;
        float& field = settings.*(MOD_TARGETS[t].field);
        field = modulated_value(fx, t, field, o);
    }
}

void apply_mod_matrix(ModMatrixParams& matrix, const FxParams& fx,
                      std::span<const float, MOD_SOURCE_COUNT> sources, FxSettings& settings,
                      std::span<float, MOD_OFFSET_COUNT> offsets) {
    ModMoves moves;
    if (mod_matrix_offsets(matrix, sources, offsets, moves))
        apply_mod_moves(moves, fx, offsets, settings);
}

}  // namespace tessel
