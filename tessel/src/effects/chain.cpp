#include "effects/chain.h"

#include <cmath>
#include <limits>

#include "effects/tempo_sync.h"

namespace tessel {

namespace {

constexpr float ramp_seconds = 0.01f;

std::size_t index_of(FxKind kind) {
    return static_cast<std::size_t>(kind) & 7u;
}

// Subnormal results of the last multiplications become 0, so a decaying tail
// ends in exact zeros; NaN and infinities pass as the formulas give them.
float flush_subnormal(float x) {
    return std::fabs(x) < std::numeric_limits<float>::min() ? 0.0f : x;
}

// One smoother step. A smoother at rest whose parameter still holds the value
// it rests on would only hand that value back; answering inline spares the
// call, which matters with 49 of them per sample.
float next_smoothed(const framework::params::FloatParam& p) {
    if (!p.smoothed.is_smoothing()) {
        const float resting = p.smoothed.current();
        if (p.value() == resting) return resting;
    }
    return p.smoothed.next();
}

template <typename E>
E sanitized_choice(std::int32_t value, std::int32_t max) {
    return value >= 1 && value <= max ? static_cast<E>(value) : static_cast<E>(0);
}

}  // namespace

FxChain::FxChain(float requested_rate)
    : filter(fx_sample_rate(requested_rate)),
      distortion(fx_sample_rate(requested_rate)),
      chorus(fx_sample_rate(requested_rate)),
      flanger(fx_sample_rate(requested_rate)),
      delay(fx_sample_rate(requested_rate), fx_delay_max_time),
      reverb(fx_sample_rate(requested_rate)),
      rotary(fx_sample_rate(requested_rate)),
      eq(fx_sample_rate(requested_rate)),
      sample_rate(fx_sample_rate(requested_rate)),
      ramp_step(1.0f / (ramp_seconds * sample_rate)) {}

void reset_fx(FxChain& c, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            c.filter.reset();
            break;
        case FxKind::Distortion:
            c.distortion.reset();
            break;
        case FxKind::Chorus:
            c.chorus.reset();
            break;
        case FxKind::Flanger:
            c.flanger.reset();
            break;
        case FxKind::Delay:
            c.delay.reset();
            break;
        case FxKind::Reverb:
            reverb_reset(c.reverb);
            break;
        case FxKind::EQ:
            c.eq.reset();
            break;
        case FxKind::Rotary:
            c.rotary.reset();
            break;
    }
}

void reset_all_fx(FxChain& c) {
    for (std::size_t k = 0; k < fx_kind_count; ++k) reset_fx(c, static_cast<FxKind>(k));
    c.active.fill(0);
    c.wet_gain.fill(0.0f);
    c.input_ramp.fill(0.0f);
}

void mark_newly_enabled(FxChain& c, const std::array<std::uint8_t, fx_kind_count>& mask,
                        const std::array<FxKind, fx_kind_count>& order) {
    for (std::size_t k = 0; k < fx_kind_count; ++k) {
        if (mask[k] == 1) {
            c.newly_enabled[k] = (c.newly_enabled[k] == 1 || c.enabled[k] == 0) ? 1 : 0;
        } else {
            c.newly_enabled[k] = 0;
        }
    }
    c.enabled = mask;
    c.order = order;
}

void update_fx_chain(FxParams& params, FxChain& c) {
    std::array<std::int32_t, fx_kind_count> slots{};
    for (std::size_t i = 0; i < fx_kind_count; ++i) slots[i] = params.kind[i].value();
    const auto order = normalize_fx_order(slots);

    std::array<std::uint8_t, fx_kind_count> mask{};
    for (std::size_t k = 0; k < fx_kind_count; ++k)
        mask[k] = params.on_param(static_cast<FxKind>(k)).value() ? 1 : 0;
    mark_newly_enabled(c, mask, order);

    reverb_set_pre_delay(c.reverb, params.reverb.pre.value());

    const auto phases = fx_rotor_phases(c);
    params.rotor_phases.store_all(phases);
}

std::array<float, 2> fx_rotor_phases(const FxChain& c) {
    return {static_cast<float>(c.rotary.horn().phase), static_cast<float>(c.rotary.drum().phase)};
}

