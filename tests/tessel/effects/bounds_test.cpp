// Every one of the six effects, with every control at the bottom or the top of
// its range: silence stays exactly silent and noise never turns into NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/eq.h"
#include "effects/filter.h"
#include "effects/flanger.h"
#include "effects/rotary.h"
#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

// Builds one settings object in which each range control sits at its lower end (top false) or its
// upper end (top true), while choice walks the enumerated ones by remainder. Choice 7, for
// example, gives filter mode 3, distortion shape 1, four chorus voices, LFO shape 1, rotary speed
// 1 and brake 0.
FxSettings at_bounds(bool top, std::uint8_t choice) {
    FxSettings s;
    const auto pick = [top](float lo, float hi) { return top ? hi : lo; };
    s.fxfilter_mode = static_cast<FilterMode>(choice % 4);
    s.fxfilter_cutoff = pick(20.0f, 20000.0f);
    s.fxfilter_res = pick(0.0f, 1.0f);
    // The mixes stay at 1 for both ends: at 0 the dry signal would stand in for the processed one
    // and the bottom settings would check little.
    s.fxfilter_mix = 1.0f;
    s.dist_drive = pick(1.0f, 20.0f);
    s.dist_tone = pick(0.0f, 1.0f);
    s.dist_mix = 1.0f;
    s.dist_shape = static_cast<DistShape>(choice % 3);
    s.dist_bias = pick(-1.0f, 1.0f);
    s.dist_low_cut = pick(20.0f, 800.0f);
    s.dist_presence = pick(0.0f, 12.0f);
    s.dist_xover = pick(60.0f, 500.0f);
    s.dist_keep = pick(0.0f, 1.0f);
    s.chorus_rate = pick(0.05f, 10.0f);
    s.chorus_depth = pick(0.0f, 15.0f);
    s.chorus_delay = pick(1.0f, 25.0f);
    s.chorus_mix = 1.0f;
    s.chorus_voices = static_cast<std::uint8_t>(1 + choice % 4);
    s.chorus_spread = pick(0.0f, 1.0f);
    s.chorus_shape = static_cast<LfoShape>(choice % 2);
    s.chorus_phase = pick(0.0f, 180.0f);
    s.chorus_tone = pick(1000.0f, 20000.0f);
    s.chorus_drift = pick(0.0f, 1.0f);
    s.flanger_rate = pick(0.05f, 10.0f);
    s.flanger_depth = pick(0.1f, 7.0f);
    s.flanger_delay = pick(1.0f, 15.0f);
    s.flanger_feedback = pick(-0.95f, 0.95f);
    s.flanger_mix = 1.0f;
    s.flanger_shape = static_cast<LfoShape>(choice % 2);
    s.flanger_phase = pick(0.0f, 180.0f);
    s.flanger_damp = pick(500.0f, 20000.0f);
    s.eq_low_cut = pick(20.0f, 1000.0f);
    s.eq_low_freq = pick(30.0f, 500.0f);
    s.eq_low_gain = pick(-18.0f, 18.0f);
    s.eq_mid_freq = pick(100.0f, 10000.0f);
    s.eq_mid_gain = pick(-18.0f, 18.0f);
    s.eq_mid_q = pick(0.3f, 8.0f);
    s.eq_high_freq = pick(1000.0f, 16000.0f);
    s.eq_high_gain = pick(-18.0f, 18.0f);
    s.eq_high_cut = pick(1000.0f, 20000.0f);
    s.eq_mix = 1.0f;
    s.rotary_speed = static_cast<RotarySpeed>(choice % 3);
    // Division and remainder run left to right, so the brake is 0 for choices 0 to 2 and 6 to 8
    // and 1 for the others. The first six choices thus pair each speed with both brake values.
    s.rotary_brake = static_cast<std::uint8_t>(choice / 3 % 2);
    s.rotary_distance = pick(0.4f, 2.0f);
    s.rotary_spread = pick(0.0f, 180.0f);
    s.rotary_balance = pick(-1.0f, 1.0f);
    s.rotary_mix = 1.0f;
    return s;
}

struct AllSix {
    StereoFilter filter{FS};
    StereoDistortion distortion{FS};
    Chorus chorus{FS};
    Flanger flanger{FS};
    Equalizer eq{FS};
    Rotary rotary{FS};

    // The effects get the same input side by side, not in a chain, so a failure names the effect
    // it came from. The check must return void for ASSERT macros to compile in it, and a failed
    // ASSERT leaves only that one call.
    template <typename F>
    void each(StereoFrame in, const FxSettings& s, F&& check) {
        check("filter", filter.process(in, s));
        check("distortion", distortion.process(in, s));
        check("chorus", chorus.process(in, s));
        check("flanger", flanger.process(in, s));
        check("eq", eq.process(in, s));
        check("rotary", rotary.process(in, s));
    }
};

TEST(EffectBounds, SilenceInSilenceOut) {
    for (bool top : {false, true}) {
        // Twelve is the smallest count that 4, 3 and 2 all divide, so each filter mode meets each
        // distortion shape.
        for (std::uint8_t choice = 0; choice < 12; ++choice) {
            const FxSettings s = at_bounds(top, choice);
            // Fresh effects for each setting keep the delay lines and filter state of one
            // combination out of the next.
            AllSix fx;
            for (int n = 0; n < 4800; ++n) {
                fx.each({}, s, [&](const char* name, StereoFrame y) {
                    ASSERT_EQ(y.left, 0.0f)
                        << name << " top " << top << " choice " << int(choice) << " at " << n;
                    ASSERT_EQ(y.right, 0.0f) << name;
                });
            }
        }
    }
}

TEST(EffectBounds, NoiseNeverTurnsIntoNaN) {
    for (bool top : {false, true}) {
        for (std::uint8_t choice = 0; choice < 12; ++choice) {
            const FxSettings s = at_bounds(top, choice);
            AllSix fx;
            // Seeds run from 1 to 12, and the bottom and top settings of one choice hear the same
            // noise.
            testing::Noise noise(choice + 1u);
            for (int n = 0; n < 24000; ++n) {
                // Braced initialisers are evaluated left to right, so left takes the first draw
                // and right the second.
                const StereoFrame in{noise.next(), noise.next()};
                fx.each(in, s, [&](const char* name, StereoFrame y) {
                    // isfinite turns down infinities as well as NaN.
                    ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right))
                        << name << " top " << top << " choice " << int(choice) << " at " << n;
                });
            }
        }
    }
}

}  // namespace
}  // namespace tessel
