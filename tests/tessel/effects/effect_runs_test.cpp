// The filter, the equaliser, the chorus, the distortion, the rotary, the delay, the
// reverb and the flanger over a run of samples give, bit for bit, what they give sample by sample,
// cut into runs of any length: through every mode, bands and shapes fading in and out, and inputs
// the effects must clean (NaN, infinity, beyond ±100).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/distortion.h"
#include "effects/eq.h"
#include "effects/filter.h"
#include "effects/flanger.h"
#include "effects/reverb.h"
#include "effects/rotary.h"
#include "tessel/effects/signals.h"

namespace tessel {
namespace {

constexpr float fs48 = 48000.0f;

// Noise with a few samples no effect should see: NaN, infinity, a huge value.
std::vector<StereoFrame> rough_input(std::size_t n) {
    std::vector<StereoFrame> in(n);
    testing::Noise noise(7);
    for (auto& x : in) {
        x.left = noise.next();
        x.right = noise.next();
    }
    in[500].left = std::numeric_limits<float>::quiet_NaN();
    in[900].right = std::numeric_limits<float>::infinity();
    in[1300] = {250.0f, -1e30f};
    return in;
}

// Runs `in` through `block` in runs of the lengths given, cycling, and
// through `one` sample by sample; every output the same bits.
template <typename One, typename Block>
void expect_runs_match(const std::vector<StereoFrame>& in, One one, Block block,
                       const std::string& what) {
    constexpr std::array<std::size_t, 5> lengths{64, 1, 19, 130, 3};
    std::vector<float> il(in.size()), ir(in.size()), ol(in.size()), orr(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        il[i] = in[i].left;
        ir[i] = in[i].right;
    }
    std::size_t cut = 0;
    for (std::size_t done = 0; done < in.size();) {
        const std::size_t n = std::min(lengths[cut++ % lengths.size()], in.size() - done);
        block(il.data() + done, ir.data() + done, ol.data() + done, orr.data() + done, n);
        done += n;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        const StereoFrame y = one(in[i]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(y.left), std::bit_cast<std::uint32_t>(ol[i]))
            << what << " sample " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(y.right), std::bit_cast<std::uint32_t>(orr[i]))
            << what << " sample " << i;
    }
}

// Each phase's settings over the whole input, carrying on from the last, for
// an effect that takes its settings alone.
template <typename Effect, std::size_t N>
void expect_phases_match(const std::vector<StereoFrame>& in,
                         const std::array<FxSettings, N>& phases, Effect& by_sample, Effect& by_run,
                         const std::string& what = "") {
    for (std::size_t p = 0; p < phases.size(); ++p) {
        expect_runs_match(
            in, [&](StereoFrame x) { return by_sample.process(x, phases[p]); },
            [&](const float* il, const float* ir, float* ol, float* orr, std::size_t n) {
                by_run.process_run(il, ir, ol, orr, n, phases[p]);
            },
            what + "phase " + std::to_string(p));
    }
}

// The same through both forms, plain and AVX2, each from a fresh effect.
template <typename Effect, std::size_t N>
void expect_phases_match_on_both_paths(const std::vector<StereoFrame>& in,
                                       const std::array<FxSettings, N>& phases) {
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
        Effect by_sample(fs48);
        Effect by_run(fs48);
        by_sample.set_simd_path(path);
        by_run.set_simd_path(path);
        expect_phases_match(in, phases, by_sample, by_run,
                            "path " + std::to_string(static_cast<int>(path)) + " ");
    }
}

TEST(EffectRuns, TheFilterOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(2000);
    for (const FilterMode mode :
         {FilterMode::Lowpass, FilterMode::Highpass, FilterMode::Bandpass, FilterMode::Notch}) {
        for (const float res : {0.0f, 0.95f}) {
            FxSettings s{};
            s.fxfilter_mode = mode;
            s.fxfilter_cutoff = 1200.0f;
            s.fxfilter_res = res;
            s.fxfilter_mix = 0.7f;
            StereoFilter by_sample(fs48);
            StereoFilter by_run(fs48);
            expect_runs_match(
                in, [&](StereoFrame x) { return by_sample.process(x, s); },
                [&](const float* il, const float* ir, float* ol, float* orr, std::size_t n) {
                    by_run.process_run(il, ir, ol, orr, n, s);
                },
                "mode " + std::to_string(static_cast<int>(mode)) + " res " + std::to_string(res));
        }
    }
}