namespace {

// The slot dispatch, inline in the per-sample pass.
inline StereoFrame slot_step(FxChain& c, FxKind kind, const FxSettings& s, StereoFrame in) {
    switch (kind) {
        case FxKind::Filter:
            return c.filter.process(in, s);
        case FxKind::Distortion:
            return c.distortion.process(in, s);
        case FxKind::Chorus:
            return c.chorus.process(in, s);
        case FxKind::Flanger:
            return c.flanger.process(in, s);
        case FxKind::Delay:
            return c.delay.process(in, s);
        case FxKind::Reverb:
            return reverb_process(c.reverb, in, s);
        case FxKind::EQ:
            return c.eq.process(in, s);
        case FxKind::Rotary:
            return c.rotary.process(in, s);
    }
    return in;
}

}  // namespace

StereoFrame process_fx_slot(FxChain& c, FxKind kind, const FxSettings& s, StereoFrame in) {
    return slot_step(c, kind, s, in);
}

StereoFrame run_fx_slots(FxChain& c, const FxSettings& s, float input) {
    StereoFrame x{input, input};
    const float step = c.ramp_step;
    for (const FxKind kind : c.order) {
        const std::size_t k = index_of(kind);
        // The mix gate: a NaN mix passes; the distortion has none.
        if (kind != FxKind::Distortion && fx_mix(s, kind) <= 0.0f) {
            c.active[k] = 0;
            c.wet_gain[k] = 0.0f;
            continue;
        }
        float g;
        float target;
        if (c.active[k] == 1) {
            c.newly_enabled[k] = 0;
            target = c.enabled[k] == 1 ? 1.0f : 0.0f;
            g = c.wet_gain[k];
        } else if (c.enabled[k] == 0) {
            continue;
        } else {
            reset_fx(c, kind);
            c.input_ramp[k] = 0.0f;
            c.active[k] = 1;
            g = (kind == FxKind::Distortion || c.newly_enabled[k] == 1) ? 0.0f : 1.0f;
            c.newly_enabled[k] = 0;
            target = 1.0f;
        }
        g = target > g ? nan_dropping_min(g + step, target) : nan_dropping_max(g - step, target);
        c.wet_gain[k] = g;
        if (g == 0.0f) {
            c.active[k] = 0;
            continue;
        }
        StereoFrame fed = x;
        const float r = c.input_ramp[k];
        if (r < 1.0f) {
            c.input_ramp[k] = nan_dropping_min(r + step, 1.0f);
            fed = {x.left * r, x.right * r};
        }
        const StereoFrame y = slot_step(c, kind, s, fed);
        x.left = x.left + g * (y.left - x.left);
        x.right = x.right + g * (y.right - x.right);
    }
    return {flush_subnormal(x.left), flush_subnormal(x.right)};
}

