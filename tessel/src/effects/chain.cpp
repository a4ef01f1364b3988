#include "effects/chain.h"

#include <algorithm>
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

// Every smoothed control with the snapshot field it feeds, in the record's
// field order (the order the smoothers step in).
template <typename Params, typename Visit>
void for_each_smoothed(Params& p, FxSettings& s, Visit f) {
    f(s.dist_drive, p.dist.drive);
    f(s.dist_tone, p.dist.tone);
    f(s.dist_mix, p.dist.mix);
    f(s.dist_bias, p.dist.bias);
    f(s.dist_low_cut, p.dist.lcut);
    f(s.dist_presence, p.dist.pres);
    f(s.dist_xover, p.dist.xover);
    f(s.dist_keep, p.dist.keep);
    f(s.chorus_rate, p.chorus.rate);
    f(s.chorus_depth, p.chorus.depth);
    f(s.chorus_delay, p.chorus.delay);
    f(s.chorus_mix, p.chorus.mix);
    f(s.chorus_spread, p.chorus.spread);
    f(s.chorus_phase, p.chorus.phase);
    f(s.chorus_tone, p.chorus.tone);
    f(s.chorus_drift, p.chorus.drift);
    f(s.delay_time, p.delay.time);
    f(s.delay_feedback, p.delay.fb);
    f(s.delay_mix, p.delay.mix);
    f(s.delay_low_cut, p.delay.lcut);
    f(s.delay_high_cut, p.delay.hcut);
    f(s.reverb_size, p.reverb.size);
    f(s.reverb_damp, p.reverb.damp);
    f(s.reverb_width, p.reverb.width);
    f(s.reverb_mix, p.reverb.mix);
    f(s.flanger_rate, p.flanger.rate);
    f(s.flanger_depth, p.flanger.depth);
    f(s.flanger_delay, p.flanger.delay);
    f(s.flanger_feedback, p.flanger.fb);
    f(s.flanger_mix, p.flanger.mix);
    f(s.flanger_phase, p.flanger.phase);
    f(s.flanger_damp, p.flanger.damp);
    f(s.fxfilter_cutoff, p.filter.cutoff);
    f(s.fxfilter_res, p.filter.res);
    f(s.fxfilter_mix, p.filter.mix);
    f(s.eq_low_cut, p.eq.lcut);
    f(s.eq_low_freq, p.eq.lfreq);
    f(s.eq_low_gain, p.eq.lgain);
    f(s.eq_mid_freq, p.eq.mfreq);
    f(s.eq_mid_gain, p.eq.mgain);
    f(s.eq_mid_q, p.eq.mq);
    f(s.eq_high_freq, p.eq.hfreq);
    f(s.eq_high_gain, p.eq.hgain);
    f(s.eq_high_cut, p.eq.hcut);
    f(s.eq_mix, p.eq.mix);
    f(s.rotary_distance, p.rotary.dist);
    f(s.rotary_spread, p.rotary.spread);
    f(s.rotary_balance, p.rotary.bal);
    f(s.rotary_mix, p.rotary.mix);
}

}  // namespace

// Every effect computes with the host's rate as given (a rate that is none at all counts as
// what fx_sample_rate makes of it) and sizes its buffers for a bounded rate by its own rules.
FxChain::FxChain(float requested_rate) : FxChain(requested_rate, Single{}) {
    twin = std::make_unique<FxChain>(requested_rate, Single{});
}

FxChain::FxChain(float requested_rate, Single)
    : filter(fx_working_rate(requested_rate)),
      distortion(fx_working_rate(requested_rate)),
      chorus(fx_working_rate(requested_rate)),
      flanger(fx_working_rate(requested_rate)),
      delay(fx_working_rate(requested_rate), fx_delay_max_time),
      reverb(fx_working_rate(requested_rate)),
      rotary(fx_working_rate(requested_rate)),
      eq(fx_working_rate(requested_rate)),
      sample_rate(fx_working_rate(requested_rate)),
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
    // Nothing sounds any more, so a crossfade under way has nothing to hide.
    c.fading = false;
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

namespace {

// True when the eight values name every kind exactly once.
bool is_fx_permutation(const std::array<std::int32_t, fx_kind_count>& slots) {
    std::array<bool, fx_kind_count> seen{};
    for (const std::int32_t v : slots) {
        if (v < 1 || v > 8) return false;
        const auto k = static_cast<std::size_t>(v - 1);
        if (seen[k]) return false;
        seen[k] = true;
    }
    return true;
}

}  // namespace