TEST(EffectRuns, TheEqualiserOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(2000);
    EqValues all_on;
    all_on.low_cut = 60.0f;
    all_on.low_gain = 4.0f;
    all_on.mid_gain = -3.0f;
    all_on.high_gain = 2.0f;
    all_on.high_cut = 12000.0f;
    EqValues some_off = all_on;
    some_off.low_cut = 20.0f;
    some_off.mid_gain = 0.0f;
    some_off.high_cut = 20000.0f;
    some_off.high_freq = 3000.0f;
    // Values that change between the runs: bands fade in, fade out and clear,
    // and one is redesigned.
    const std::array<EqValues, 3> phases{all_on, some_off, all_on};
    Equalizer by_sample(fs48);
    Equalizer by_run(fs48);
    for (std::size_t p = 0; p < phases.size(); ++p) {
        expect_runs_match(
            in, [&](StereoFrame x) { return by_sample.process(x, phases[p], 0.8f); },
            [&](const float* il, const float* ir, float* ol, float* orr, std::size_t n) {
                by_run.process_run(il, ir, ol, orr, n, phases[p], 0.8f);
            },
            "phase " + std::to_string(p));
    }
}

TEST(EffectRuns, TheChorusOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(3000);
    FxSettings four{};
    four.chorus_voices = 4;
    four.chorus_mix = 0.5f;
    four.chorus_drift = 0.7f;
    four.chorus_tone = 6000.0f;
    four.chorus_spread = 0.8f;
    FxSettings two_triangle = four;
    two_triangle.chorus_voices = 2;
    two_triangle.chorus_shape = LfoShape::Triangle;
    two_triangle.chorus_tone = 20000.0f;
    // Voices cross-fading, the shape morphing, the tone switching on and off.
    const std::array<FxSettings, 3> phases{four, two_triangle, four};
    Chorus by_sample(fs48);
    Chorus by_run(fs48);
    expect_phases_match(in, phases, by_sample, by_run);
}

// Both forms (plain and AVX2), from the first sample on: the steady Soft
// shape, then fades into Hard and Fold with presence, keep, bias and tone at
// work, and back to Soft with the lows kept.
TEST(EffectRuns, TheDistortionOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(2000);
    FxSettings soft{};
    soft.dist_mix = 0.5f;
    soft.dist_drive = 6.0f;
    FxSettings hard = soft;
    hard.dist_shape = DistShape::Hard;
    hard.dist_presence = 4.0f;
    hard.dist_keep = 0.3f;
    hard.dist_bias = 0.2f;
    hard.dist_tone = 0.2f;
    hard.dist_low_cut = 80.0f;
    FxSettings fold = hard;
    fold.dist_shape = DistShape::Fold;
    fold.dist_drive = 20.0f;
    fold.dist_mix = 1.0f;
    FxSettings soft_kept = soft;
    soft_kept.dist_keep = 1.0f;
    soft_kept.dist_bias = -0.4f;
    soft_kept.dist_presence = -3.0f;
    const std::array<FxSettings, 5> phases{soft, hard, fold, soft_kept, soft};
    expect_phases_match_on_both_paths<StereoDistortion>(in, phases);
}

TEST(EffectRuns, TheRotaryOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(6000);
    FxSettings fast{};
    fast.rotary_speed = RotarySpeed::Fast;
    fast.rotary_mix = 0.8f;
    fast.rotary_distance = 0.9f;
    fast.rotary_spread = 120.0f;
    fast.rotary_balance = 0.3f;
    FxSettings braking = fast;
    braking.rotary_brake = 1;
    braking.rotary_distance = 1.7f;
    braking.rotary_spread = 30.0f;
    braking.rotary_balance = -0.6f;
    FxSettings slow = fast;
    slow.rotary_speed = RotarySpeed::Slow;
    slow.rotary_distance = std::numeric_limits<float>::quiet_NaN();
    // Rotors speeding up, braking and slowing; microphones and balance moving.
    const std::array<FxSettings, 3> phases{fast, braking, slow};
    expect_phases_match_on_both_paths<Rotary>(in, phases);
}

// The bucket-brigade lines over runs, against their step, for times whose
// read lies further back than a run, within one and one sample back.
TEST(EffectRuns, TheBucketBrigadeOverARunMatchesItStepByStep) {
    const std::vector<StereoFrame> in = rough_input(3000);
    struct Case {
        float fs, time, feedback;
    };
    const Case cases[] = {{fs48, 0.3f, 0.9f},
                          {fs48, 0.0004f, 0.95f},
                          {fs48, std::numeric_limits<float>::quiet_NaN(), 2.0f},
                          {1500.0f, 0.001f, 0.6f}};
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
        for (const Case& c : cases) {
            BbdStereo by_step(c.fs, c.fs, 2.5f, 0x1234abcdu, 0x9e3779b9u);
            BbdStereo by_run(c.fs, c.fs, 2.5f, 0x1234abcdu, 0x9e3779b9u);
            by_step.set_simd_path(path);
            by_run.set_simd_path(path);
            const lanes::Lanes a_h = lanes::all(0.4f);
            const lanes::Lanes a_l = lanes::all(0.01f);
            expect_runs_match(
                in,
                [&](StereoFrame x) {
                    return bbd_step_stereo(by_step, x, c.time, c.feedback, a_h, a_l);
                },
                [&](const float* il, const float* ir, float* ol, float* orr, std::size_t n) {
                    bbd_run_stereo(by_run, il, ir, ol, orr, n, c.time, c.feedback, a_h, a_l);
                },
                "path " + std::to_string(static_cast<int>(path)) + " rate " + std::to_string(c.fs) +
                    " time " + std::to_string(c.time));
        }
    }
}

