/*
 * Checks the settings record and the lookups around it: which effects its mixes switch on, the
 * texts of the enum variants, and the packed order word. The expected results are spelled out, so
 * a new default or variant text has to be entered here too.
 */
#include "params/fx_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessel {
namespace {

TEST(FxSettings, InitRecordLeavesOnlyTheReverbOn) {
    const FxSettings init{};
    for (std::size_t k = 0; k < fx_kind_count; ++k) {
        const auto kind = static_cast<FxKind>(k);
        EXPECT_EQ(fx_on_from_settings(init, kind), kind == FxKind::Reverb) << fx_kind_name(kind);
    }
    EXPECT_EQ(init.rotary_speed, RotarySpeed::Slow);
    EXPECT_EQ(init.chorus_voices, 2);
    EXPECT_FLOAT_EQ(init.delay_time, 0.3f);
}

TEST(FxSettings, MixAtOrBelowZeroOrNanIsOff) {
    FxSettings s{};
    // Only a mix strictly above zero counts as on. NaN fails that comparison and so reads as off,
    // while 1e-6 is already enough.
    for (float mix : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        s.delay_mix = mix;
        EXPECT_FALSE(fx_on_from_settings(s, FxKind::Delay)) << mix;
    }
    s.delay_mix = 1e-6f;
    EXPECT_TRUE(fx_on_from_settings(s, FxKind::Delay));
}

TEST(FxEnums, VariantTextsAndLookups) {
    EXPECT_EQ(variant_id(DelayType::PingPong), "pingpong");
    EXPECT_EQ(variant_name(DelayType::PingPong), "Ping-Pong");
    EXPECT_EQ(variant_ident(DelayType::PingPong), "PingPong");
    EXPECT_EQ(variant_name(DelayType::Bbd), "BBD");
    EXPECT_EQ(variant_ident(DelayType::Bbd), "Bbd");
    EXPECT_EQ(variant_id(FilterMode::Notch), "notch");
    EXPECT_EQ(variant_name(LfoShape::Triangle), "Triangle");
    EXPECT_EQ(variant_id(LfoShape::Triangle), "tri");
    EXPECT_EQ(variant_name(SyncDivision::Off), "Hz");
    EXPECT_EQ(variant_id(SyncDivision::EighthDotted), "1_8d");
    EXPECT_EQ(variant_name(SyncDivision::SixteenthTriplet), "1/16T");
    EXPECT_EQ(variant_name(static_cast<ReverbType>(9)), "Room");  // out of range reads as 0
    // Idents are matched exactly: "Bbd" is found, but "BBD", the display name, gives nullopt.
    EXPECT_EQ(enum_from_ident<DelayType>("Bbd"), DelayType::Bbd);
    EXPECT_EQ(enum_from_ident<DelayType>("BBD"), std::nullopt);
    EXPECT_EQ(enum_from_id<SyncDivision>("1_32"), SyncDivision::ThirtySecond);
    EXPECT_EQ(enum_from_ident<SyncDivision>(""), std::nullopt);
    EXPECT_EQ(fx_kind_name(FxKind::EQ), "EQ");
}

TEST(FxOrderWord, DefaultWordIsTheDefaultChain) {
    const std::array<FxKind, 8> order{FxKind::Filter, FxKind::Distortion, FxKind::EQ,
                                      FxKind::Chorus, FxKind::Flanger,    FxKind::Delay,
                                      FxKind::Rotary, FxKind::Reverb};
    // Packs the order into the word, and the loop below unpacks it slot by slot, so both
    // directions have to agree on where slot 0 lies.
    EXPECT_EQ(fx_order_word(order), default_fx_order_word);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(fx_order_slot(default_fx_order_word, i), order[i]);
}

}  // namespace
}  // namespace tessel
