/*
 * Checks the path from modulation slots to what a knob shows and edits. A knob's target index is
 * looked up as a destination, the slots aimed at that destination become routes, and the routes
 * give the ring's span and colours, while a separate array of offsets gives the live value. The
 * plain tests feed in literal values; the fixture tests write real slot parameters with route()
 * and offsets with offset(), then hand both over through inputs(). One test goes further and lays
 * out the finished knob, replays a pointer drag on its ring and compares the edits that come out.
 */
#include "modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "elements/tooltip.h"
#include "render/renderer.h"
#include "source_colours.h"
#include "widget/clipboard.h"

namespace trellis {
namespace {

using tessel::ModDestination;
using tessel::ModSource;

// Two outcomes that are easy to mix up are kept apart here: 255 gives a filled optional holding
// None, while 23, just past the mapped 22, and 254 give an empty optional.
TEST(Modulation, KnobTargetsNameTheirDestinations) {
    struct Row {
        std::uint8_t target;
        std::optional<ModDestination> destination;
    };
    const Row rows[] = {
        {0, ModDestination::FxFilterCutoff},
        {2, ModDestination::FxFilterMix},
        {22, ModDestination::FxEqHighGain},
        {255, ModDestination::None},
        {23, std::nullopt},
        {254, std::nullopt},
    };
    // The int cast makes a failure print the index as a number; a std::uint8_t would be streamed
    // as a character.
    for (const Row& r : rows) EXPECT_EQ(param_mod_target(r.target), r.destination) << int(r.target);
}

TEST(Modulation, RoutesIntoADestinationInSlotOrder) {
    auto snapshot = [](ModSource source, ModDestination destination, float amount, bool bypass) {
        SlotSnapshot s;
        s.source = source;
        s.destination = destination;
        s.amount = amount;
        s.bypass = bypass;
        return s;
    };
    const SlotSnapshot mix =
        snapshot(ModSource::ModWheel, ModDestination::FxFilterMix, 0.5f, false);
    const SlotSnapshot off = snapshot(ModSource::Lfo1, ModDestination::None, 1.0f, false);
    const SlotSnapshot mix2 = snapshot(ModSource::Lfo1, ModDestination::FxFilterMix, -0.25f, true);
    // The first field of a route is the slot's number counted from 1, not its place in the result.
    // The row {off, mix2} shows it: its single route still carries slot 2.
    const TargetRoute first{1, 0.5f, ModDestination::FxFilterMix, ModSource::ModWheel};
    const TargetRoute second{2, -0.25f, ModDestination::FxFilterMix, ModSource::Lfo1};
    struct Row {
        std::array<SlotSnapshot, 2> slots;
        ModDestination destination;
        std::vector<TargetRoute> routes;
    };
    const Row rows[] = {
        {{mix, off}, ModDestination::FxFilterMix, {first}},
        {{mix, mix2}, ModDestination::FxFilterMix, {first, second}},
        {{off, mix2}, ModDestination::FxFilterMix, {second}},  // bypassed still routes
        {{mix, off}, ModDestination::FxDelayMix, {}},
        {{off, off}, ModDestination::None, {}},  // Off is never a route
    };
    for (const Row& r : rows) EXPECT_EQ(routes_into(r.slots, r.destination), r.routes);
}

class ModulatedKnob : public ::testing::Test {
  protected:
    // A Mix of 0.25 sits off centre, so the two ends of a ring can be told apart: a swing of 0.5
    // both ways is cut off at 0 below but reaches 0.75 above.
    void SetUp() override {
        fx.filter.mix.set_value(0.25f);
        // Slot 1 routes to the rotary speed by default, slot 2 nowhere.
        route(2, ModSource::Env1, ModDestination::None, 0.0f);
    }
    // Slots are numbered from 1 here and from 0 in the matrix, so slot must be at least 1; 0 would
    // wrap round to a huge index. Each call writes source, destination, amount and bypass, so
    // nothing survives from an earlier call for the same slot, and leaving out the last argument
    // switches a bypass off again.
    void route(std::size_t slot, ModSource src, ModDestination dst, float amount,
               bool bypass = false) {
        tessel::ModSlot& s = *matrix.slots[slot - 1];
        s.src.set_index(static_cast<int>(src));
        s.dst.set_index(static_cast<int>(dst));
        s.amt.set_value(amount);
        s.byp.set_value(bypass);
    }
    // Stores a whole new array with a single entry set, indexed by the destination's enum value. A
    // second call therefore also puts the entry of the first back to 0, which the live value test
    // relies on when it moves on to another destination.
    void offset(ModDestination d, float v) {
        std::vector<float> all(tessel::MOD_OFFSET_COUNT, 0.0f);
        all[static_cast<std::size_t>(d)] = v;
        offsets.store_all(all);
    }
    // The offsets go in as a pointer because they are optional: the live value test builds the
    // same inputs with nullptr.
    ModulationInputs inputs() { return {matrix, fx, &offsets}; }