// A reorder arrives as eight separate slot writes (the editor writes them in
// slot order; a host may spread them over samples or blocks). Moving one effect
// leaves a kind twice in the slots until the last write, and no mix of old and
// new values of one move is a permutation other than the old or the new order:
// so a permutation counts at once, and values naming a kind twice or none are
// only heard once they have held still for fx_order_hold_seconds, longer than
// any block a host puts between two writes of one gesture. Such values stay
// meant when someone sets a single slot from the host's list; they then play
// as normalize_fx_order reads them, which is what the editor shows.
void settle_fx_order(FxChain& c, const std::array<std::int32_t, fx_kind_count>& slots) {
    if (is_fx_permutation(slots)) {
        c.settled = normalize_fx_order(slots);
        c.holding = false;
        c.hold_left = 0;
        return;
    }
    if (!c.holding || slots != c.held_slots) {
        c.holding = true;
        c.held_slots = slots;
        c.hold_left = static_cast<std::uint32_t>(std::ceil(fx_order_hold_seconds * c.sample_rate));
        return;
    }
    if (c.hold_left == 0) c.settled = normalize_fx_order(slots);
}

void copy_fx_state(FxChain& to, const FxChain& from, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            to.filter = from.filter;
            break;
        case FxKind::Distortion:
            to.distortion = from.distortion;
            break;
        case FxKind::Chorus:
            to.chorus = from.chorus;
            break;
        case FxKind::Flanger:
            to.flanger = from.flanger;
            break;
        case FxKind::Delay:
            to.delay = from.delay;
            break;
        case FxKind::Reverb:
            to.reverb = from.reverb;
            break;
        case FxKind::EQ:
            to.eq = from.eq;
            break;
        case FxKind::Rotary:
            to.rotary = from.rotary;
            break;
    }
}

// A change that arrives while a crossfade runs waits for its end (at most 10 ms,
// then the next block takes it): a third order would need a third copy of the
// effects, and fading between two at a time keeps every sample a plain mix of
// two continuous signals.
void follow_settled_fx_order(FxChain& c) {
    if (c.fading || c.settled == c.order) return;
    std::size_t from = 0;
    while (c.order[from] == c.settled[from]) ++from;
    // Effects that are not running pass their input on and start cleared
    // behind their input ramp wherever they stand: only the running ones'
    // order is heard.
    bool heard_alike = true;
    std::size_t i_old = from;
    std::size_t i_new = from;
    while (heard_alike) {
        while (i_old < fx_kind_count && c.active[index_of(c.order[i_old])] == 0) ++i_old;
        while (i_new < fx_kind_count && c.active[index_of(c.settled[i_new])] == 0) ++i_new;
        if (i_old == fx_kind_count || i_new == fx_kind_count) break;
        heard_alike = c.order[i_old++] == c.settled[i_new++];
    }
    if (heard_alike || !c.twin) {
        c.order = c.settled;
        return;
    }
    // The slots before `from` feed both orders alike and run once; from there
    // on the twin carries on the old order with copies of the live effects.
    FxChain& t = *c.twin;
    t.order = c.order;
    t.enabled = c.enabled;
    t.active = c.active;
    t.newly_enabled = c.newly_enabled;
    t.wet_gain = c.wet_gain;
    t.input_ramp = c.input_ramp;
    for (std::size_t i = from; i < fx_kind_count; ++i) {
        const FxKind kind = c.order[i];
        if (c.active[index_of(kind)] == 1) copy_fx_state(t, c, kind);
    }
    c.order = c.settled;
    c.fade_from = static_cast<std::uint8_t>(from);
    c.fade_mix = 0.0f;
    c.fading = true;
}