TEST(EffectRuns, TheDelayOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(4000);
    FxSettings digital{};
    digital.delay_type = DelayType::Digital;
    digital.delay_time = 0.02f;
    digital.delay_feedback = 0.7f;
    digital.delay_mix = 0.6f;
    digital.delay_low_cut = 100.0f;
    digital.delay_high_cut = 6000.0f;
    FxSettings bbd = digital;
    bbd.delay_type = DelayType::Bbd;
    FxSettings later = bbd;
    later.delay_time = 0.03f;
    later.delay_high_cut = 20000.0f;
    FxSettings tape = bbd;
    tape.delay_type = DelayType::Tape;
    // Into the bucket brigade and resting there, a time that glides, the
    // cuts moving, out to the tape and back.
    const std::array<FxSettings, 6> phases{digital, bbd, bbd, later, tape, bbd};
    Delay by_sample(fs48, 2.5f);
    Delay by_run(fs48, 2.5f);
    expect_phases_match(in, phases, by_sample, by_run);
}

// The Hall from its first sample, its size gliding, the pre-delay moving, a
// NaN damp, through the Plate and back; both forms.
TEST(EffectRuns, TheReverbOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(5000);
    FxSettings hall{};
    hall.reverb_type = ReverbType::Hall;
    hall.reverb_size = 0.6f;
    hall.reverb_damp = 0.4f;
    hall.reverb_width = 0.7f;
    hall.reverb_mix = 0.5f;
    FxSettings bigger = hall;
    bigger.reverb_size = 0.9f;
    bigger.reverb_damp = std::numeric_limits<float>::quiet_NaN();
    FxSettings plate = hall;
    plate.reverb_type = ReverbType::Plate;
    struct Phase {
        FxSettings settings;
        float pre_delay;
    };
    const std::array<Phase, 5> phases{
        {{hall, 0.0f}, {bigger, 0.0f}, {bigger, 0.03f}, {plate, 0.03f}, {hall, 0.01f}}};
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
        Reverb by_sample(fs48);
        Reverb by_run(fs48);
        by_sample.set_simd_path(path);
        by_run.set_simd_path(path);
        for (std::size_t p = 0; p < phases.size(); ++p) {
            reverb_set_pre_delay(by_sample, phases[p].pre_delay);
            reverb_set_pre_delay(by_run, phases[p].pre_delay);
            const FxSettings& s = phases[p].settings;
            expect_runs_match(
                in, [&](StereoFrame x) { return reverb_process(by_sample, x, s); },
                [&](const float* il, const float* ir, float* ol, float* orr, std::size_t n) {
                    reverb_process_run(by_run, il, ir, ol, orr, n, s);
                },
                "path " + std::to_string(static_cast<int>(path)) + " phase " + std::to_string(p));
        }
    }
}

// The sine with damping, the triangle without, a rate that is no number, and
// the sine again.
TEST(EffectRuns, TheFlangerOverARunMatchesItSampleBySample) {
    const std::vector<StereoFrame> in = rough_input(3000);
    FxSettings sine{};
    sine.flanger_rate = 0.7f;
    sine.flanger_depth = 2.0f;
    sine.flanger_delay = 3.0f;
    sine.flanger_feedback = 0.8f;
    sine.flanger_mix = 0.5f;
    sine.flanger_phase = 90.0f;
    sine.flanger_damp = 5000.0f;
    FxSettings triangle = sine;
    triangle.flanger_shape = LfoShape::Triangle;
    triangle.flanger_damp = 20000.0f;
    triangle.flanger_delay = 0.5f;
    FxSettings stuck = sine;
    stuck.flanger_rate = std::numeric_limits<float>::quiet_NaN();
    const std::array<FxSettings, 4> phases{sine, triangle, stuck, sine};
    Flanger by_sample(fs48);
    Flanger by_run(fs48);
    expect_phases_match(in, phases, by_sample, by_run);
}

}  // namespace
}  // namespace tessel