FxSettings fx_settings_unmodulated(FxParams& p, float bpm) {
    FxSettings s;
    // One smoother step each, in the record's field order.
    s.dist_drive = next_smoothed(p.dist.drive);
    s.dist_tone = next_smoothed(p.dist.tone);
    s.dist_mix = next_smoothed(p.dist.mix);
    s.dist_bias = next_smoothed(p.dist.bias);
    s.dist_low_cut = next_smoothed(p.dist.lcut);
    s.dist_presence = next_smoothed(p.dist.pres);
    s.dist_xover = next_smoothed(p.dist.xover);
    s.dist_keep = next_smoothed(p.dist.keep);
    s.chorus_rate = next_smoothed(p.chorus.rate);
    s.chorus_depth = next_smoothed(p.chorus.depth);
    s.chorus_delay = next_smoothed(p.chorus.delay);
    s.chorus_mix = next_smoothed(p.chorus.mix);
    s.chorus_spread = next_smoothed(p.chorus.spread);
    s.chorus_phase = next_smoothed(p.chorus.phase);
    s.chorus_tone = next_smoothed(p.chorus.tone);
    s.chorus_drift = next_smoothed(p.chorus.drift);
    s.delay_time = next_smoothed(p.delay.time);
    s.delay_feedback = next_smoothed(p.delay.fb);
    s.delay_mix = next_smoothed(p.delay.mix);
    s.delay_low_cut = next_smoothed(p.delay.lcut);
    s.delay_high_cut = next_smoothed(p.delay.hcut);
    s.reverb_size = next_smoothed(p.reverb.size);
    s.reverb_damp = next_smoothed(p.reverb.damp);
    s.reverb_width = next_smoothed(p.reverb.width);
    s.reverb_mix = next_smoothed(p.reverb.mix);
    s.flanger_rate = next_smoothed(p.flanger.rate);
    s.flanger_depth = next_smoothed(p.flanger.depth);
    s.flanger_delay = next_smoothed(p.flanger.delay);
    s.flanger_feedback = next_smoothed(p.flanger.fb);
    s.flanger_mix = next_smoothed(p.flanger.mix);
    s.flanger_phase = next_smoothed(p.flanger.phase);
    s.flanger_damp = next_smoothed(p.flanger.damp);
    s.fxfilter_cutoff = next_smoothed(p.filter.cutoff);
    s.fxfilter_res = next_smoothed(p.filter.res);
    s.fxfilter_mix = next_smoothed(p.filter.mix);
    s.eq_low_cut = next_smoothed(p.eq.lcut);
    s.eq_low_freq = next_smoothed(p.eq.lfreq);
    s.eq_low_gain = next_smoothed(p.eq.lgain);
    s.eq_mid_freq = next_smoothed(p.eq.mfreq);
    s.eq_mid_gain = next_smoothed(p.eq.mgain);
    s.eq_mid_q = next_smoothed(p.eq.mq);
    s.eq_high_freq = next_smoothed(p.eq.hfreq);
    s.eq_high_gain = next_smoothed(p.eq.hgain);
    s.eq_high_cut = next_smoothed(p.eq.hcut);
    s.eq_mix = next_smoothed(p.eq.mix);
    s.rotary_distance = next_smoothed(p.rotary.dist);
    s.rotary_spread = next_smoothed(p.rotary.spread);
    s.rotary_balance = next_smoothed(p.rotary.bal);
    s.rotary_mix = next_smoothed(p.rotary.mix);

    // Choices outside their variants reach the effects as the first one.
    s.fxfilter_mode = sanitized_choice<FilterMode>(p.filter.mode.index(), 3);
    s.delay_type = sanitized_choice<DelayType>(p.delay.type.index(), 3);
    s.dist_shape = sanitized_choice<DistShape>(p.dist.shape.index(), 2);
    s.reverb_type = sanitized_choice<ReverbType>(p.reverb.type.index(), 2);
    s.rotary_speed = sanitized_choice<RotarySpeed>(p.rotary.speed.index(), 2);
    s.chorus_shape = sanitized_choice<LfoShape>(p.chorus.shape.index(), 1);
    s.flanger_shape = sanitized_choice<LfoShape>(p.flanger.shape.index(), 1);
    s.rotary_brake = p.rotary.brake.value() ? 1 : 0;
    const std::int32_t voices = p.chorus.voices.value();
    s.chorus_voices = static_cast<std::uint8_t>(voices < 0 ? 0 : (voices > 255 ? 255 : voices));

    // Tempo sync replaces the knob values; their smoothers keep gliding. An
    // unsynced control (the usual case) gives nothing, so it skips the call.
    const SyncDivision chorus_sync = sync_division_from_value(p.chorus.sync.index());
    if (chorus_sync != SyncDivision::Off) {
        if (const auto rate = synced_lfo_rate(chorus_sync, bpm)) s.chorus_rate = *rate;
    }
    const SyncDivision flanger_sync = sync_division_from_value(p.flanger.sync.index());
    if (flanger_sync != SyncDivision::Off) {
        if (const auto rate = synced_lfo_rate(flanger_sync, bpm)) s.flanger_rate = *rate;
    }
    if (sync_division_from_value(p.delay.sync.index()) != SyncDivision::Off) {
        if (const auto time = fx_synced_delay_time(p.delay, bpm)) s.delay_time = *time;
    }
    return s;
}

FxSettings fx_settings_snapshot(FxParams& params, float bpm) {
    return fx_settings_unmodulated(params, bpm);
}

}  // namespace tessel
