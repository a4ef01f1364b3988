/*
 * Pins down the effect chain's parameters: their host ids, ranges, texts and skews, the effect
 * order they encode, and the lists of writes computed from them. Most tests start from a fresh
 * FxParams, usually the one init_params builds from default settings, and read it directly or
 * through the map of fx_chain_param_map. Values pass through a normalized form from 0 to 1, so
 * many expectations turn a plain or typed value into that form and back into text. The write
 * helpers return lists of normalized values; one order test applies such a list and reads the
 * order back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "params/fx.h"

namespace tessel {
namespace {

namespace fp = framework::params;

FxParams init_params() {
    return FxParams(FxSettings{}, default_fx_order_word);
}

// Goes through the normalized form because that is what the text function takes. The parameter
// itself is not changed, so one object can be asked for many texts.
std::string text_of(const fp::Param& p, double plain) {
    return p.normalized_to_text(p.preview_normalized(plain), true);
}

TEST(FxParamMap, HoldsEveryEffectParameterInHostOrder) {
    FxParams params = init_params();
    const fp::ParamMap map = fx_chain_param_map(params);

    std::vector<std::pair<std::string, std::string>> expected;
    // Joins prefix and id, so "filter" with "on" gives "filter_on" in the group "Filter". The map
    // is compared index by index, so these calls have to stay in map order.
    const auto group = [&](std::string prefix, std::string name, std::vector<std::string> ids) {
        for (const auto& id : ids) expected.emplace_back(prefix + "_" + id, name);
    };
    group("filter", "Filter", {"on", "mode", "cutoff", "res", "mix"});
    group("dist", "Distortion",
          {"on", "drive", "tone", "mix", "shape", "bias", "lcut", "pres", "xover", "keep"});
    group("chorus", "Chorus",
          {"on", "rate", "sync", "depth", "delay", "mix", "voices", "spread", "shape", "phase",
           "tone", "drift"});
    group("flanger", "Flanger",
          {"on", "rate", "sync", "depth", "delay", "fb", "mix", "shape", "phase", "damp"});
    group("delay", "Delay", {"on", "type", "sync", "time", "fb", "lcut", "hcut", "mix"});
    group("reverb", "Reverb", {"on", "type", "size", "damp", "width", "mix", "pre"});
    group(
        "eq", "EQ",
        {"on", "lcut", "lfreq", "lgain", "mfreq", "mgain", "mq", "hfreq", "hgain", "hcut", "mix"});
    group("rotary", "Rotary", {"on", "speed", "brake", "dist", "spread", "bal", "mix"});
    for (int n = 1; n <= 8; ++n)
        expected.emplace_back("kind_" + std::to_string(n), "FX order " + std::to_string(n));
    for (int n = 1; n <= 8; ++n) {
        expected.emplace_back("x_" + std::to_string(n), "FX pad " + std::to_string(n));
        expected.emplace_back("y_" + std::to_string(n), "FX pad " + std::to_string(n));
    }

    // The effects give 5 + 10 + 12 + 10 + 8 + 7 + 11 + 7 = 70 entries, the order slots 8 and the
    // pads 16. Both sizes are asserted first because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(map.size(), 94u);
    ASSERT_EQ(expected.size(), 94u);
    // Collects addresses: two ids bound to one parameter would leave fewer than 94 here, even
    // though the ids differ.
    std::set<const fp::Param*> distinct;
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].id, expected[i].first) << i;
        EXPECT_EQ(map[i].group, expected[i].second) << i;
        distinct.insert(map[i].param);
    }
    EXPECT_EQ(distinct.size(), 94u);
    EXPECT_EQ(fp::find_id_collision(map), std::nullopt);

    // Kinds of a few entries, as the host sees them.
    EXPECT_EQ(fp::find_param(map, "chorus_voices")->kind(), fp::ParamKind::Int);
    EXPECT_EQ(fp::find_param(map, "rotary_brake")->kind(), fp::ParamKind::Bool);
    EXPECT_EQ(fp::find_param(map, "delay_sync")->kind(), fp::ParamKind::Enum);
    EXPECT_EQ(fp::find_param(map, "reverb_pre")->kind(), fp::ParamKind::Float);
    EXPECT_EQ(fp::find_param(map, "x_3")->kind(), fp::ParamKind::Int);
}

// One row of expected facts. The two smoothing fields are compared for float parameters only; in
// rows of other kinds they are filler.
struct ParamCase {
    const char* id;
    const char* name;
    double min;
    double max;
    double default_plain;
    const char* default_text;  // host text, unit included
    fp::Smoothing::Style style;
    float smoothing_ms;
};

TEST(FxParams, RepresentativeDefinitions) {
    using S = fp::Smoothing::Style;
    // Equal range ends need not read alike: chorus_tone at 20000 shows "Off" but delay_hcut shows
    // "20.0 kHz", and eq_lcut and dist_lcut differ in the same way at 20. The default 7 of kind_3
    // is the EQ, third in the default order. The float rows delay_time and reverb_pre must have no
    // smoothing.
    const ParamCase cases[] = {
        {"filter_cutoff", "Filter Cutoff", 20, 20000, 2000, "2.0 kHz", S::Linear, 20},
        {"filter_res", "Filter Resonance", 0, 1, 0.2f, "0.20", S::Linear, 20},
        {"filter_mode", "Filter Mode", 0, 3, 0, "Lowpass", S::None, 0},
        {"dist_drive", "Dist Drive", 1, 20, 1, "1.00", S::Linear, 20},
        {"dist_pres", "Dist Presence", 0, 12, 0, "0.00 dB", S::Linear, 20},
        {"dist_lcut", "Dist Low Cut", 20, 800, 20, "20 Hz", S::Linear, 20},
        {"chorus_rate", "Chorus Rate", 0.05f, 10, 0.6f, "0.60 Hz", S::Linear, 20},
        {"chorus_sync", "Chorus Sync", 0, 12, 0, "Hz", S::None, 0},
        {"chorus_voices", "Chorus Voices", 1, 4, 2, "2", S::None, 0},
        {"chorus_phase", "Chorus Phase", 0, 180, 90, "90.00°", S::Linear, 20},
        {"chorus_tone", "Chorus Tone", 1000, 20000, 20000, "Off", S::Linear, 20},
        {"flanger_fb", "Flanger Feedback", -0.95f, 0.95f, 0.5f, "0.50", S::Linear, 20},
        {"flanger_depth", "Flanger Depth", 0.1f, 7, 2, "2.00 ms", S::Linear, 20},
        {"delay_type", "Delay Type", 0, 3, 0, "Digital", S::None, 0},
        {"delay_time", "Delay Time", 0.02f, 2, 0.3f, "0.300 s", S::None, 0},
        {"delay_fb", "Delay Feedback", 0, 0.95f, 0.35f, "0.35", S::Linear, 20},
        {"delay_hcut", "Delay High Cut", 500, 20000, 20000, "20.0 kHz", S::Linear, 20},
        {"reverb_on", "Reverb On", 0, 1, 1, "On", S::None, 0},
        {"reverb_mix", "Reverb Mix", 0, 1, 0.1f, "0.10", S::Linear, 20},
        {"reverb_pre", "Reverb Pre-delay", 0, 0.25f, 0, "0 ms", S::None, 0},
        {"eq_lcut", "EQ Low Cut", 20, 1000, 20, "Off", S::Linear, 20},
        {"eq_lgain", "EQ Low Gain", -18, 18, 0, "0.00 dB", S::Linear, 20},
        {"eq_mq", "EQ Mid Q", 0.3f, 8, 1, "1.00", S::Linear, 20},
        {"eq_hfreq", "EQ High Freq", 1000, 16000, 6000, "6.0 kHz", S::Linear, 20},
        {"rotary_speed", "Rotary Speed", 0, 2, 1, "Slow", S::None, 0},
        {"rotary_dist", "Rotary Distance", 0.4f, 2, 0.6f, "0.60 m", S::Linear, 200},
        {"rotary_spread", "Rotary Spread", 0, 180, 120, "120.00°", S::Linear, 200},
        {"kind_3", "FX Slot 3", 0, 15, 7, "7", S::None, 0},
        {"y_5", "FX Pad Y", 0, 15, 1, "1", S::None, 0},
    };
    FxParams params = init_params();
    const fp::ParamMap map = fx_chain_param_map(params);
    for (const auto& c : cases) {
        const fp::Param* p = fp::find_param(map, c.id);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(p->name(), c.name) << c.id;
        EXPECT_NEAR(p->min_plain(), c.min, 1e-6) << c.id;
        EXPECT_NEAR(p->max_plain(), c.max, 1e-6) << c.id;
        EXPECT_NEAR(p->default_plain(), c.default_plain, 1e-6) << c.id;
        EXPECT_EQ(p->to_text(true), c.default_text) << c.id;
        // The cast gives null for the Int, Enum and Bool rows, which skips the smoothing and step
        // checks.
        if (const auto* f = dynamic_cast<const fp::FloatParam*>(p)) {
            EXPECT_EQ(f->smoothed.smoothing().style, c.style) << c.id;
            EXPECT_EQ(f->smoothed.smoothing().ms, c.smoothing_ms) << c.id;
            EXPECT_FALSE(f->step_size().has_value()) << c.id;
        }
    }
}

// Recomputes the skew from range and exponent. For the cutoff, 1980 / 19980 is about 0.099 and its
// fourth root about 0.561, so 2 kHz sits just past the middle of the control: an exponent below 1
// gives the low end more travel. The EQ gain has no skew, (9 + 18) / 36 = 0.75.
TEST(FxParams, SkewsAndFlags) {
    FxParams p = init_params();
    // normalized = ((v − min)/(max − min))^k
    EXPECT_NEAR(p.filter.cutoff.normalize(2000.0f), std::pow((2000.0 - 20.0) / 19980.0, 0.25),
                1e-6);
    EXPECT_NEAR(p.delay.time.normalize(0.3f), std::pow(0.28 / 1.98, 0.5), 1e-6);
    EXPECT_NEAR(p.chorus.rate.normalize(0.6f), std::pow(0.55 / 9.95, 0.35355338), 1e-6);
    EXPECT_NEAR(p.eq.lgain.normalize(9.0f), 0.75, 1e-6);
    // Samples one order slot and one parameter of each pad axis. They are in the host's list, but
    // must stay hidden and out of automation.
    for (const fp::IntParam* slot : {&p.kind[0], &p.pad[7].x, &p.pad[0].y}) {
        EXPECT_TRUE(slot->is_hidden());
        EXPECT_FALSE(slot->is_automatable());
    }
    EXPECT_TRUE(p.filter.cutoff.is_automatable());
    // Ties an index to its variant, so a variant inserted earlier in the enum shows up here.
    EXPECT_EQ(p.delay.sync.variant_id(7), "1_8d");
    EXPECT_EQ(p.delay.type.variant_name(1), "Ping-Pong");
    EXPECT_EQ(p.rotor_phases.size(), 2u);
    EXPECT_EQ(p.rotor_phases.get(0), 0.0f);
}

// Some filters are off at one end of their range: the EQ low cut at the bottom, the EQ high cut
// and the chorus tone at the top. Text and parser have to tell that end from the values right
// beside it.
TEST(FxParams, OffEndsTextsAndParsers) {
    FxParams p = init_params();
    EXPECT_EQ(text_of(p.eq.hcut, 20000.0), "Off");
    EXPECT_EQ(text_of(p.eq.hcut, 19000.0), "19.0 kHz");
    EXPECT_EQ(text_of(p.eq.lcut, 20.0), "Off");
    EXPECT_EQ(text_of(p.eq.lcut, 21.0), "21 Hz");
    EXPECT_EQ(text_of(p.chorus.tone, 20000.0), "Off");
    // 999.6 rounds to 1000, so it already reads in kHz; choosing the unit from the unrounded value
    // would print "1000 Hz".
    EXPECT_EQ(text_of(p.filter.cutoff, 999.6), "1.0 kHz");
    EXPECT_EQ(text_of(p.filter.cutoff, 440.0), "440 Hz");
    EXPECT_EQ(text_of(p.filter.res, 1.0), "1.00");
    EXPECT_EQ(text_of(p.filter.mix, 0.0), "0.00");

    // Case and surrounding blanks, a tab included, do not matter. The word gives the end at which
    // that filter is off, 20 for the low cut and 20000 for the high cut.
    for (const char* off : {"off", "OFF", "  oFf ", "Off\t"}) {
        EXPECT_EQ(p.eq.lcut.text_to_value(off), 20.0f) << off;
        EXPECT_EQ(p.eq.hcut.text_to_value(off), 20000.0f) << off;
    }
    // The end's own number is what the values just inside it show, so it stays on; only
    // numbers beyond the end clamp to Off.
    const std::tuple<const fp::FloatParam*, const char*, const char*> typed[] = {
        {&p.eq.lcut, "20 Hz", "20 Hz"},
        {&p.eq.lcut, "20", "20 Hz"},
        {&p.eq.lcut, "0.02 kHz", "20 Hz"},
        {&p.eq.lcut, "19 Hz", "Off"},
        {&p.eq.hcut, "20.0 kHz", "20.0 kHz"},
        {&p.eq.hcut, "20000", "20.0 kHz"},
        {&p.eq.hcut, "21 kHz", "Off"},
        {&p.chorus.tone, "20.0 kHz", "20.0 kHz"},
        {&p.chorus.tone, "19.96 kHz", "20.0 kHz"},
        {&p.chorus.tone, "off", "Off"},
    };
    // Takes each text to a normalized value and back. For "20.0 kHz" on the high cut the value has
    // to land just short of the end, since 20000 itself prints "Off". "19.96 kHz" lies below the
    // end anyway and only rounds up in the text.
    for (const auto& [param, text, shown] : typed) {
        const auto n = param->text_to_normalized(text);
        ASSERT_TRUE(n.has_value()) << param->name() << " '" << text << "'";
        EXPECT_EQ(param->normalized_to_text(*n, true), shown) << param->name() << " '" << text;
    }
    // "off" counts only as the whole entry; with a unit or another letter after it the text is
    // refused.
    EXPECT_EQ(p.eq.hcut.text_to_value("off Hz"), std::nullopt);
    EXPECT_EQ(p.eq.hcut.text_to_value("offf"), std::nullopt);
    EXPECT_NEAR(*p.eq.hcut.text_to_value("2 kHz"), 2000.0f, 1e-3f);
    EXPECT_NEAR(*p.filter.cutoff.text_to_value("A4"), 440.0f, 1e-2f);
}

// The parameter holds seconds but is shown in whole milliseconds: 0.0104 is 10.4 ms and reads "10
// ms".
TEST(FxParams, PreDelayReadsAndWritesMilliseconds) {
    FxParams p = init_params();
    EXPECT_EQ(text_of(p.reverb.pre, 0.025), "25 ms");
    EXPECT_EQ(text_of(p.reverb.pre, 0.0104), "10 ms");
    // A bare number counts as milliseconds, so 25 gives 0.025. Even a repeated unit is accepted.
    for (const char* text : {"25", "25ms", "25 ms", " 25 ms", "25msms"}) {
        const auto v = p.reverb.pre.text_to_value(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_NEAR(*v, 0.025f, 1e-7f) << text;
    }
    // Refused with nullopt and not read as 0, because 0 is a valid pre-delay. "25 s" must not pass
    // as 25 ms either.
    for (const char* text : {"", "ms", "abc", "25 s"})
        EXPECT_EQ(p.reverb.pre.text_to_value(text), std::nullopt) << text;
}

TEST(FxParams, OnDefaultsFollowTheMixes) {
    const FxParams init = init_params();
    // Kind 5 is the Reverb, whose default mix is 0.1, so a fresh chain has just that effect on.
    for (std::size_t k = 0; k < fx_kind_count; ++k) {
        EXPECT_EQ(init.on_param(static_cast<FxKind>(k)).default_value(), k == 5) << k;
    }
    // The on switches are derived from the mixes: 0.001 turns the Rotary on, while 0, -1 and NaN
    // leave their effects off.
    FxSettings s{};
    s.fxfilter_mix = 0.3f;
    s.reverb_mix = 0.0f;
    s.delay_mix = -1.0f;
    s.eq_mix = std::numeric_limits<float>::quiet_NaN();
    s.rotary_mix = 1e-3f;
    s.rotary_brake = 1;
    s.delay_type = DelayType::Bbd;
    const FxParams p(s, default_fx_order_word);
    EXPECT_TRUE(p.filter.on.value());
    EXPECT_FALSE(p.reverb.on.value());
    EXPECT_FALSE(p.delay.on.value());
    EXPECT_FALSE(p.eq.on.value());
    EXPECT_TRUE(p.rotary.on.value());
    EXPECT_TRUE(p.rotary.brake.value());
    EXPECT_EQ(p.delay.type.index(), 3);
    EXPECT_FLOAT_EQ(p.eq.mix.value(), p.eq.mix.default_value());  // NaN default falls back
}

// A slot holds a kind's index plus one, so 1 is Filter and 8 is Rotary. The first mention of each
// valid number is kept, and kinds not mentioned are appended in kind order. With 6, 0, 6, 2 the
// Reverb leads, 0 and the second 6 are dropped, Distortion follows, and Filter, Chorus, Flanger,
// Delay, EQ and Rotary fill up.
TEST(FxOrder, NormalizationTable) {
    using K = FxKind;
    const struct {
        std::vector<std::int32_t> slots;
        std::array<FxKind, 8> order;
    } cases[] = {
        {{1, 2, 7, 3, 4, 5, 8, 6},
         {K::Filter, K::Distortion, K::EQ, K::Chorus, K::Flanger, K::Delay, K::Rotary, K::Reverb}},
        {{3, 3, 3, 3, 3, 3, 3, 3},
         {K::Chorus, K::Filter, K::Distortion, K::Flanger, K::Delay, K::Reverb, K::EQ, K::Rotary}},
        {{8, 7, 6, 5, 4, 3, 2, 1},
         {K::Rotary, K::EQ, K::Reverb, K::Delay, K::Flanger, K::Chorus, K::Distortion, K::Filter}},
        {{0, 0, 0, 0, 0, 0, 0, 0},
         {K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::EQ, K::Rotary}},
        {{9, 10, 15, -1, 12, 13, 14, 11},
         {K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::EQ, K::Rotary}},
        {{6, 0, 6, 2},
         {K::Reverb, K::Distortion, K::Filter, K::Chorus, K::Flanger, K::Delay, K::EQ, K::Rotary}},
        {{},
         {K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::EQ, K::Rotary}},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_fx_order(c.slots), c.order);
    // Any slot values give a permutation.
    std::uint32_t seed = 99;
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<std::int32_t> slots(8);
        for (auto& v : slots) {
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, less 8 that is -8 to 23, so valid numbers mix with
            // ones below and above the range. The fixed seed repeats the same slots on each run.
            v = static_cast<std::int32_t>(seed >> 27) - 8;
        }
        const auto order = normalize_fx_order(slots);
        std::set<FxKind> seen(order.begin(), order.end());
        ASSERT_EQ(seen.size(), 8u);
    }
}

TEST(FxServices, ChainOrderAndOrderWrites) {
    FxParams p = init_params();
    EXPECT_EQ(fx_chain_order(p), default_fx_order_word);

    const std::array<FxKind, 8> order{FxKind::Filter, FxKind::Distortion, FxKind::EQ,
                                      FxKind::Chorus, FxKind::Flanger,    FxKind::Delay,
                                      FxKind::Rotary, FxKind::Reverb};
    const auto writes = fx_order_param_writes(p, order);
    // A slot parameter runs from 0 to 15, so number n is written as n / 15: the EQ, number 7,
    // becomes about 0.467.
    const float expected[] = {1, 2, 7, 3, 4, 5, 8, 6};
    ASSERT_EQ(writes.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(writes[i].kind, fp::ParamKind::Int);
        EXPECT_EQ(writes[i].param, &p.kind[i]);
        EXPECT_FLOAT_EQ(writes[i].normalized, expected[i] / 15.0f);
    }

    // Fewer entries write 0, which names nothing; the order fills up in kind order.
    const std::array<FxKind, 2> partial{FxKind::Rotary, FxKind::Delay};
    const auto short_writes = fx_order_param_writes(p, partial);
    ASSERT_EQ(short_writes.size(), 8u);
    // Applying the writes checks the way back too: 8 / 15 has to come out as exactly 8.
    for (const ParamWrite& w : short_writes) w.param->set_normalized(w.normalized);
    EXPECT_EQ(p.kind[0].value(), 8);
    EXPECT_EQ(p.kind[1].value(), 5);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(p.kind[i].value(), 0);
    const std::array<FxKind, 8> expected_order{FxKind::Rotary,     FxKind::Delay,  FxKind::Filter,
                                               FxKind::Distortion, FxKind::Chorus, FxKind::Flanger,
                                               FxKind::Reverb,     FxKind::EQ};
    EXPECT_EQ(fx_chain_order(p), fx_order_word(expected_order));
}

TEST(FxServices, UnsavedWritesRestoreTheDefaults) {
    FxParams p = init_params();
    // Moves two parameters off their defaults, so that writes which merely echoed the current
    // values would fail below.
    p.delay.sync.set_index(5);
    p.reverb.pre.set_value(0.1f);
    const auto writes = fx_unsaved_param_writes(p);
    ASSERT_EQ(writes.size(), 12u);
    const float slots[] = {1, 2, 7, 3, 4, 5, 8, 6};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(writes[i].kind, fp::ParamKind::Int);
        EXPECT_EQ(writes[i].param, &p.kind[i]);
        EXPECT_FLOAT_EQ(writes[i].normalized, slots[i] / 15.0f);
    }
    EXPECT_EQ(writes[8].param, &p.chorus.sync);
    EXPECT_EQ(writes[9].param, &p.flanger.sync);
    EXPECT_EQ(writes[10].param, &p.delay.sync);
    // Normalized 0 selects sync variant 0, the one whose text is "Hz".
    for (std::size_t i = 8; i < 11; ++i) {
        EXPECT_EQ(writes[i].kind, fp::ParamKind::Enum);
        EXPECT_EQ(writes[i].normalized, 0.0f);
    }
    EXPECT_EQ(writes[11].kind, fp::ParamKind::Float);
    EXPECT_EQ(writes[11].param, &p.reverb.pre);
    EXPECT_EQ(writes[11].normalized, 0.0f);
}

TEST(FxServices, FloatWriteClampsIntoTheRange) {
    FxParams p = init_params();
    // 5 lies below the cutoff's minimum of 20 and gives 0; 1e6 lies above its maximum and gives 1.
    // A value inside the range must match the parameter's own skewed normalize.
    const struct {
        fp::FloatParam* param;
        float value;
        float normalized;
    } cases[] = {
        {&p.filter.cutoff, 5.0f, 0.0f},
        {&p.filter.cutoff, 1e6f, 1.0f},
        {&p.eq.mgain, 0.0f, 0.5f},
        {&p.delay.time, 2.0f, 1.0f},
        {&p.delay.time, 0.02f, 0.0f},
        {&p.filter.cutoff, 2000.0f, p.filter.cutoff.normalize(2000.0f)},
    };
    for (const auto& c : cases) {
        const ParamWrite w = fx_float_param_write(*c.param, c.value);
        EXPECT_EQ(w.kind, fp::ParamKind::Float);
        EXPECT_EQ(w.param, c.param);
        EXPECT_FLOAT_EQ(w.normalized, c.normalized) << c.param->name() << " " << c.value;
    }
}

TEST(FxServices, KnobListsAndModTargets) {
    FxParams p = init_params();
    const std::size_t counts[] = {3, 8, 8, 7, 5, 5, 10, 4};
    std::set<std::uint8_t> targets;
    for (std::size_t k = 0; k < fx_kind_count; ++k) {
        const auto knobs = fx_knobs(p, static_cast<FxKind>(k));
        EXPECT_EQ(knobs.size(), counts[k]);
        EXPECT_EQ(fx_knob_count(static_cast<FxKind>(k)), counts[k]);
        for (const FxKnob& knob : knobs) {
            ASSERT_NE(knob.param, nullptr);
            if (knob.mod_target != no_mod_target) {
                // insert reports false for a target already in the set, so two knobs sharing one
                // fail even when they belong to different effects.
                EXPECT_TRUE(targets.insert(knob.mod_target).second);
            }
        }
    }
    // 23 distinct unsigned targets with a maximum of 22 can only be 0 to 22 without a gap.
    EXPECT_EQ(targets.size(), 23u);
    EXPECT_EQ(*targets.rbegin(), 22);
    const auto flanger = fx_knobs(p, FxKind::Flanger);
    EXPECT_EQ(flanger[0].label, "Time");
    EXPECT_EQ(flanger[0].param, &p.flanger.delay);
    EXPECT_EQ(flanger[1].mod_target, 11);
    const auto eq = fx_knobs(p, FxKind::EQ);
    EXPECT_EQ(eq[3].label, "Low gain");
    EXPECT_EQ(eq[3].mod_target, 19);
    EXPECT_EQ(fx_knobs(p, FxKind::Reverb)[3].param, &p.reverb.pre);
}

TEST(FxServices, PadAxesAreTwoDistinctKnobs) {
    FxParams p = init_params();
    // The axes index the kind's knob list. A value past the end takes the last knob, and a y that
    // lands on x's knob moves to another. The Filter has 3 knobs, so 15, 15 ends as 2, 0, while 0,
    // 0 becomes 0, 1.
    const struct {
        FxKind kind;
        std::int32_t x;
        std::int32_t y;
        std::size_t ex;
        std::size_t ey;
    } cases[] = {
        {FxKind::Filter, 0, 1, 0, 1},   {FxKind::Filter, 0, 0, 0, 1},  {FxKind::Rotary, 0, 0, 0, 1},
        {FxKind::Filter, 15, 15, 2, 0}, {FxKind::EQ, 9, 3, 9, 3},      {FxKind::EQ, 15, 9, 9, 0},
        {FxKind::Delay, 4, 2, 4, 2},    {FxKind::Flanger, 6, 6, 6, 0},
    };
    for (const auto& c : cases) {
        // Pads are found by kind, not by the effect's place in the chain.
        auto& pad = p.pad[static_cast<std::size_t>(c.kind)];
        pad.x.set_value(c.x);
        pad.y.set_value(c.y);
        EXPECT_EQ(fx_pad_axes(p, c.kind), std::make_pair(c.ex, c.ey))
            << fx_kind_name(c.kind) << c.x << c.y;
    }
}

}  // namespace
}  // namespace tessel