    tessel::ModMatrixParams matrix;
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    tessel::SharedValues offsets{tessel::MOD_OFFSET_COUNT};
    static constexpr std::uint8_t MIX = 2;  // Filter Mix's target index
};

// Covers how routes add up to a ring. A unipolar source widens it upwards by its amount, a bipolar
// one by its amount in both directions, bypassed routes add no width, and the ends are clamped to
// 0..1.
TEST_F(ModulatedKnob, RingSpansTheRoutesFromTheKnobsValue) {
    const Color wheel = SOURCE_COLOURS[static_cast<std::size_t>(ModSource::ModWheel)];
    const Color lfo = SOURCE_COLOURS[static_cast<std::size_t>(ModSource::Lfo1)];
    struct Slot {
        ModSource source;
        ModDestination destination;
        float amount;
        bool bypass;
    };
    constexpr ModDestination MIXD = ModDestination::FxFilterMix;
    constexpr ModDestination OFF = ModDestination::None;
    struct Row {
        const char* name;
        Slot one;
        Slot two;
        float low, high;  // normalized; the mix stands at 0.25
        std::vector<Color> colours;
        std::size_t routes;
    };
    // For the two-slot row the wheel adds 0.25 upwards and the LFO 0.125 each way: low is 0.25 -
    // 0.125 = 0.125, high is 0.25 + 0.25 + 0.125 = 0.625. For the lone LFO at 0.5, low would be
    // -0.25 and is clamped to 0. Colours and routes are counted differently: one source in two
    // slots gives a single colour but two routes, and a bypassed route keeps both its colour and
    // its place in the list.
    const Row rows[] = {
        {"a unipolar source sweeps upwards by its amount",
         {ModSource::ModWheel, MIXD, 0.5f, false},
         {ModSource::Env1, OFF, 0, false},
         0.25f,
         0.75f,
         {wheel},
         1},
        {"a bipolar source both ways, clamped to the range",
         {ModSource::Lfo1, MIXD, 0.5f, false},
         {ModSource::Env1, OFF, 0, false},
         0.0f,
         0.75f,
         {lfo},
         1},
        {"two slots add up, both colours",
         {ModSource::ModWheel, MIXD, 0.25f, false},
         {ModSource::Lfo1, MIXD, 0.125f, false},
         0.125f,
         0.625f,
         {wheel, lfo},
         2},
        {"one source twice is one colour",
         {ModSource::ModWheel, MIXD, 0.25f, false},
         {ModSource::ModWheel, MIXD, 0.25f, false},
         0.25f,
         0.75f,
         {wheel},
         2},
        {"a bypassed route is listed but adds nothing",
         {ModSource::ModWheel, MIXD, 0.5f, true},
         {ModSource::Lfo1, MIXD, 0.125f, false},
         0.125f,
         0.375f,
         {wheel, lfo},
         2},
        {"all bypassed: an empty ring at the value",
         {ModSource::ModWheel, MIXD, 0.5f, true},
         {ModSource::Env1, OFF, 0, false},
         0.25f,
         0.25f,
         {wheel},
         1},
        {"amount 0 collapses the ring",
         {ModSource::ModWheel, MIXD, 0.0f, false},
         {ModSource::Env1, OFF, 0, false},
         0.25f,
         0.25f,
         {wheel},
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both slots are rewritten for each row, so no route is left over from the row before.
        // Slot 1 targets Mix in each of them, which makes it the first route even where it is
        // bypassed.
        route(1, r.one.source, r.one.destination, r.one.amount, r.one.bypass);
        route(2, r.two.source, r.two.destination, r.two.amount, r.two.bypass);
        const auto m = knob_modulation(inputs(), MIX, fx.filter.mix);
        // An assertion that stops the test, because m is dereferenced right below.
        ASSERT_TRUE(m.has_value());
        // The smaller and larger end are picked out first, so the test does not depend on which of
        // range_a and range_b is the low one.
        EXPECT_NEAR(std::fmin(m->ring.range_a, m->ring.range_b), r.low, 1e-6f);
        EXPECT_NEAR(std::fmax(m->ring.range_a, m->ring.range_b), r.high, 1e-6f);
        EXPECT_EQ(m->ring.source_colours, r.colours);
        EXPECT_EQ(m->routes.size(), r.routes);
        // The ring drags the first route's amount.
        EXPECT_EQ(m->amount, &matrix.slots[0]->amt);
    }
}

// The offset is added to the knob's normalized value and the sum clamped: 0.25 + 0.5 = 0.75, and
// 0.25 + 2.0 ends at 1.0. The route has to be set first, since a knob without one gives an empty
// optional and the dereferences below would be invalid.
TEST_F(ModulatedKnob, LiveValueFollowsTheOffsetOfItsDestination) {
    route(1, ModSource::ModWheel, ModDestination::FxFilterMix, 1.0f);
    offset(ModDestination::FxFilterMix, 0.5f);
    EXPECT_NEAR(*modulated_knob_value(inputs(), MIX, fx.filter.mix), 0.75f, 1e-6f);
    offset(ModDestination::FxFilterMix, 2.0f);
    EXPECT_NEAR(*modulated_knob_value(inputs(), MIX, fx.filter.mix), 1.0f, 1e-6f);
    offset(ModDestination::FxDelayMix, 0.5f);  // another destination's offset
    EXPECT_NEAR(*modulated_knob_value(inputs(), MIX, fx.filter.mix), 0.25f, 1e-6f);
    // Without offsets a routed knob still has a live value, namely its own 0.25, rather than none.
    const ModulationInputs without_offsets{matrix, fx, nullptr};
    EXPECT_NEAR(*modulated_knob_value(without_offsets, MIX, fx.filter.mix), 0.25f, 1e-6f);
}

TEST_F(ModulatedKnob, KnobsNoSlotReachesShowNothing) {
    // Slot 1 on the rotary speed (no knob), slot 2 to the filter cutoff.
    route(1, ModSource::PedalLatch, ModDestination::FxRotarySpeed, 1.0f);
    // Index 0 is the cutoff, so the same slot must light up that knob and leave Mix, the None
    // index 255 and the unmapped index 40 empty.
    route(2, ModSource::ModWheel, ModDestination::FxFilterCutoff, 1.0f);
    EXPECT_FALSE(modulated_knob_value(inputs(), MIX, fx.filter.mix));
    EXPECT_FALSE(modulated_knob_value(inputs(), std::uint8_t{255}, fx.filter.mix));
    EXPECT_FALSE(modulated_knob_value(inputs(), 40, fx.filter.mix));
    EXPECT_TRUE(modulated_knob_value(inputs(), 0, fx.filter.cutoff));
    // Setting the destination to None is enough to end the route, although source and amount stay
    // set.
    route(2, ModSource::ModWheel, ModDestination::None, 1.0f);  // the slot cleared
    EXPECT_FALSE(modulated_knob_value(inputs(), 0, fx.filter.cutoff));
}

TEST_F(ModulatedKnob, RoutedKnobCarriesATooltipAndItsRingDragsTheAmount) {
    toolkit::RecordingCursorServices cursor;
    cursor.position = toolkit::GlobalPoint{10, 10};
    // The services are installed globally and point to a local object, so they have to be taken
    // out again before this test returns.
    toolkit::set_cursor_services(&cursor);
    auto knob = [&] { return Knob(fx.filter.mix, 36).label("Mix").label_font(KNOB_LABEL_FONT); };

    // SetUp leaves no slot on Mix, so the result is the bare knob. Once a route exists the
    // outermost widget is the tooltip instead, which the tags tell apart.
    toolkit::Element<ParamEdit> plain = modulated_knob(inputs(), MIX, knob());
    EXPECT_EQ(plain.widget().tag(), toolkit::Tag::of<KnobState>());

    route(1, ModSource::ModWheel, ModDestination::FxFilterMix, 0.5f);
    toolkit::Element<ParamEdit> routed = modulated_knob(inputs(), MIX, knob());
    EXPECT_EQ(routed.widget().tag(), toolkit::Tag::of<toolkit::TooltipState>());

    // Press on the ring (radius 12 around the face centre (24, 18)) and drag up 30 px.
    toolkit::Tree tree = toolkit::make_tree(routed.widget());
    toolkit::Renderer r({200, 200}, 1.0f);
    const toolkit::Node node = routed.widget().layout(tree, r, toolkit::Limits::none());
    toolkit::MemoryClipboard clipboard;
    std::vector<ParamEdit> edits;
    // Each event gets its own shell, but they share one edits vector, so the list holds the whole
    // gesture in order.
    auto send = [&](toolkit::Event e, toolkit::Point at) {
        toolkit::Shell<ParamEdit> shell(edits);
        routed.widget().on_event(tree, e, toolkit::Layout(node), toolkit::Cursor::available(at), r,
                                 clipboard, shell, {0, 0, 200, 200});
    };
    send(toolkit::mouse::CursorMoved{{24, 6}}, {24, 6});
    send(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}, {24, 6});
    send(toolkit::mouse::CursorMoved{{24, -24}}, {24, -24});
    send(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left}, {24, 6});
    tessel::ModSlot& slot = *matrix.slots[0];
    // The drag from y = 6 to y = -24 covers 30 px and is worth 0.1 of the normalized range, or
    // 1/300 per pixel. The amount 0.5 is normalized before the 0.1 is added because edits carry
    // normalized values. The release back at the press point adds no second Set.
    const float moved = slot.amt.normalize(0.5f) + 0.1f;
    EXPECT_EQ(edits,
              (std::vector<ParamEdit>{ParamEdit::begin(slot.amt), ParamEdit::set(slot.amt, moved),
                                      ParamEdit::end(slot.amt)}));
    toolkit::set_cursor_services(nullptr);
}

// The source's display name is placed between a fixed opening and the word "amount".
TEST(Modulation, RingDragText) {
    EXPECT_EQ(ring_drag_text(ModSource::ModWheel), "Drag the ring: Mod wheel amount");
    EXPECT_EQ(ring_drag_text(ModSource::PedalLatch), "Drag the ring: Pedal latch amount");
}

}  // namespace
}  // namespace trellis