void update_fx_chain(FxParams& params, FxChain& c) {
    std::array<std::int32_t, fx_kind_count> slots{};
    for (std::size_t i = 0; i < fx_kind_count; ++i) slots[i] = params.kind[i].value();
    settle_fx_order(c, slots);
    follow_settled_fx_order(c);

    std::array<std::uint8_t, fx_kind_count> mask{};
    for (std::size_t k = 0; k < fx_kind_count; ++k)
        mask[k] = params.on_param(static_cast<FxKind>(k)).value() ? 1 : 0;
    mark_newly_enabled(c, mask, c.order);

    reverb_set_pre_delay(c.reverb, params.reverb.pre.value());
    if (c.fading) {
        // The old order's effects follow the same switches while they fade out.
        mark_newly_enabled(*c.twin, mask, c.twin->order);
        reverb_set_pre_delay(c.twin->reverb, params.reverb.pre.value());
    }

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

namespace {

// One slot of the pass: the effect's gate, start, glide and input ramp, and its
// output mixed over x by its wet gain.
[[gnu::always_inline]] inline StereoFrame run_slot(FxChain& c, FxKind kind, const FxSettings& s,
                                                   StereoFrame x, float step) {
    const std::size_t k = index_of(kind);
    // The mix gate: a NaN mix passes; the distortion has none.
    if (kind != FxKind::Distortion && fx_mix(s, kind) <= 0.0f) {
        c.active[k] = 0;
        c.wet_gain[k] = 0.0f;
        return x;
    }
    if (c.active[k] == 1 && c.enabled[k] == 1 && c.wet_gain[k] == 1.0f &&
        !(c.input_ramp[k] < 1.0f)) {
        // Fully in, the usual case: the gain stays 1 and the input is not
        // ramped; the crossfade below with g = 1 is x + (y - x).
        c.newly_enabled[k] = 0;
        const StereoFrame y = slot_step(c, kind, s, x);
        x.left = x.left + (y.left - x.left);
        x.right = x.right + (y.right - x.right);
        return x;
    }
    float g;
    float target;
    if (c.active[k] == 1) {
        c.newly_enabled[k] = 0;
        target = c.enabled[k] == 1 ? 1.0f : 0.0f;
        g = c.wet_gain[k];
    } else if (c.enabled[k] == 0) {
        return x;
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
        return x;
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
    return x;
}

// Slots first..last - 1 of the chain's order.
[[gnu::always_inline]] inline StereoFrame run_slots(FxChain& c, const FxSettings& s, StereoFrame x,
                                                    std::size_t first, std::size_t last) {
    const float step = c.ramp_step;
    for (std::size_t i = first; i < last; ++i) x = run_slot(c, c.order[i], s, x, step);
    return x;
}

// The pass while the order changes or slot values wait to count: the crossfade
// between the old order (on the twin) and the new one, or the plain pass.
[[gnu::noinline]] StereoFrame run_fx_slots_changing(FxChain& c, const FxSettings& s, float input) {
    if (c.hold_left != 0) --c.hold_left;
    if (!c.fading) {
        const StereoFrame x = run_slots(c, s, {input, input}, 0, fx_kind_count);
        return {flush_subnormal(x.left), flush_subnormal(x.right)};
    }
    const std::size_t from = c.fade_from;
    const float m = std::fmin(c.fade_mix + c.ramp_step, 1.0f);
    c.fade_mix = m;
    if (m >= 1.0f) c.fading = false;
    const StereoFrame shared = run_slots(c, s, {input, input}, 0, from);
    // The old order, noting what each effect is fed in it.
    FxChain& t = *c.twin;
    std::array<StereoFrame, fx_kind_count> fed_before;
    StereoFrame before = shared;
    for (std::size_t i = from; i < fx_kind_count; ++i) {
        const FxKind kind = t.order[i];
        fed_before[index_of(kind)] = before;
        before = run_slot(t, kind, s, before, t.ramp_step);
    }
    // The new order. A running effect's input glides from what the old order
    // feeds it to what the new one does: switched at once, the jump would be
    // stored in its memory and come back later (an echo, a rotor's Doppler
    // line) when the fade no longer hides it.
    StereoFrame next = shared;
    for (std::size_t i = from; i < fx_kind_count; ++i) {
        const FxKind kind = c.order[i];
        const std::size_t k = index_of(kind);
        if (c.active[k] == 1) {
            const StereoFrame old_in = fed_before[k];
            next = {old_in.left + m * (next.left - old_in.left),
                    old_in.right + m * (next.right - old_in.right)};
        }
        next = run_slot(c, kind, s, next, c.ramp_step);
    }
    return {flush_subnormal(before.left + m * (next.left - before.left)),
            flush_subnormal(before.right + m * (next.right - before.right))};
}

}  // namespace

StereoFrame run_fx_slots(FxChain& c, const FxSettings& s, float input) {
    if (c.fading || c.hold_left != 0) [[unlikely]]
        return run_fx_slots_changing(c, s, input);
    StereoFrame x{input, input};
    const float step = c.ramp_step;
    for (const FxKind kind : c.order) x = run_slot(c, kind, s, x, step);
    return {flush_subnormal(x.left), flush_subnormal(x.right)};
}

namespace {

// A slot that is fully in, as run_slot's usual case finds it: every sample of
// a run with the same settings takes that path, and it leaves the flags as
// they are.
bool slot_fully_in(const FxChain& c, FxKind kind, const FxSettings& s) {
    const std::size_t k = index_of(kind);
    if (kind != FxKind::Distortion && fx_mix(s, kind) <= 0.0f) return false;
    return c.active[k] == 1 && c.enabled[k] == 1 && c.wet_gain[k] == 1.0f &&
           !(c.input_ramp[k] < 1.0f);
}

// One fully-in effect over a run, its usual case: block(in_left, in_right,
// out_left, out_right, count) gives the effect's outputs for its inputs.
template <typename Block>
[[gnu::always_inline]] inline void run_block_fully_in(Block block, float* left, float* right,
                                                      std::size_t n) {
    constexpr std::size_t span = 64;
    std::array<float, span> yl;
    std::array<float, span> yr;
    for (std::size_t start = 0; start < n; start += span) {
        const std::size_t m = std::min(span, n - start);
        float* l = left + start;
        float* r = right + start;
        block(l, r, yl.data(), yr.data(), m);
        for (std::size_t i = 0; i < m; ++i) {
            l[i] = l[i] + (yl[i] - l[i]);
            r[i] = r[i] + (yr[i] - r[i]);
        }
    }
}

void run_slot_fully_in(FxChain& c, FxKind kind, const FxSettings& s, float* left, float* right,
                       std::size_t n) {
    switch (kind) {
        case FxKind::Filter:
            run_block_fully_in([&](const float* il, const float* ir, float* ol, float* orr,
                                   std::size_t m) { c.filter.process_run(il, ir, ol, orr, m, s); },
                               left, right, n);
            break;
        case FxKind::Distortion:
            run_block_fully_in(
                [&](const float* il, const float* ir, float* ol, float* orr, std::size_t m) {
                    c.distortion.process_run(il, ir, ol, orr, m, s);
                },
                left, right, n);
            break;
        case FxKind::Chorus:
            run_block_fully_in([&](const float* il, const float* ir, float* ol, float* orr,
                                   std::size_t m) { c.chorus.process_run(il, ir, ol, orr, m, s); },
                               left, right, n);
            break;
        case FxKind::Flanger:
            run_block_fully_in([&](const float* il, const float* ir, float* ol, float* orr,
                                   std::size_t m) { c.flanger.process_run(il, ir, ol, orr, m, s); },
                               left, right, n);
            break;
        case FxKind::Delay:
            run_block_fully_in([&](const float* il, const float* ir, float* ol, float* orr,
                                   std::size_t m) { c.delay.process_run(il, ir, ol, orr, m, s); },
                               left, right, n);
            break;
        case FxKind::Reverb:
            run_block_fully_in(
                [&](const float* il, const float* ir, float* ol, float* orr, std::size_t m) {
                    reverb_process_run(c.reverb, il, ir, ol, orr, m, s);
                },
                left, right, n);
            break;
        case FxKind::EQ: {
            const EqValues values = eq_values(s);
            run_block_fully_in(
                [&](const float* il, const float* ir, float* ol, float* orr, std::size_t m) {
                    c.eq.process_run(il, ir, ol, orr, m, values, s.eq_mix);
                },
                left, right, n);
            break;
        }
        case FxKind::Rotary:
            run_block_fully_in([&](const float* il, const float* ir, float* ol, float* orr,
                                   std::size_t m) { c.rotary.process_run(il, ir, ol, orr, m, s); },
                               left, right, n);
            break;
    }
}

}  // namespace

// Each slot's state (its effect, flags, gain and ramp) is its own and the
// slots see the same settings throughout, so running slot after slot over the
// run computes what sample after sample does. The pass while the order
// changes or slot values wait is per sample as before.
void run_fx_slots_block(FxChain& c, const FxSettings& s, const float* input, float* left,
                        float* right, std::size_t n) {
    if (c.fading || c.hold_left != 0) [[unlikely]] {
        for (std::size_t i = 0; i < n; ++i) {
            const StereoFrame y = run_fx_slots(c, s, input[i]);
            left[i] = y.left;
            right[i] = y.right;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = input[i];
        right[i] = input[i];
    }
    const float step = c.ramp_step;
    for (const FxKind kind : c.order) {
        if (slot_fully_in(c, kind, s)) {
            c.newly_enabled[index_of(kind)] = 0;
            run_slot_fully_in(c, kind, s, left, right, n);
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const StereoFrame y = run_slot(c, kind, s, StereoFrame{left[i], right[i]}, step);
            left[i] = y.left;
            right[i] = y.right;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = flush_subnormal(left[i]);
        right[i] = flush_subnormal(right[i]);
    }
}

FxSettings fx_settings_unmodulated(FxParams& p, float bpm) {
    FxSettings s;
    // One smoother step each, in the record's field order.
    for_each_smoothed(p, s, [](float& field, const framework::params::FloatParam& param) {
        field = next_smoothed(param);
    });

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

bool fx_smoothers_resting(const FxParams& params) {
    bool resting = true;
    FxSettings unused;
    for_each_smoothed(params, unused,
                      [&resting](float&, const framework::params::FloatParam& param) {
                          resting = resting && !param.smoothed.is_smoothing() &&
                                    param.value() == param.smoothed.current();
                      });
    return resting;
}

FxSettings fx_settings_snapshot(FxParams& params, float bpm) {
    return fx_settings_unmodulated(params, bpm);
}

}  // namespace tessel
