/*
 * Checks the lookup tables and pure helpers that describe a modulation slot: ids and names of
 * sources and destinations, the span of offsets a route can produce, and the text shown for an
 * amount. Table order matters, because indices are used directly as lookup keys.
 */
#include "params/mod_types.h"

#include <gtest/gtest.h>

#include <set>

namespace tessel {

TEST(ModTypes, NamesAndIdsOfTheValueSets) {
    EXPECT_EQ(MOD_SOURCE_IDS[12], "ped_l");
    EXPECT_EQ(fmt(ModSource::PedalLatch), "Pedal latch");
    EXPECT_EQ(mod_via_name(0), "\u2014");
    EXPECT_EQ(mod_via_id(7), "mw");
    // Via indices sit one above source indices, since 0 stands for no via: source 12 is via 13.
    EXPECT_EQ(mod_via_source(13), ModSource::PedalLatch);
    EXPECT_EQ(MOD_DESTINATIONS[0].variant_name, "None");
    EXPECT_EQ(fmt(ModDestination::None), "Off");
    EXPECT_EQ(MOD_DESTINATIONS[25].id, "fx_eq_high_gain");
    EXPECT_EQ(MOD_DESTINATIONS[14].param_id, "fx_flanger_fb");
    // A repeated id would collapse in the set and leave its size below the destination count.
    std::set<std::string_view> ids;
    for (const auto& d : MOD_DESTINATIONS) ids.insert(d.id);
    EXPECT_EQ(ids.size(), MOD_DESTINATION_COUNT);
}

TEST(ModTypes, SlotRange) {
    struct Case {
        ModRoute route;
        float lo, hi;
    };
    // The wheel spans 0 to 1 and the LFO -1 to 1. The first flag swaps those spans, so the wheel
    // at 0.5 gives -0.5 to 0.5; the second flag silences the slot. A negative amount still returns
    // the lower bound first, and a None destination does not empty the range.
    const Case cases[] = {
        {{-0.5f, ModDestination::FxFilterMix, std::nullopt, ModSource::ModWheel, false, false}, -0.5f, 0.0f},
        {{1.0f, ModDestination::FxFilterMix, ModSource::Pedal, ModSource::Lfo1, false, false}, -1.0f, 1.0f},
        {{0.5f, ModDestination::None, std::nullopt, ModSource::ModWheel, true, false}, -0.5f, 0.5f},
        {{0.5f, ModDestination::FxFilterMix, std::nullopt, ModSource::Lfo1, true, false}, 0.0f, 0.5f},
        {{1.0f, ModDestination::FxFilterMix, std::nullopt, ModSource::ModWheel, false, true}, 0.0f, 0.0f},
        {{0.0f, ModDestination::FxFilterMix, std::nullopt, ModSource::Lfo1, false, false}, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const auto [lo, hi] = mod_slot_range(c.route);
        EXPECT_FLOAT_EQ(lo, c.lo);
        EXPECT_FLOAT_EQ(hi, c.hi);
        EXPECT_LE(lo, hi);
    }
}

TEST(ModTypes, AmountText) {
    struct Case {
        ModAmountKind kind;
        float x;
        const char* text;
    };
    // A switch point is the source level where the offset reaches 0.5, that is 0.5 / amount: 0.75
    // gives 67%, and below 0.5 it is out of reach. Full amount is 12 semitones or 4 octaves, so
    // 0.05 is 0.6 st, shown as 60 ct.
    const Case cases[] = {
        {ModAmountKind::Plain, 0.25f, "+0.25"},
        {ModAmountKind::Plain, 0.0f, "+0.00"},
        {ModAmountKind::Plain, -1.0f, "-1.00"},
        {ModAmountKind::Plain, 0.5f, "+0.50"},
        {ModAmountKind::SwitchPoint, 1.0f, "at 50%"},
        {ModAmountKind::SwitchPoint, 0.5f, "at 100%"},
        {ModAmountKind::SwitchPoint, 0.75f, "at 67%"},
        {ModAmountKind::SwitchPoint, 0.4f, "never"},
        {ModAmountKind::SwitchPoint, 0.0f, "never"},
        {ModAmountKind::SwitchPoint, -1.0f, "never"},
        {ModAmountKind::Semitones, 0.5f, "+6.0 st"},
        {ModAmountKind::Semitones, 0.05f, "+60 ct"},
        {ModAmountKind::Octaves, -0.5f, "-2.0 oct"},
    };
    for (const auto& c : cases) EXPECT_EQ(mod_amount_text(c.kind, c.x), c.text) << c.x;
}

}  // namespace tessel
