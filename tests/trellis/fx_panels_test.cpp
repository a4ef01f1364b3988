/*
 * Checks the effect panels against a real parameter tree: which controls they list, what their
 * pads and displays show, how controls are laid out and drawn, and which edits they publish. Tests
 * change parameters, routes or inputs first and then build a panel through a fresh context, so the
 * order of those steps matters. Display tests compare configs directly, while interaction tests
 * run an element in a toolkit runtime, push mouse events and read the edits its program receives.
 * Face tests compare pixels from separately opened windows. The layout tests at the end walk node
 * bounds instead.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "elements/elements.h"
#include "kept_face.h"
#include "panels/effect_panels.h"
#include "panels/fx_rack_view.h"
#include "runtime/runtime.h"
#include "runtime/user_interface.h"
#include "shell/cursor_services.h"

namespace trellis {
namespace {

using framework::params::Param;
using tessel::FxKind;
using tessel::ModDestination;
using tessel::ModSource;

// A real effect parameter tree with both modulation slots off, read through
// the panel context the rack hands every panel.
class Panels : public ::testing::Test {
  protected:
    // Destination index 0 means off. Clearing all slots makes a knob show its own value until a
    // test calls route(); the pad test, for one, expects no shown position for an unrouted axis.
    void SetUp() override {
        for (auto& slot : matrix.slots) slot->dst.set_index(0);
    }
    // Sets up a route and also the result it would have while sound runs: no engine is involved
    // here, so the live offset is written by hand beside the slot. Only slot 0 is used, so a
    // second call replaces the first route instead of adding to it.
    void route(ModDestination d, float amount, float offset) {
        tessel::ModSlot& s = *matrix.slots[0];
        s.src.set_index(static_cast<int>(ModSource::ModWheel));
        s.dst.set_index(static_cast<int>(d));
        s.amt.set_value(amount);
        // The whole bank is stored at once with zeros elsewhere, which also wipes the offset left
        // by an earlier route() in the same test.
        std::vector<float> all(tessel::MOD_OFFSET_COUNT, 0.0f);
        // Offsets are indexed by the destination's own number, not by the smaller target number
        // that knobs carry.
        all[static_cast<std::size_t>(d)] = offset;
        offsets.store_all(all);
    }
    // Built anew on each call, so a test can change inputs.bpm or inputs.rotor_phases and the next
    // ctx() carries the new value.
    PanelContext ctx() { return {fx, ACCENT, inputs}; }

    // Members are initialised in the order they are declared. The modulation inputs are made from
    // the matrix, the effect parameters and the address of the offsets, and the panel inputs from
    // those in turn, so this order has to stay.
    tessel::ModMatrixParams matrix;
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    tessel::SharedValues offsets{tessel::MOD_OFFSET_COUNT};
    ModulationInputs modulation{matrix, fx, &offsets};
    FxPanelInputs inputs{modulation, std::nullopt, 120.0f};
};

constexpr ControlKind PLAIN = ControlKind::PlainKnob;
constexpr ControlKind MOD = ControlKind::ModulatedKnob;
constexpr ControlKind SWITCH = ControlKind::Switch;
constexpr ControlKind RATE = ControlKind::RateSync;
constexpr ControlKind SHAPE = ControlKind::ShapeSwitch;
constexpr ControlKind TYPE = ControlKind::TypeColumn;
constexpr std::uint8_t NONE = tessel::no_mod_target;

// One row of the expected control list. The defaults describe an unmodulated, one-sided knob
// without a set width, so such rows can stop after the parameter; switches and type columns spell
// out their width in pixels.
struct Expected {
    ControlKind kind;
    std::string text;  // a knob's label, or the segments / entries joined by '|'
    Param* param;
    // The number used to look up a live route for this control. It is the ModDestination index
    // minus 3, so the filter cutoff, destination 3, has target 0.
    std::uint8_t target = NONE;
    bool bipolar = false;
    float width = 0.0f;
};

// Flattens a control to one comparable string. Options are joined in order, so a missing, extra or
// swapped entry changes the text: four voices give "1|2|3|4". Shape switches fall through to their
// label, which the table expects to be empty.
std::string control_text(const PanelControl& c) {
    if (c.kind == SWITCH || c.kind == TYPE) {
        std::string out;
        for (const std::string& s : c.options) out += (out.empty() ? "" : "|") + s;
        return out;
    }
    return c.label;
}

TEST_F(Panels, EachEffectShowsItsControlsInOrder) {
    auto& f = fx;
    // The order of rows is part of what is tested, as controls are compared position by position.
    const struct {
        FxKind kind;
        std::vector<Expected> controls;
    } panels[] = {
        {FxKind::Filter,
         {{SWITCH, "LP|HP|BP|Notch", &f.filter.mode, NONE, false, 180},
          {MOD, "Cutoff", &f.filter.cutoff, 0},
          {MOD, "Resonance", &f.filter.res, 1}}},
        {FxKind::Distortion,
         {{MOD, "Drive", &f.dist.drive, 3},
          {MOD, "Tone", &f.dist.tone, 4},
          {SWITCH, "Soft|Hard|Fold", &f.dist.shape, NONE, false, 150},
          {PLAIN, "Bias", &f.dist.bias},
          {PLAIN, "Low cut", &f.dist.lcut},
          {PLAIN, "Presence", &f.dist.pres},
          {PLAIN, "Crossover", &f.dist.xover},
          {PLAIN, "Low keep", &f.dist.keep}}},
        {FxKind::Chorus,
         {{RATE, "Rate", &f.chorus.rate, 6},
          {MOD, "Depth", &f.chorus.depth, 7},
          {PLAIN, "Time", &f.chorus.delay},
          {SWITCH, "1|2|3|4", &f.chorus.voices, NONE, false, 96},
          {PLAIN, "Spread", &f.chorus.spread},
          {SHAPE, "", &f.chorus.shape, NONE, false, 84},
          {PLAIN, "Phase", &f.chorus.phase},
          {PLAIN, "Tone", &f.chorus.tone},
          {PLAIN, "Drift", &f.chorus.drift}}},
        {FxKind::Flanger,
         {{RATE, "Rate", &f.flanger.rate, 9},
          {MOD, "Depth", &f.flanger.depth, 10},
          {PLAIN, "Time", &f.flanger.delay},
          {MOD, "Feedback", &f.flanger.fb, 11, true},
          {SHAPE, "", &f.flanger.shape, NONE, false, 84},
          {PLAIN, "Phase", &f.flanger.phase},
          {PLAIN, "Damp", &f.flanger.damp}}},
        {FxKind::Delay,
         {{TYPE, "Digital|Ping-Pong|Tape|BBD", &f.delay.type, NONE, false, 104},
          {RATE, "Time", &f.delay.time, 13},
          {MOD, "Feedback", &f.delay.fb, 14},
          {PLAIN, "Low Cut", &f.delay.lcut},
          {PLAIN, "High Cut", &f.delay.hcut}}},
        {FxKind::Reverb,
         {{TYPE, "Room|Hall|Plate", &f.reverb.type, NONE, false, 104},
          {MOD, "Size", &f.reverb.size, 16},
          {MOD, "Damping", &f.reverb.damp, 17},
          {PLAIN, "Width", &f.reverb.width},
          {PLAIN, "Pre-delay", &f.reverb.pre}}},
        {FxKind::EQ,
         {{PLAIN, "Low cut", &f.eq.lcut},
          {PLAIN, "Low", &f.eq.lfreq},
          {MOD, "Low gain", &f.eq.lgain, 19},
          {MOD, "Mid", &f.eq.mfreq, 20},
          {MOD, "Mid gain", &f.eq.mgain, 21},
          {PLAIN, "Q", &f.eq.mq},
          {PLAIN, "High", &f.eq.hfreq},
          {MOD, "High gain", &f.eq.hgain, 22},
          {PLAIN, "High cut", &f.eq.hcut}}},
        {FxKind::Rotary,
         {{SWITCH, "Stop|Slow|Fast", &f.rotary.speed, NONE, false, 150},
          {SWITCH, "Run|Brake", &f.rotary.brake, NONE, false, 110},
          {PLAIN, "Distance", &f.rotary.dist},
          {PLAIN, "Spread", &f.rotary.spread},
          {PLAIN, "Balance", &f.rotary.bal, NONE, true}}},
    };
    for (const auto& panel : panels) {
        const std::vector<PanelControl> got = panel_content(ctx(), panel.kind).controls;
        // Has to stop the test on a mismatch, because the loop below indexes the expected rows by
        // the actual count.
        ASSERT_EQ(got.size(), panel.controls.size()) << static_cast<int>(panel.kind);
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Expected& e = panel.controls[i];
            SCOPED_TRACE(std::to_string(static_cast<int>(panel.kind)) + " #" +
                         std::to_string(i + 1) + " " + e.text);
            EXPECT_EQ(got[i].kind, e.kind);
            EXPECT_EQ(control_text(got[i]), e.text);
            // Compares addresses, so a knob bound to a different parameter that happens to hold
            // the same value still fails.
            EXPECT_EQ(&control_param(got[i]), e.param);
            EXPECT_EQ(got[i].target, e.target);
            EXPECT_EQ(got[i].bipolar, e.bipolar);
            EXPECT_EQ(got[i].width, e.width);
        }
    }
    // The rate-and-sync pairs carry their sync parameter.
    EXPECT_EQ(panel_content(ctx(), FxKind::Chorus).controls[0].sync, &f.chorus.sync);
    EXPECT_EQ(panel_content(ctx(), FxKind::Flanger).controls[0].sync, &f.flanger.sync);
    EXPECT_EQ(panel_content(ctx(), FxKind::Delay).controls[1].sync, &f.delay.sync);
}

// Turns knob indices into labels so that a failing pick-list comparison can be read without
// knowing the knob order. The indices must lie inside the knob list; there is no range check.
std::vector<std::string> option_labels(const std::vector<tessel::FxKnob>& knobs,
                                       const std::vector<std::size_t>& options) {
    std::vector<std::string> out;
    for (std::size_t i : options) out.emplace_back(knobs[i].label);
    return out;
}

TEST_F(Panels, PadAxesAndTheirPickListOptions) {
    using Labels = std::vector<std::string>;
    // The pad parameters are raw knob numbers and may exceed the effect's knob count or name the
    // same knob twice. The expected labels state how both cases are resolved. For the filter,
    // knobs 0, 1 and 2 are Cutoff, Resonance and Mix, so 2 and 2 become Mix across and, stepping
    // past the end to 0, Cutoff up.
    const struct {
        FxKind kind;
        int x, y;  // the pad parameters
        const char* x_label;
        const char* y_label;
        Labels x_options, y_options;
    } rows[] = {
        {FxKind::Filter, 0, 1, "Cutoff", "Resonance", {"Cutoff", "Mix"}, {"Resonance", "Mix"}},
        // Both at 2: Mix across, and up the next knob round the list.
        {FxKind::Filter, 2, 2, "Mix", "Cutoff", {"Resonance", "Mix"}, {"Cutoff", "Resonance"}},
        // 15 counts as the last of the rotary's four knobs.
        {FxKind::Rotary,
         15,
         0,
         "Mix",
         "Spread",
         {"Distance", "Balance", "Mix"},
         {"Spread", "Distance", "Balance"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.x_label) + " / " + r.y_label);
        auto& pad = fx.pad[static_cast<std::size_t>(r.kind)];
        pad.x.set_value(r.x);
        pad.y.set_value(r.y);
        const auto knobs = tessel::fx_knobs(fx, r.kind);
        // Yields the resolved indices, which can differ from the stored ones: the rotary's stored
        // 15 comes back as 3. The option lists below must be built from these.
        const auto [x, y] = tessel::fx_pad_axes(fx, r.kind);
        EXPECT_EQ(knobs[x].label, r.x_label);
        EXPECT_EQ(knobs[y].label, r.y_label);
        // An axis offers all knobs but the one the other axis holds, so the X list is built from y
        // and the Y list from x. With Y on Resonance, X offers Cutoff and Mix.
        EXPECT_EQ(option_labels(knobs, pad_axis_options(knobs.size(), y)), r.x_options);
        EXPECT_EQ(option_labels(knobs, pad_axis_options(knobs.size(), x)), r.y_options);
    }
}

TEST_F(Panels, PadDrivesTheChosenKnobsAndItsWheelTheMix) {
    // These are the axes of an untouched parameter tree. They need not be the first two knobs: the
    // flanger pairs its time with feedback, and the rotary has spread across and distance up.
    const struct {
        FxKind kind;
        FloatParam* x;
        FloatParam* y;
        FloatParam* mix;
    } rows[] = {
        {FxKind::Filter, &fx.filter.cutoff, &fx.filter.res, &fx.filter.mix},
        {FxKind::Distortion, &fx.dist.drive, &fx.dist.tone, &fx.dist.mix},
        {FxKind::Chorus, &fx.chorus.rate, &fx.chorus.depth, &fx.chorus.mix},
        {FxKind::Flanger, &fx.flanger.delay, &fx.flanger.fb, &fx.flanger.mix},
        {FxKind::Delay, &fx.delay.time, &fx.delay.fb, &fx.delay.mix},
        {FxKind::Reverb, &fx.reverb.size, &fx.reverb.damp, &fx.reverb.mix},
        {FxKind::EQ, &fx.eq.mfreq, &fx.eq.mgain, &fx.eq.mix},
        {FxKind::Rotary, &fx.rotary.spread, &fx.rotary.dist, &fx.rotary.mix},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.kind));
        const XyPad pad = fx_pad(ctx(), r.kind);
        EXPECT_EQ(&pad.x_param(), r.x);
        EXPECT_EQ(&pad.y_param(), r.y);
        EXPECT_EQ(pad.wheel(), r.mix);
        // Empty means that the puck sits at the parameter's own value. This holds because no route
        // has been set yet, so the loop must run before the route() call below.
        EXPECT_FALSE(pad.shown_x().has_value());
    }
    // A running route moves the puck off the knob's own value.
    route(ModDestination::FxFilterCutoff, 1.0f, 0.25f);
    const XyPad pad = fx_pad(ctx(), FxKind::Filter);
    // Both sides are optionals, and two empty ones would also compare equal; the next line rules
    // that out.
    EXPECT_EQ(pad.shown_x(), modulated_knob_value(modulation, 0, fx.filter.cutoff));
    EXPECT_TRUE(pad.shown_x().has_value());
    // The offset belongs to the cutoff alone, so the Y axis stays on its own value.
    EXPECT_FALSE(pad.shown_y().has_value());
    EXPECT_EQ(pad.x_label(), "Cutoff");
    EXPECT_EQ(pad.y_label(), "Resonance");
}

TEST_F(Panels, AxisValueTextCarriesTheUnitAndFollowsARunningRoute) {
    const auto knobs = tessel::fx_knobs(fx, FxKind::Filter);
    const tessel::FxKnob& cutoff = knobs[0];
    const tessel::FxKnob& mix = knobs[2];
    // Set before the text is taken, so that the 0.25 offset applied later still has room to raise
    // the value.
    fx.filter.cutoff.set_value(1000.0f);
    const std::string own = pad_axis_value_text(ctx(), cutoff);
    // The final true asks for the unit in the text. Searching for "Hz" matches "kHz" as well, so
    // the check does not depend on how the number is scaled.
    EXPECT_EQ(own, fx.filter.cutoff.normalized_to_text(fx.filter.cutoff.normalized(), true));
    EXPECT_NE(own.find("Hz"), std::string::npos) << own;

    route(ModDestination::FxFilterCutoff, 1.0f, 0.25f);
    // A normalized position, not hertz. It is read after route(), since without a running route
    // there would be no value to dereference.
    const float live = *modulated_knob_value(modulation, 0, fx.filter.cutoff);
    EXPECT_GT(live, fx.filter.cutoff.normalized());
    EXPECT_EQ(pad_axis_value_text(ctx(), cutoff), fx.filter.cutoff.normalized_to_text(live, true));
    // A route elsewhere leaves the mix's own value.
    EXPECT_EQ(pad_axis_value_text(ctx(), mix),
              fx.filter.mix.normalized_to_text(fx.filter.mix.normalized(), true));
}

TEST_F(Panels, SyncedDisplaysRunAtTheHostTempo) {
    // Index 5 is a quarter note: 60 / 120 = 0.5 s, or 2 Hz, and at 90 bpm 0.667 s, or 1.5 Hz.
    // Index 1 is four whole notes, 16 beats of 0.5 s = 8 s. The delay stops at its 2 s limit,
    // while the chorus takes the full 1/8 = 0.125 Hz.
    const struct {
        const char* name;
        int division;  // sync index
        float bpm;
        float delay_time;   // seconds; 0: the free time of 0.3 s
        float chorus_rate;  // Hz; 0: the free rate of 0.5 Hz
    } rows[] = {
        {"1/4 at 120", 5, 120.0f, 0.5f, 2.0f},
        {"1/4 at 90", 5, 90.0f, 60.0f / 90.0f, 1.5f},
        {"4/1 is clamped to the longest time", 1, 120.0f, 2.0f, 0.125f},
        {"off", 0, 120.0f, 0.0f, 0.0f},
    };
    fx.delay.time.set_value(0.3f);
    fx.chorus.rate.set_value(0.5f);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fx.delay.sync.set_index(r.division);
        fx.chorus.sync.set_index(r.division);
        // Must come before the context is built, as the tempo reaches the display through it.
        inputs.bpm = r.bpm;
        const DelayTapsConfig config = delay_display_config(ctx());
        // The zero in the last row is a marker rather than a time; it selects the free values set
        // above the loop.
        const bool synced = r.delay_time != 0.0f;
        EXPECT_NEAR(config.time, synced ? r.delay_time : 0.3f, 1e-5f);
        // A synced time is not the display's to drag.
        EXPECT_EQ(config.time_param, synced ? nullptr : &fx.delay.time);
        // Feedback loses its handle together with the time, while the low cut, checked next, keeps
        // its own whether or not the delay is synced.
        EXPECT_EQ(config.feedback_param, synced ? nullptr : &fx.delay.fb);
        EXPECT_EQ(config.low_cut_param, &fx.delay.lcut);
        EXPECT_NEAR(chorus_shown_rate(ctx()), synced ? r.chorus_rate : 0.5f, 1e-5f);
    }
}

TEST_F(Panels, FreeDisplaysFollowTheirRoutes) {
    // A chosen division would decide the time and hide the route, so sync is switched off first.
    fx.delay.sync.set_index(0);
    fx.delay.time.set_value(0.3f);
    route(ModDestination::FxDelayTime, 1.0f, 0.25f);
    const float live =
        plain_from_normalized(fx.delay.time, *modulated_knob_value(modulation, 13, fx.delay.time));
    EXPECT_GT(live, 0.3f);
    EXPECT_FLOAT_EQ(delay_display_config(ctx()).time, live);
    // A route moves the shown time but does not take the handle away; a division does. Dragging
    // still edits the knob's own value.
    EXPECT_EQ(delay_display_config(ctx()).time_param, &fx.delay.time);

    fx.flanger.sync.set_index(0);
    // Replaces the delay route in slot 0. Target 9 below is the flanger rate's number, as 13 was
    // the delay time's.
    route(ModDestination::FxFlangerRate, 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(flanger_shown_rate(ctx()),
                    plain_from_normalized(fx.flanger.rate,
                                          *modulated_knob_value(modulation, 9, fx.flanger.rate)));
    EXPECT_GT(flanger_shown_rate(ctx()), fx.flanger.rate.value());
}

TEST_F(Panels, FilterAndRotaryDisplaysGetWhatPlays) {
    fx.filter.mode.set_index(3);  // notch
    fx.filter.cutoff.set_value(1000.0f);
    route(ModDestination::FxFilterCutoff, 1.0f, 0.25f);
    const FilterGraphConfig filter = filter_display_config(ctx());
    EXPECT_EQ(filter.mode, 3);
    EXPECT_EQ(filter.cutoff_param, &fx.filter.cutoff);
    // The display wants plain units, so the modulated position, which is normalized, is converted
    // through the parameter's own range before comparing.
    EXPECT_FLOAT_EQ(filter.cutoff,
                    plain_from_normalized(fx.filter.cutoff,
                                          *modulated_knob_value(modulation, 0, fx.filter.cutoff)));
    EXPECT_GT(filter.cutoff, 1000.0f);
    // The resonance has no route, so it must come through unchanged although the cutoff beside it
    // is moved.
    EXPECT_FLOAT_EQ(filter.resonance, fx.filter.res.value());

    // Without phases from the host side the config stays empty rather than reporting zero, which
    // would be a real rotor position.
    EXPECT_FALSE(rotary_display_config(ctx()).rotor_phases.has_value());
    inputs.rotor_phases = std::array<float, 2>{0.25f, 0.5f};
    EXPECT_EQ(rotary_display_config(ctx()).rotor_phases, inputs.rotor_phases);
    EXPECT_EQ(rotary_display_config(ctx()).distance, fx.rotary.dist.value());
}

// Each display gets the value that plays for a routed control: its set value
// moved by the route's live offset.
TEST_F(Panels, AnimatedDisplaysFollowTheirRoutes) {
    const struct {
        const char* name;
        ModDestination destination;
        FloatParam* param;
        // A callable instead of a stored value, because the config has to be built again after
        // each change of route.
        std::function<float()> shown;
    } rows[] = {
        {"distortion drive", ModDestination::FxDistDrive, &fx.dist.drive,
         [&] { return distortion_display_config(ctx()).drive; }},
        {"chorus depth", ModDestination::FxChorusDepth, &fx.chorus.depth,
         [&] { return chorus_display_config(ctx()).depth; }},
        {"flanger feedback", ModDestination::FxFlangerFeedback, &fx.flanger.fb,
         [&] { return flanger_display_config(ctx()).feedback; }},
        {"flanger mix", ModDestination::FxFlangerMix, &fx.flanger.mix,
         [&] { return flanger_display_config(ctx()).mix; }},
        {"reverb size", ModDestination::FxReverbSize, &fx.reverb.size,
         [&] { return reverb_display_config(ctx()).size; }},
        {"reverb damping", ModDestination::FxReverbDamp, &fx.reverb.damp,
         [&] { return reverb_display_config(ctx()).damping; }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A quarter of the range leaves room for the 0.5 offset applied below: 0.25 + 0.5 stays
        // under 1, so the shown value is not pinned at the end of the range.
        r.param->set_normalized(0.25f);
        route(r.destination, 0.0f, 0.0f);  // a route of amount 0 moves nothing
        EXPECT_FLOAT_EQ(r.shown(), r.param->value());
        route(r.destination, 1.0f, 0.5f);
        // Knob targets start at 0 with the filter cutoff, which is destination 3. The lookup below
        // is dereferenced unchecked, so the number must match the route just set.
        const auto target = static_cast<std::uint8_t>(static_cast<int>(r.destination) - 3);
        const float live =
            plain_from_normalized(*r.param, *modulated_knob_value(modulation, target, *r.param));
        // Proves that the route really moved the value. If it had not, the comparison after it
        // would also pass for a display that ignores modulation.
        EXPECT_NE(live, r.param->value());
        EXPECT_FLOAT_EQ(r.shown(), live);
    }
}

TEST_F(Panels, DisplaysReadShapesTypesAndTurns) {
    fx.chorus.phase.set_value(90.0f);
    fx.chorus.shape.set_index(1);
    fx.chorus.voices.set_value(3);
    const ChorusVoicesConfig chorus = chorus_display_config(ctx());
    // The knob holds degrees and the display takes turns: 90 / 360 = 0.25, and for the flanger
    // below 180 / 360 = 0.5.
    EXPECT_FLOAT_EQ(chorus.phase, 0.25f);
    EXPECT_TRUE(chorus.triangle);
    EXPECT_EQ(chorus.voices, 3);
    EXPECT_EQ(chorus.right_colour, Color::rgb8(34, 201, 220));

    fx.flanger.phase.set_value(180.0f);
    fx.flanger.shape.set_index(0);
    EXPECT_FLOAT_EQ(flanger_display_config(ctx()).phase, 0.5f);
    EXPECT_FALSE(flanger_display_config(ctx()).triangle);

    // Casts the display enums back to integers, so their enumerators must stay in the same order
    // as the parameters' entries.
    for (int type : {0, 1, 2}) {
        fx.reverb.type.set_index(type);
        EXPECT_EQ(static_cast<int>(reverb_display_config(ctx()).type), type);
        fx.dist.shape.set_index(type);
        EXPECT_EQ(static_cast<int>(distortion_display_config(ctx()).shape), type);
    }
    EXPECT_EQ(reverb_display_config(ctx()).pre_delay_param, &fx.reverb.pre);
    // Indices the displays do not know read as the first.
    EXPECT_EQ(display_index(3, 2), 0);
    // The second argument is the last known index, inclusive. An index outside 0 to that limit
    // falls back to 0 instead of being clamped: 3 with a limit of 2 gives 0, while 3 with a limit
    // of 3 stays 3.
    EXPECT_EQ(display_index(-1, 3), 0);
    EXPECT_EQ(display_index(3, 3), 3);
}

TEST(PanelControls, WavePreviewGlyphs) {
    // One cycle spans x from 0 to 1 and repeats both ways: 1.25 reads like 0.25 and -0.25 like
    // 0.75. The point at 0.125 tells the triangle from the sine, as the triangle gives 0.5 there
    // and a sine about 0.71.
    const struct {
        int shape;
        float x, y;
    } rows[] = {
        {1, 0.0f, 0.0f},   {1, 0.125f, 0.5f}, {1, 0.25f, 1.0f},   {1, 0.5f, 0.0f},
        {1, 0.75f, -1.0f}, {1, 1.25f, 1.0f},  {1, -0.25f, -1.0f}, {0, 0.25f, 1.0f},
        {0, 0.75f, -1.0f}, {7, 0.25f, 1.0f},
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(wave_preview(r.shape, r.x), r.y, 1e-5f) << r.shape << " at " << r.x;
    }
}

// The controls row of a Filter panel 600 px wide: a 180 px switch and two
// knobs 48 wide leave 324 px, shared 1 + 2 + 2 + 1.
TEST_F(Panels, ControlsRowSharesTheFreeWidthInHalfGapsAtTheEnds) {
    std::vector<toolkit::Element<ParamEdit>> controls;
    for (const PanelControl& c : filter_panel(ctx()).controls) {
        controls.push_back(control_element(ctx(), c));
    }
    toolkit::Renderer r({600, 200}, 1.0f);
    toolkit::UserInterface<ParamEdit> ui(controls_row(std::move(controls)), {600, 200}, {}, r);
    const toolkit::Node& row = ui.layout();
    // Three controls with a spacer before, between and after them make seven children, so controls
    // sit at the odd indices. The fixed-size arrays below rely on that count.
    ASSERT_EQ(row.children.size(), 7u);
    // 324 px in six shares gives 54 each: the end spacers take one share and the inner ones two,
    // 108. The switch therefore starts at 54 and ends at 234, the first knob starts at 342, and
    // the last spacer ends at 600.
    const float lefts[] = {0, 54, 234, 342, 390, 498, 546};
    const float widths[] = {54, 180, 108, 48, 108, 48, 54};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(row.children[i].bounds.x, lefts[i], 0.5f) << i;
        EXPECT_NEAR(row.children[i].bounds.width, widths[i], 0.5f) << i;
    }
    // The switch sits 6 px below the row's top.
    EXPECT_NEAR(row.children[1].children[0].bounds.y, 6.0f, 0.01f);
}

// Runs one element and records what it publishes.
class EditRecorder final : public toolkit::Program<ParamEdit> {
  public:
    std::function<toolkit::Element<ParamEdit>()> build;
    std::vector<ParamEdit> edits;
    // Stores the edit without applying it to the parameter. The element keeps showing the value
    // the test set, and later input starts from that same value.
    toolkit::Task<ParamEdit> update(ParamEdit e) override {
        edits.push_back(e);
        return {};
    }
    // Calls build again for each view, so the element reflects the parameters at that moment. The
    // 10 px padding is the origin of the 10.0f in the tests' click positions.
    toolkit::Element<ParamEdit> view() override {
        return toolkit::Container<ParamEdit>(build()).padding(10.0f);
    }
};

// The pixels of an element in a window opened anew, as the page shows it.
std::vector<unsigned char> opened_pixels(
    const std::function<toolkit::Element<ParamEdit>()>& build) {
    EditRecorder app;
    app.build = build;
    toolkit::Runtime<ParamEdit> rt(app, {260, 80}, 1.0f);
    rt.set_background(PANEL_BOTTOM);
    rt.draw();
    cairo_surface_t* surface = rt.renderer().surface();
    // Cairo requires pending drawing to be flushed before the pixel memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copies the bytes out, because the surface belongs to a runtime that ends with this function.
    // The length is stride times height, since a row can be longer than its visible pixels.
    return {data, data + cairo_image_surface_get_stride(surface) * rt.renderer().height_px()};
}

// Switches, pick lists and displays keep their faces at rest; a window
// opened after the value changed shows the new value, not the face kept for
// the old one.
TEST_F(Panels, KeptFacesFollowTheirValues) {
    const struct {
        const char* name;
        std::function<toolkit::Element<ParamEdit>()> build;
        // Called with 0 and 1, which each row maps to two values that must look different, such as
        // cutoffs of 400 and 3000 Hz or one and two voices.
        std::function<void(int)> set;
    } rows[] = {
        {"voices",
         [&] {
             return control_element(ctx(),
                                    switch_control(&fx.chorus.voices, {"1", "2", "3", "4"}, 96.0f));
         },
         [&](int v) { fx.chorus.voices.set_value(v + 1); }},
        {"shape", [&] { return lfo_shape_switch(fx.chorus.shape); },
         [&](int v) { fx.chorus.shape.set_index(v); }},
        {"model", [&] { return type_column(ctx(), fx.reverb.type); },
         [&](int v) { fx.reverb.type.set_index(v); }},
        {"filter graph", [&] { return panel_content(ctx(), FxKind::Filter).display; },
         [&](int v) { fx.filter.cutoff.set_value(v ? 3000.0f : 400.0f); }},
        {"distortion display", [&] { return panel_content(ctx(), FxKind::Distortion).display; },
         [&](int v) { fx.dist.bias.set_value(v ? 0.5f : 0.0f); }},
        {"delay taps", [&] { return panel_content(ctx(), FxKind::Delay).display; },
         [&](int v) { fx.delay.hcut.set_value(v ? 2000.0f : 12000.0f); }},
        {"eq curve", [&] { return panel_content(ctx(), FxKind::EQ).display; },
         [&](int v) { fx.eq.mgain.set_value(v ? 9.0f : -6.0f); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.set(0);
        // Without this the reference picture could itself come from a face kept earlier, and the
        // test would compare the cache with itself.
        forget_kept_faces();
        const auto first = opened_pixels(row.build);
        row.set(1);
        // Clears again so that the second reference is drawn from scratch too and cannot reuse the
        // face of the first value.
        forget_kept_faces();
        const auto second = opened_pixels(row.build);
        // If both values looked alike, the comparisons below would pass whichever face was shown,
        // so the row stops here.
        ASSERT_FALSE(first == second);
        // Both faces kept now: each window shows its own value's.
        row.set(0);
        EXPECT_TRUE(opened_pixels(row.build) == first);
        row.set(1);
        EXPECT_TRUE(opened_pixels(row.build) == second);
    }
}

// The button events carry no position, so the cursor has to be moved first. All three events are
// queued and handled by one process() call, and the resulting edits are recorded by the time this
// returns.
void click(toolkit::Runtime<ParamEdit>& rt, float x, float y) {
    rt.push_event(toolkit::mouse::CursorMoved{{x, y}});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.process();
}

TEST_F(Panels, PickingAnEntryPublishesOneSetOnce) {
    const auto knobs = tessel::fx_knobs(fx, FxKind::Filter);
    const struct {
        const char* name;
        std::function<toolkit::Element<ParamEdit>()> build;
        float list_x;        // inside the pick list, from the padded content's left
        std::size_t option;  // the option's place in the open menu
        Param* param;
        // Normalized by the parameter's own last index, not by the menu's length. Tape is entry 2
        // of 0 to 3, so 2/3, and Plate is 2 of 0 to 2, so 1. Mix is second in its menu but is knob
        // 2 on a 0 to 15 parameter, so 2/15.
        float value;
    } rows[] = {
        {"Tape", [&] { return type_column(ctx(), fx.delay.type); }, 40, 2, &fx.delay.type,
         2.0f / 3.0f},
        {"Plate", [&] { return type_column(ctx(), fx.reverb.type); }, 40, 2, &fx.reverb.type, 1.0f},
        // The X list leaves out the Y axis's Resonance: Cutoff, Mix.
        {"Mix on X", [&] { return labelled_pick_list(ctx(), knobs, fx.pad[0].x, 0, 1, "X"); }, 60,
         1, &fx.pad[0].x, 2.0f / 15.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EditRecorder app;
        app.build = row.build;
        toolkit::Runtime<ParamEdit> rt(app, {400, 700}, 1.0f);
        // 11 * 1.3 + 8 = 22.3 px, the height of the closed list and of a menu entry alike.
        const float option_height = 11.0f * 1.3f + 8.0f;
        click(rt, 10.0f + row.list_x, 10.0f + option_height / 2.0f);  // opens the menu
        EXPECT_TRUE(app.edits.empty());
        // The menu starts 1 px below the list, and the half entry aims at the option's middle.
        // Option 2 lies at 10 + 22.3 + 1 + 22.3 * 2.5 = 89.05, option 1 at 66.75.
        click(
            rt, 10.0f + row.list_x,
            10.0f + option_height + 1.0f + option_height * (static_cast<float>(row.option) + 0.5f));
        // A pick is one complete edit of kind SetOnce, with no Begin and End around it as a drag
        // has.
        ASSERT_EQ(app.edits.size(), 1u);
        EXPECT_EQ(app.edits[0].kind, ParamEdit::Kind::SetOnce);
        EXPECT_EQ(app.edits[0].param, row.param);
        EXPECT_NEAR(app.edits[0].value, row.value, 1e-6f);
    }
}

// While a division is chosen the rate knob steps through the divisions and
// the lit "Sync" button turns it off; when free, the knob turns the rate and
// the button picks "1/4".
TEST_F(Panels, RateSyncRowTurnsTheDivisionWhileSynced) {
    // Installed through a free function and by pointer, not per runtime, so this object has to
    // outlive the runtimes created in the loop.
    toolkit::RecordingCursorServices cursor;
    cursor.position = toolkit::GlobalPoint{500, 400};
    toolkit::set_cursor_services(&cursor);
    const struct {
        int division;
        Param* turned;
        // Sync has 12 as its last index, so the quarter note, index 5, is 5/12 when normalized; 0
        // is Off.
        float sync_click;  // the button's SetOnce value
    } rows[] = {{5, &fx.delay.sync, 0.0f}, {0, &fx.delay.time, 5.0f / 12.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.division);
        fx.delay.sync.set_index(row.division);
        EditRecorder app;
        app.build = [&] { return rate_sync_row(ctx(), fx.delay.time, fx.delay.sync, "Time", 13); };
        toolkit::Runtime<ParamEdit> rt(app, {300, 200}, 1.0f);
        // Drag the knob's face (36 across at the row's left) up.
        rt.push_event(toolkit::mouse::CursorMoved{{10.0f + 24.0f, 10.0f + 18.0f}});
        rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
        // Ends at y = -32, above the window, after 60 px of travel. The release out there must
        // still reach the knob and close the gesture.
        rt.push_event(toolkit::mouse::CursorMoved{{10.0f + 24.0f, 10.0f - 42.0f}});
        rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
        rt.process();
        ASSERT_FALSE(app.edits.empty());
        // The form of the row decides which parameter the whole gesture edits, so a single edit of
        // the other one is an error.
        for (const ParamEdit& e : app.edits) EXPECT_EQ(e.param, row.turned);
        EXPECT_EQ(app.edits.front().kind, ParamEdit::Kind::Begin);
        EXPECT_EQ(app.edits.back().kind, ParamEdit::Kind::End);

        // The button stands 7 px down, right of the 48-wide knob and a 2 px gap.
        app.edits.clear();
        fx.delay.sync.set_index(row.division);
        // Works out to (72, 27): 12 px into the button and 10 px below its top edge.
        click(rt, 10.0f + 48.0f + 2.0f + 12.0f, 10.0f + 7.0f + 10.0f);
        ASSERT_EQ(app.edits.size(), 1u);
        EXPECT_EQ(app.edits[0].param, &fx.delay.sync);
        EXPECT_NEAR(app.edits[0].value, row.sync_click, 1e-6f);
    }
    toolkit::set_cursor_services(nullptr);
}

// Takes every value it is sent, as a host that follows the editor does.
class ApplyingHost final : public toolkit::Program<ParamEdit> {
  public:
    std::function<toolkit::Element<ParamEdit>()> build;
    toolkit::Task<ParamEdit> update(ParamEdit e) override {
        // Begin and End only mark a gesture, so they are passed over. Applying the other kinds is
        // what makes the next view come out in the other form, which EditRecorder would not do.
        if (e.kind == ParamEdit::Kind::Set || e.kind == ParamEdit::Kind::SetOnce) {
            e.param->set_normalized(e.value);
        }
        return {};
    }
    toolkit::Element<ParamEdit> view() override {
        return toolkit::Container<ParamEdit>(build()).padding(10.0f);
    }
};

// A knob that changes its form under the pointer (Time between its divisions
// and a free time, with or without a route into it) still shows the value
// text of a hovered knob, without waiting for the pointer to move.
TEST_F(Panels, TheTimeKnobKeepsItsHoverWhenItChangesForm) {
    const struct {
        const char* what;
        bool routed;
        bool wheel;  // the user turns it to Off; otherwise the host moves the division
        int from, to;
    } rows[] = {
        {"wheel from the first division to free", false, true, 1, 0},
        {"wheel with a route", true, true, 1, 0},
        {"host from free to synced", false, false, 0, 5},
        {"host from synced to free with a route", true, false, 5, 0},
        {"host from free with a route to synced", true, false, 0, 5},
    };
    // The knob's box is 48 x 54 at (10, 10); its text row the bottom 15 px.
    const toolkit::Point face{10.0f + 24.0f, 10.0f + 18.0f};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A row may follow one that set a route, and its own may need none, so the slots are
        // cleared each time.
        for (auto& slot : matrix.slots) slot->dst.set_index(0);
        if (row.routed) route(ModDestination::FxDelayTime, 0.5f, 0.1f);
        fx.delay.sync.set_index(row.from);
        ApplyingHost host;
        host.build = [&] { return rate_sync_row(ctx(), fx.delay.time, fx.delay.sync, "Time", 13); };
        toolkit::Runtime<ParamEdit> rt(host, {300, 200}, 1.0f);
        rt.set_background(PANEL_BOTTOM);
        // The value text is drawn in TEXT; the resting label in the dimmer TEXT_SECONDARY.
        const auto shows_value = [&rt] {
            rt.draw();
            for (int y = 49; y < 64; ++y)
                for (int x = 10; x < 58; ++x)
                    if (rt.renderer().pixel(x, y).r > 0.8f) return true;
            return false;
        };
        // At rest the label must not count as bright; otherwise the later checks would pass
        // without any hover.
        EXPECT_FALSE(shows_value());
        rt.push_event(toolkit::mouse::CursorMoved{face});
        rt.process();
        ASSERT_TRUE(shows_value());
        if (row.wheel) {
            rt.push_event(toolkit::mouse::WheelScrolled{
                {toolkit::mouse::ScrollDelta::Unit::Lines, 0.0f, -1.0f}});
            rt.process();
        } else {
            // Sends the edit straight to the program with no pointer event, so a lost hover could
            // not be restored by mouse movement.
            rt.dispatch({ParamEdit::set(fx.delay.sync, fx.delay.sync.preview_normalized(row.to))});
        }
        // Confirms that the division did change and the knob took its other form, without which
        // the last check would prove nothing.
        ASSERT_EQ(fx.delay.sync.index(), row.to);
        EXPECT_TRUE(shows_value());
    }
}

// A press and release on the panel's pad edits the two knobs it drives, each
// in a gesture of its own.
TEST_F(Panels, PadInThePanelEditsItsTwoKnobs) {
    // Both start well away from the middle, so that a press at the pad's centre is a real change
    // on both axes.
    fx.filter.cutoff.set_normalized(0.1f);
    fx.filter.res.set_normalized(0.1f);
    EditRecorder app;
    app.build = [&] { return fx_rack_view(FxKind::Filter, fx, ACCENT, inputs); };
    toolkit::Runtime<ParamEdit> rt(app, {640, 320}, 1.0f);
    // Padding, panel column, top row, pad stack, pad.
    const toolkit::Rectangle pad =
        toolkit::Layout(rt.ui().layout()).child(0).child(0).child(1).child(1).bounds();
    EXPECT_NEAR(pad.width, pad.height, 0.5f);
    click(rt, pad.x + pad.width / 2.0f, pad.y + pad.height / 2.0f);
    using K = ParamEdit::Kind;
    // The two gestures overlap: both begin before either value is set, and both values are set
    // before either ends. X comes before Y at each stage.
    const std::vector<std::pair<K, Param*>> expected = {
        {K::Begin, &fx.filter.cutoff}, {K::Begin, &fx.filter.res},  {K::Set, &fx.filter.cutoff},
        {K::Set, &fx.filter.res},      {K::End, &fx.filter.cutoff}, {K::End, &fx.filter.res}};
    ASSERT_EQ(app.edits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(app.edits[i].kind, expected[i].first) << i;
        EXPECT_EQ(app.edits[i].param, expected[i].second) << i;
    }
    // Entry 2 is the X value; the pad's centre is 0.5, with a small allowance for the position
    // within a pixel.
    EXPECT_NEAR(app.edits[2].value, 0.5f, 0.01f);
}

// Every node lies inside its parent: nothing is cut off or spills over.
void expect_contained(const toolkit::Node& node, toolkit::Rectangle parent,
                      const std::string& path) {
    // Bounds are relative to the parent, so they are shifted into window coordinates here. The
    // result is passed down as the parent of the next level, which keeps the two in the same
    // space.
    const toolkit::Rectangle b{parent.x + node.bounds.x, parent.y + node.bounds.y,
                               node.bounds.width, node.bounds.height};
    // Half a pixel of tolerance for rounding. It applies against the direct parent and so does not
    // grow with depth.
    constexpr float SLACK = 0.5f;
    EXPECT_GE(b.x, parent.x - SLACK) << path;
    EXPECT_GE(b.y, parent.y - SLACK) << path;
    EXPECT_LE(b.right(), parent.right() + SLACK) << path;
    EXPECT_LE(b.bottom(), parent.bottom() + SLACK) << path;
    // The path gains a child index per level, so "3 at 1.000000/0/1" names the effect, the scale
    // and the way down to the failing node. Siblings are not compared, so overlap between them is
    // not tested.
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        expect_contained(node.children[i], b, path + "/" + std::to_string(i));
    }
}

TEST_F(Panels, EveryPanelFitsItsSectionAtBothScales) {
    // The second area is larger in pixels but similar in scaled units: 1100 / 1.75 is about 629
    // wide and 560 / 1.75 is 320 high.
    const struct {
        toolkit::Size area;
        float scale;
    } sizes[] = {{{620, 300}, 1.0f}, {{1100, 560}, 1.75f}};
    for (const auto& s : sizes) {
        for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) {
            // The scale lasts as long as this named object. It has to exist before the view is
            // built and through the layout, and it ends with the iteration so the next one sets
            // its own.
            const UiScale::Scope scale(s.scale);
            toolkit::Renderer r(s.area, 1.0f);
            toolkit::UserInterface<ParamEdit> ui(
                fx_rack_view(static_cast<FxKind>(k), fx, ACCENT, inputs), s.area, {}, r);
            expect_contained(ui.layout(), {0, 0, s.area.width, s.area.height},
                             std::to_string(k) + " at " + std::to_string(s.scale));
        }
    }
}

}  // namespace
}  // namespace trellis
