/*
 * Exercises the four parameter kinds, partly through the common Param base and partly through
 * their own typed setters. Writes are brought into range before they count, and a float's
 * normalized value is read back from the stored plain one. A float's smoother follows the stored
 * value by itself and hands out the samples for audio. The later tests cover what surrounds the
 * value: the shared write counter, moving a parameter, modulation offsets and writes from other
 * threads.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "params/param_map.h"

namespace framework::params {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The range runs from -60 dB to +12 dB as linear gain, and its skew puts -24 dB at the middle. The
// minimum stays above zero, which the logarithmic smoother needs to glide by ratios. The formatter
// prints only the number; the unit is appended on request.
FloatParam gain_like() {
    return FloatParam("Gain", 1.0f, FloatRange::skewed(0.001f, 3.9810717f, 0.1666068f))
        .with_unit(" dB")
        .with_smoother(Smoothing::logarithmic(50.0f))
        .with_value_to_string(v2s_gain_to_db(2))
        .with_string_to_value(s2v_db_to_gain());
}

EnumParam model_like() {
    static constexpr std::array<std::string_view, 2> ids{"continental", "compact"};
    static constexpr std::array<std::string_view, 2> names{"Continental", "Compact"};
    return EnumParam("Model", 0, ids, names).non_automatable();
}

TEST(Param, NonFiniteWritesGiveDefaultOrRangeEnds) {
    FloatParam f("Tuning", 440.0f, FloatRange::linear(415.0f, 466.0f));
    IntParam i("Octave", 0, IntRange::linear(-2, 2));
    EnumParam e = model_like();
    BoolParam b("Vibrato", true);
    Param* all[] = {&f, &i, &e, &b};
    for (Param* p : all) {
        p->set_plain(INF);
        EXPECT_EQ(p->plain(), p->max_plain()) << p->name();
        EXPECT_EQ(p->normalized(), 1.0f) << p->name();
        p->set_plain(-INF);
        EXPECT_EQ(p->plain(), p->min_plain()) << p->name();
        p->set_plain(NaN);
        EXPECT_EQ(p->plain(), p->default_plain()) << p->name();
        // The NaN plain write above left the value at its default. This moves it away for all but
        // the enum, whose default is index 0, so that the next check shows the normalized write
        // taking effect.
        p->set_normalized(0.0f);
        p->set_normalized(NaN);
        EXPECT_EQ(p->plain(), p->default_plain()) << p->name();
        p->set_normalized(7.0f);
        EXPECT_EQ(p->normalized(), 1.0f) << p->name();
        EXPECT_EQ(p->plain(), p->max_plain()) << p->name();
        EXPECT_EQ(p->preview_normalized(NaN), p->default_normalized()) << p->name();
    }
    f.set_value(NaN);
    EXPECT_EQ(f.value(), 440.0f);
    // No smoother was configured, so the first sample is already the stored value; NaN must not
    // reach the audio.
    EXPECT_EQ(f.smoothed.next(), 440.0f);
}

TEST(Param, KindsFlagsAndSteps) {
    FloatParam f("Mix", 0.5f, FloatRange::linear(0.0f, 1.0f));
    FloatParam stepped =
        FloatParam("Steps", 0.0f, FloatRange::linear(0.0f, 10.0f)).with_step_size(1.0f);
    IntParam i = IntParam("FX Slot 1", 1, IntRange::linear(0, 15)).non_automatable().hidden();
    EnumParam e = model_like();
    BoolParam b("On", false);
    struct Case {
        const Param* param;
        ParamKind kind;
        std::uint32_t steps;
        bool automatable;
        bool hidden;
    };
    // Zero steps means continuous. Otherwise the count is of intervals, not of values: 0 to 10 by
    // 1 has 10, and two variants have 1.
    const Case cases[] = {
        {&f, ParamKind::Float, 0, true, false}, {&stepped, ParamKind::Float, 10, true, false},
        {&i, ParamKind::Int, 15, false, true},  {&e, ParamKind::Enum, 1, false, false},
        {&b, ParamKind::Bool, 1, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.param->kind(), c.kind) << c.param->name();
        EXPECT_EQ(c.param->step_count(), c.steps) << c.param->name();
        EXPECT_EQ(c.param->is_automatable(), c.automatable) << c.param->name();
        EXPECT_EQ(c.param->is_hidden(), c.hidden) << c.param->name();
    }
}

TEST(FloatParam, SnapsStepsAndReadsBackTheNormalizedValueOfThePlainOne) {
    FloatParam stepped =
        FloatParam("Steps", 0.0f, FloatRange::linear(0.0f, 10.0f)).with_step_size(1.0f);
    // 0.43 maps to 4.3, which snaps to 4, so the normalized value reads back as 0.4 and not as
    // what was written.
    stepped.set_normalized(0.43f);
    EXPECT_EQ(stepped.value(), 4.0f);
    EXPECT_FLOAT_EQ(stepped.normalized(), 0.4f);
    EXPECT_FLOAT_EQ(stepped.preview_plain(0.47f), 5.0f);
    stepped.set_value(6.6f);
    EXPECT_EQ(stepped.value(), 7.0f);

    FloatParam gain = gain_like();
    gain.set_normalized(0.3f);
    // What the host set comes back as the normalized value of the stored plain value, which
    // a saved state reproduces exactly; it is the host's value to single precision.
    EXPECT_EQ(gain.normalized(), gain.normalize(gain.value()));
    EXPECT_NEAR(gain.normalized(), 0.3f, 1e-6f);
    // Unity gain sits at ((1 - 0.001) / (3.981 - 0.001))^0.1666 = 0.7943 of the travel.
    EXPECT_NEAR(gain.default_normalized(), 0.7943f, 5e-5f);
}

TEST(FloatParam, EveryNormalizedWriteIsWhatItsPlainValueRestores) {
    // Each range kind, stepped or not: a write, then the plain value alone (all a saved
    // state keeps) written into a fresh parameter, must read back the same bits.
    const FloatParam kinds[] = {
        FloatParam("Linear", 0.0f, FloatRange::linear(-1.0f, 1.0f)),
        FloatParam("Skewed", 0.0f, FloatRange::skewed(0.0f, 400.0f, 0.5f)),
        FloatParam("Steep", 0.0f, FloatRange::skewed(0.0f, 64.0f, 0.25f)),
        gain_like(),
        FloatParam("Symmetric", 0.0f, FloatRange::symmetrical_skewed(-18.0f, 18.0f, 0.5f, 0.0f)),
        FloatParam("Reversed", 0.0f, FloatRange::reversed(FloatRange::skewed(1.0f, 20.0f, 0.3f))),
        FloatParam("Stepped", 0.0f, FloatRange::skewed(0.0f, 10.0f, 0.4f)).with_step_size(0.25f),
    };
    for (const FloatParam& kind : kinds) {
        for (int i = 0; i <= 1000; ++i) {
            // Some points are shifted off the thousandths grid to reach less regular floats. The
            // last shifted one is i = 997, so n doesn't exceed 1.
            const float n = static_cast<float>(i) / 1000.0f + (i % 7 == 3 ? 1.3e-4f : 0.0f);
            FloatParam written = FloatParam(kind.name(), 0.0f, kind.range());
            FloatParam restored = FloatParam(kind.name(), 0.0f, kind.range());
            if (kind.step_size()) {
                written.with_step_size(*kind.step_size());
                restored.with_step_size(*kind.step_size());
            }
            written.set_normalized(n);
            restored.set_value(written.value());
            // Compared without tolerance. ASSERT ends the test at the first mismatch instead of
            // reporting up to thousands of them.
            ASSERT_EQ(restored.normalized(), written.normalized()) << kind.name() << " at " << n;
            ASSERT_EQ(restored.value(), written.value()) << kind.name() << " at " << n;
        }
    }
}

TEST(FloatParam, TextsWithAndWithoutUnit) {
    FloatParam gain = gain_like();
    EXPECT_EQ(gain.normalized_to_text(gain.default_normalized(), true), "0.00 dB");
    EXPECT_EQ(gain.normalized_to_text(0.0f, false), "-60.00");
    EXPECT_EQ(gain.normalized_to_text(0.5f, false), "-24.00");
    EXPECT_EQ(gain.normalized_to_text(1.0f, false), "12.00");
    // "-inf" is silence, which the range turns into its minimum.
    EXPECT_EQ(gain.text_to_normalized("-inf"), 0.0f);
    EXPECT_NEAR(*gain.text_to_normalized("-24 dB"), 0.5f, 1e-5f);
    EXPECT_EQ(gain.text_to_normalized("loud"), std::nullopt);

    // Without formatters: the shortest decimal, and a typed unit is accepted.
    FloatParam tuning =
        FloatParam("Tuning", 440.0f, FloatRange::linear(415.0f, 466.0f)).with_unit(" Hz");
    EXPECT_EQ(tuning.to_text(true), "440 Hz");
    EXPECT_EQ(tuning.value_to_text(432.5f, false), "432.5");
    EXPECT_EQ(tuning.text_to_value("432.5 Hz"), 432.5f);
    EXPECT_EQ(tuning.text_to_value(" 450 "), 450.0f);
    EXPECT_EQ(tuning.text_to_value("1000"), 466.0f);
    EXPECT_EQ(tuning.text_to_value("nan"), std::nullopt);
    EXPECT_EQ(tuning.text_to_value("four forty"), std::nullopt);
}

TEST(FloatParam, TypedValueSurvivesTheTripThroughItsNormalizedValue) {
    // A host keeps the normalized value of a typed text; converted back it must not fall
    // below what was typed, or "20" would show as whatever lies below 20.
    const FloatParam low_cut("Low Cut", 105.0f, FloatRange::skewed(0.0f, 400.0f, 0.5f));
    const FloatParam reversed("Reversed", 5.0f,
                              FloatRange::reversed(FloatRange::skewed(1.0f, 20.0f, 0.3f)));
    for (const FloatParam* p : {&low_cut, &reversed}) {
        for (const char* typed : {"20", "19.5", "3", "7.25", "1", "2.4"}) {
            // The typed numbers lie within 1 to 20, inside both ranges, so clamping can't alter
            // them and hide an error.
            const float value = *p->text_to_value(typed);
            const float back = p->unnormalize(*p->text_to_normalized(typed));
            EXPECT_GE(back, value) << p->name() << " " << typed;
            EXPECT_NEAR(back, value, value * 1e-6f) << p->name() << " " << typed;
        }
    }
}

TEST(Param, EveryValueWriteBumpsTheSharedCounter) {
    FloatParam f("Tuning", 440.0f, FloatRange::linear(415.0f, 466.0f));
    IntParam i("Octave", 0, IntRange::linear(-2, 2));
    EnumParam e = model_like();
    BoolParam b("Vibrato", false);
    std::atomic<std::uint32_t> writes{0};
    count_writes_in({{"f", &f, ""}, {"i", &i, ""}, {"e", &e, ""}, {"b", &b, ""}}, &writes);
    std::uint32_t expected = 0;
    for (Param* p : std::initializer_list<Param*>{&f, &i, &e, &b}) {
        p->set_normalized(0.7f);
        p->set_plain(p->min_plain());
        // A write that changes nothing counts as well: the enum and the bool default to their
        // minimum, so this reset stores what is already there.
        p->reset_to_default();
        expected += 3;
        EXPECT_EQ(writes.load(), expected) << p->name();
    }
    f.set_value(430.0f);
    i.set_value(1);
    e.set_index(1);
    b.set_value(true);
    EXPECT_EQ(writes.load(), expected + 4);
    // Host modulation is an offset on top of the value, not a write of it.
    f.set_modulation_offset(0.1f);
    EXPECT_EQ(writes.load(), expected + 4);
}

TEST(FloatParam, MovedParameterSmoothsItsOwnValue) {
    // Built by value and moved into place, as parameter trees are.
    auto holder =
        std::make_unique<FloatParam>(FloatParam("Click", 0.4f, FloatRange::linear(0.0f, 1.0f))
                                         .with_smoother(Smoothing::linear(20.0f)));
    // The smoother reads its target through a pointer to the parameter's value, so moving the
    // parameter has to point it at the new object. Otherwise it would keep the address inside the
    // moved-from temporary and miss the write of 0.8.
    FloatParam& click = *holder;
    click.set_sample_rate(1000.0f);
    click.set_value(0.8f);
    float last = 0.0f;
    // 20 ms at 1000 Hz is 20 steps, so the last call of the loop lands on the target.
    for (int i = 0; i < 20; ++i) last = click.smoothed.next();
    EXPECT_FLOAT_EQ(last, 0.8f);
    EXPECT_FLOAT_EQ(click.smoothed.current(), 0.8f);
    click.set_value(0.0f);
    click.reset_smoother();
    EXPECT_EQ(click.smoothed.next(), 0.0f);
}

TEST(IntParam, RoundsPlainValuesAndReadsTexts) {
    IntParam octave = IntParam("Octave", 0, IntRange::linear(-2, 2)).non_automatable();
    octave.set_plain(1.4);
    EXPECT_EQ(octave.value(), 1);
    octave.set_plain(-1.5);
    EXPECT_EQ(octave.value(), -2);
    // The clamp has to come before the conversion, since casting 1e300 to an integer is undefined.
    octave.set_plain(1e300);
    EXPECT_EQ(octave.value(), 2);
    octave.set_normalized(0.25f);
    EXPECT_EQ(octave.value(), -1);
    EXPECT_EQ(octave.normalized_to_text(0.75f, true), "1");
    EXPECT_EQ(octave.text_to_normalized("-2"), 0.0f);
    EXPECT_EQ(octave.text_to_normalized("5"), 1.0f);
    EXPECT_EQ(octave.text_to_normalized("up"), std::nullopt);
}

TEST(EnumParam, VariantsIdsAndTexts) {
    EnumParam model = model_like();
    EXPECT_EQ(model.variant_count(), 2u);
    EXPECT_EQ(model.normalized_to_text(0.0f, true), "Continental");
    EXPECT_EQ(model.normalized_to_text(1.0f, true), "Compact");
    EXPECT_EQ(model.text_to_normalized("compact"), 1.0f);
    EXPECT_EQ(model.text_to_normalized(" Continental "), 0.0f);
    EXPECT_EQ(model.text_to_normalized("Combo"), std::nullopt);
    EXPECT_EQ(model.index_of_id("compact"), 1);
    // Ids match by exact case, unlike the texts above, where both "compact" and " Continental "
    // find their variant.
    EXPECT_EQ(model.index_of_id("Compact"), std::nullopt);
    // Indices outside the list clamp to its ends, both when set and when looked up.
    model.set_index(9);
    EXPECT_EQ(model.index(), 1);
    EXPECT_EQ(model.variant_id(-4), "continental");
    // An empty variant list still has one valid index.
    EnumParam empty("Empty", 3, std::vector<EnumVariant>{});
    EXPECT_EQ(empty.index(), 0);
    EXPECT_EQ(empty.normalized_to_text(0.5f, false), "");
}

TEST(BoolParam, ThresholdAndTexts) {
    BoolParam on("Vibrato", false);
    on.set_normalized(0.49f);
    EXPECT_FALSE(on.value());
    on.set_normalized(0.5f);
    EXPECT_TRUE(on.value());
    EXPECT_EQ(on.to_text(true), "On");
    EXPECT_EQ(on.text_to_normalized("off"), 0.0f);
    EXPECT_EQ(on.text_to_normalized("sideways"), std::nullopt);
}

TEST(Param, ModulationOffsetLeavesTheValue) {
    FloatParam mix("Mix", 0.5f, FloatRange::linear(0.0f, 1.0f));
    // 0.5 + 0.7 = 1.2 is limited to 1.0 in the modulated reading, while the stored value keeps
    // 0.5. A NaN offset counts as none.
    mix.set_modulation_offset(0.7f);
    EXPECT_EQ(mix.normalized(), 0.5f);
    EXPECT_EQ(mix.modulated_normalized(), 1.0f);
    mix.set_modulation_offset(NaN);
    EXPECT_EQ(mix.modulated_normalized(), 0.5f);
}

TEST(FloatParam, WritersOnOtherThreadsNeverPushTheSmootherOutOfRange) {
    FloatParam gain = gain_like();
    gain.set_sample_rate(48000.0f);
    std::atomic<bool> done{false};
    std::thread host([&] {
        // NaN and values outside 0 to 1 are mixed in, so each write has to be brought into range
        // before the smoother can see it. Storing first and clamping afterwards would expose the
        // bad value in between.
        const float writes[] = {0.0f, 1.0f, NaN, 0.5f, 2.0f, -1.0f};
        for (int i = 0; i < 20000; ++i) gain.set_normalized(writes[i % 6]);
        done = true;
    });
    std::thread editor([&] {
        for (int i = 0; i < 20000; ++i) gain.set_plain(i % 3 == 0 ? INF : 0.01 * i);
    });
    const float lo = gain.range().min();
    const float hi = gain.range().max();
    float worst = lo;
    bool in_range = true;
    while (!done) {
        const float v = gain.smoothed.next();
        // Written as a negated in-range test because comparisons with NaN are false, so a NaN
        // sample fails too. The margin of 0.01 percent leaves room for rounding.
        if (!(v >= lo * 0.9999f && v <= hi * 1.0001f)) {
            // Recorded for later rather than asserted here: returning early would destroy threads
            // that are still joinable, which ends the process.
            in_range = false;
            worst = v;
        }
    }
    // Both lambdas capture by reference, so the threads must finish before gain and done go out of
    // scope.
    host.join();
    editor.join();
    EXPECT_TRUE(in_range) << worst;
}

}  // namespace
}  // namespace framework::params
