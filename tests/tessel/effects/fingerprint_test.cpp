// Fingerprints of every effect's output over sessions that walk through its
// types, shapes and settings, with moving values and silence: faster forms of
// the effects must render exactly these samples, in every build.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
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
#include "signals.h"

namespace tessel {
namespace {

using testing::FS;

// One stretch of a session: settings applied at its first sample, `glide`
// called every sample with the stretch's progress 0..1, `silent` mutes the input.
struct Stage {
    std::function<void(FxSettings&)> set;
    std::size_t samples;
    std::function<void(FxSettings&, float)> glide = nullptr;
    bool silent = false;
};

using Process = std::function<StereoFrame(StereoFrame, const FxSettings&)>;

// Three organ-like partials and a little noise, different on each side.
StereoFrame input(std::size_t n, testing::Noise& noise) {
    const float chord = testing::sine(220.0f, FS, n, 0.25f) + testing::sine(330.0f, FS, n, 0.2f) +
                        testing::sine(1760.0f, FS, n, 0.1f);
    return {chord + 0.05f * noise.next(), 0.8f * chord + 0.05f * noise.next()};
}

struct Render {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::vector<float> left, right;
};

Render render(const Process& process, FxSettings s, const std::vector<Stage>& stages) {
    Render r;
    testing::Noise noise(0x5eed1234u);
    std::size_t n = 0;
    const auto mix = [&r](float y) {
        r.hash ^= std::bit_cast<std::uint32_t>(y);
        r.hash *= 0x100000001b3ull;
    };
    for (const Stage& stage : stages) {
        if (stage.set) stage.set(s);
        for (std::size_t i = 0; i < stage.samples; ++i, ++n) {
            if (stage.glide)
                stage.glide(s, static_cast<float>(i) / static_cast<float>(stage.samples));
            StereoFrame x = input(n, noise);
            if (stage.silent) x = {};
            const StereoFrame y = process(x, s);
            mix(y.left);
            mix(y.right);
            r.left.push_back(y.left);
            r.right.push_back(y.right);
        }
    }
    return r;
}

template <typename Effect>
Process run(std::shared_ptr<Effect> effect) {
    return [effect](StereoFrame x, const FxSettings& s) { return effect->process(x, s); };
}

Process run_reverb(float fs, float pre_delay) {
    auto reverb = std::make_shared<Reverb>(fs);
    reverb_set_pre_delay(*reverb, pre_delay);
    return [reverb](StereoFrame x, const FxSettings& s) { return reverb_process(*reverb, x, s); };
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

struct Session {
    std::string name;
    std::function<Process()> make;
    std::vector<Stage> stages;
    std::uint64_t expected;
};

std::vector<Session> sessions() {
    std::vector<Session> out;
    out.push_back({"distortion",
                   [] { return run(std::make_shared<StereoDistortion>(FS)); },
                   {
                       {[](FxSettings& s) {
                            s.dist_mix = 0.5f;
                            s.dist_drive = 6.0f;
                        },
                        3000},
                       {[](FxSettings& s) {
                            s.dist_presence = 4.0f;
                            s.dist_keep = 0.3f;
                            s.dist_bias = 0.2f;
                            s.dist_tone = 0.2f;
                            s.dist_low_cut = 80.0f;
                        },
                        2000},
                       {[](FxSettings& s) { s.dist_shape = DistShape::Hard; }, 200},
                       {[](FxSettings& s) { s.dist_shape = DistShape::Fold; }, 1500},
                       {[](FxSettings& s) { s.dist_drive = 20.0f; }, 1500},
                       {[](FxSettings& s) {
                            s.dist_shape = DistShape::Soft;
                            s.dist_bias = 0.0f;
                            s.dist_presence = -3.0f;
                        },
                        3000, [](FxSettings& s, float t) { s.dist_drive = lerp(1.0f, 14.0f, t); }},
                       {[](FxSettings& s) { s.dist_mix = 1.0f; }, 2000, nullptr, true},
                       {nullptr, 1000},
                   },
                   2199394063472014635ull});
    out.push_back(
        {"delay",
         [] { return run(std::make_shared<Delay>(FS, 2.5f)); },
         {
             {[](FxSettings& s) {
                  s.delay_mix = 0.5f;
                  s.delay_time = 0.05f;
                  s.delay_feedback = 0.6f;
              },
              5000},
             {[](FxSettings& s) { s.delay_type = DelayType::PingPong; }, 4000},
             {[](FxSettings& s) {
                  s.delay_type = DelayType::Tape;
                  s.delay_low_cut = 200.0f;
                  s.delay_high_cut = 5000.0f;
              },
              12000},
             {[](FxSettings& s) { s.delay_type = DelayType::Bbd; }, 6000},
             {nullptr, 3000, [](FxSettings& s, float t) { s.delay_time = lerp(0.05f, 0.03f, t); }},
             {[](FxSettings& s) { s.delay_feedback = 0.95f; }, 4000, nullptr, true},
             {[](FxSettings& s) { s.delay_type = DelayType::Digital; }, 4000},
         },
         6891806262903587703ull});
    struct ReverbCase {
        const char* name;
        ReverbType type;
        std::uint64_t expected;
    };
    for (const auto& [name, type, expected] :
         {ReverbCase{"room", ReverbType::Room, 17666805813481016344ull},
          ReverbCase{"hall", ReverbType::Hall, 3074680331171776277ull},
          ReverbCase{"plate", ReverbType::Plate, 11655633806222268097ull}}) {
        out.push_back({std::string("reverb ") + name,
                       [] { return run_reverb(FS, 0.01f); },
                       {
                           {[type](FxSettings& s) {
                                s.reverb_mix = 0.7f;
                                s.reverb_type = type;
                            },
                            6000},
                           {nullptr, 3000,
                            [](FxSettings& s, float t) { s.reverb_size = lerp(0.6f, 0.95f, t); }},
                           {[](FxSettings& s) { s.reverb_width = 0.3f; }, 3000,
                            [](FxSettings& s, float t) { s.reverb_damp = lerp(0.5f, 0.1f, t); }},
                           {nullptr, 6000, nullptr, true},
                       },
                       expected});
    }
    out.push_back({"reverb switching at 44.1 kHz",
                   [] { return run_reverb(44100.0f, 0.0f); },
                   {
                       {[](FxSettings& s) {
                            s.reverb_mix = 1.0f;
                            s.reverb_type = ReverbType::Plate;
                            s.reverb_size = 0.2f;
                        },
                        4000},
                       {[](FxSettings& s) { s.reverb_type = ReverbType::Hall; }, 3000},
                       {[](FxSettings& s) { s.reverb_type = ReverbType::Room; }, 3000},
                       {[](FxSettings& s) { s.reverb_type = ReverbType::Plate; }, 4000},
                   },
                   14834105496795079182ull});
    out.push_back(
        {"flanger",
         [] { return run(std::make_shared<Flanger>(FS)); },
         {
             {[](FxSettings& s) {
                  s.flanger_mix = 0.7f;
                  s.flanger_feedback = 0.8f;
                  s.flanger_rate = 2.0f;
              },
              6000},
             {[](FxSettings& s) {
                  s.flanger_damp = 5000.0f;
                  s.flanger_shape = LfoShape::Triangle;
                  s.flanger_feedback = -0.7f;
              },
              4000, [](FxSettings& s, float t) { s.flanger_depth = lerp(2.0f, 4.0f, t); }},
             {nullptr, 2000, nullptr, true},
         },
         13830780175497864492ull});
    out.push_back({"chorus",
                   [] { return run(std::make_shared<Chorus>(FS)); },
                   {
                       {[](FxSettings& s) { s.chorus_mix = 0.5f; }, 4000},
                       {[](FxSettings& s) {
                            s.chorus_voices = 4;
                            s.chorus_drift = 0.5f;
                            s.chorus_tone = 6000.0f;
                        },
                        4000},
                       {[](FxSettings& s) { s.chorus_shape = LfoShape::Triangle; }, 2000,
                        [](FxSettings& s, float t) { s.chorus_rate = lerp(0.6f, 3.0f, t); }},
                   },
                   11373112059119713584ull});
    out.push_back(
        {"equaliser",
         [] { return run(std::make_shared<Equalizer>(FS)); },
         {
             {[](FxSettings& s) {
                  s.eq_mix = 1.0f;
                  s.eq_low_cut = 60.0f;
                  s.eq_low_gain = 4.0f;
                  s.eq_mid_gain = -3.0f;
                  s.eq_high_gain = 2.0f;
                  s.eq_high_cut = 12000.0f;
              },
              4000},
             {nullptr, 2000, [](FxSettings& s, float t) { s.eq_mid_gain = lerp(-3.0f, 6.0f, t); }},
         },
         17869251114471792667ull});
    out.push_back(
        {"filter",
         [] { return run(std::make_shared<StereoFilter>(FS)); },
         {
             {[](FxSettings& s) {
                  s.fxfilter_mix = 1.0f;
                  s.fxfilter_res = 0.7f;
              },
              3000},
             {[](FxSettings& s) { s.fxfilter_mode = FilterMode::Highpass; }, 2000,
              [](FxSettings& s, float t) { s.fxfilter_cutoff = lerp(2000.0f, 300.0f, t); }},
             {[](FxSettings& s) { s.fxfilter_mode = FilterMode::Bandpass; }, 2000},
             {[](FxSettings& s) { s.fxfilter_mode = FilterMode::Notch; }, 2000},
         },
         12197494755044046651ull});
    out.push_back({"rotary",
                   [] { return run(std::make_shared<Rotary>(FS)); },
                   {
                       {[](FxSettings& s) { s.rotary_mix = 1.0f; }, 4000},
                       {[](FxSettings& s) { s.rotary_speed = RotarySpeed::Fast; }, 8000},
                       {[](FxSettings& s) { s.rotary_brake = 1; }, 4000},
                       {[](FxSettings& s) {
                            s.rotary_brake = 0;
                            s.rotary_speed = RotarySpeed::Stop;
                        },
                        3000},
                   },
                   7204522220543330379ull});
    return out;
}

TEST(EffectFingerprints, EveryEffectRendersTheSameSamples) {
    for (const Session& session : sessions()) {
        const Render r = render(session.make(), FxSettings{}, session.stages);
        EXPECT_EQ(r.hash, session.expected) << session.name;
        // A fingerprint of silence or of NaNs would guard nothing.
        EXPECT_GT(testing::rms(r.left), 1e-3) << session.name;
        EXPECT_GT(testing::rms(r.right), 1e-3) << session.name;
    }
}

}  // namespace
}  // namespace tessel
