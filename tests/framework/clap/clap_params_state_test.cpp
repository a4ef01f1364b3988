/*
 * Checks how the wrapper exposes parameters and saved state to a host, mostly without activating
 * the plug-in. Parameter tests query the params extension by index or id and compare the answers
 * with what FakeParams declares. State tests set values directly, pass bytes through in-memory
 * streams with saved() and load(), then count editor notifications, callback requests and rescans.
 * The last test runs a block on a second thread to pin down when a load may take effect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "framework/clap/clap_fixture.h"
#include "state.h"

namespace fake {
namespace {

using framework::params::clap_param_id;

using ClapParams = ClapInstance;

// Gain is reported on a normalized 0 to 1 scale, while octave keeps its plain -2 to 2. Gain's
// default 0.5 sits a quarter of the way up its 0 to 2 range, and the 0.5 skew turns that into
// sqrt(0.25) = 0.5 normalized. The table must follow the order of FakeParams::param_map().
TEST_F(ClapParams, InfoUsesNormalizedFloatsAndPlainSteppedKinds) {
    const auto* p = ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_EQ(p->count(plugin), 4u);
    struct Expected {
        const char* text_id;
        const char* name;
        const char* module;
        double min, max, def;
        std::uint32_t flags;
    };
    const std::uint32_t stepped = CLAP_PARAM_IS_STEPPED;
    const Expected table[] = {
        {"gain", "Gain", "", 0.0, 1.0, std::sqrt(0.25), CLAP_PARAM_IS_AUTOMATABLE},
        {"octave", "Octave", "Voice", -2.0, 2.0, 0.0, CLAP_PARAM_IS_AUTOMATABLE | stepped},
        {"hold", "Hold", "Voice", 0.0, 1.0, 1.0, stepped},
        {"model", "Model", "Voice", 0.0, 1.0, 0.0,
         CLAP_PARAM_IS_AUTOMATABLE | stepped | framework::clap::PARAM_IS_ENUM},
    };
    for (std::uint32_t i = 0; i < 4; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(p->get_info(plugin, i, &info));
        const Expected& e = table[i];
        EXPECT_EQ(info.id, clap_param_id(e.text_id)) << e.text_id;
        EXPECT_STREQ(info.name, e.name);
        EXPECT_STREQ(info.module, e.module);
        EXPECT_DOUBLE_EQ(info.min_value, e.min) << e.text_id;
        EXPECT_DOUBLE_EQ(info.max_value, e.max) << e.text_id;
        EXPECT_NEAR(info.default_value, e.def, 1e-6) << e.text_id;
        EXPECT_EQ(info.flags, e.flags) << e.text_id;
        // No parameter defaults to -1, so a call that returns true without writing a value fails
        // the check below.
        double value = -1.0;
        ASSERT_TRUE(p->get_value(plugin, info.id, &value));
        EXPECT_NEAR(value, e.def, 1e-6) << e.text_id;
    }
    clap_param_info_t info{};
    // Valid indices are 0 to 3, so 4 is the first one past the end.
    EXPECT_FALSE(p->get_info(plugin, 4, &info));
    double value = 0.0;
    EXPECT_FALSE(p->get_value(plugin, 12345, &value));
}

// Each value is written as text and parsed back from the same buffer, so the display format has to
// be one the parser accepts. The 1e-4 tolerance leaves room for digits lost in the text.
TEST_F(ClapParams, ValueTextsRoundTrip) {
    const auto* p = ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    char text[CLAP_NAME_SIZE];
    struct Case {
        const char* text_id;
        double value;
    };
    for (const Case& c : {Case{"gain", 0.5}, Case{"gain", 1.0}, Case{"octave", -1.0},
                          Case{"model", 1.0}, Case{"hold", 0.0}}) {
        const clap_id id = clap_param_id(c.text_id);
        ASSERT_TRUE(p->value_to_text(plugin, id, c.value, text, sizeof(text))) << c.text_id;
        // -7 is outside the range of all the parameters, so a result that was never written cannot
        // pass.
        double back = -7.0;
        ASSERT_TRUE(p->text_to_value(plugin, id, text, &back)) << c.text_id << " '" << text << "'";
        EXPECT_NEAR(back, c.value, 1e-4) << c.text_id << " '" << text << "'";
    }
    EXPECT_TRUE(p->value_to_text(plugin, clap_param_id("model"), 1.0, text, sizeof(text)));
    EXPECT_STREQ(text, "Compact");
    // A tiny buffer gets a terminated prefix, an unknown id or a refused text gets false.
    char tiny[3];
    // Three bytes hold two letters and the terminator, and cutting the text still counts as
    // success.
    ASSERT_TRUE(p->value_to_text(plugin, clap_param_id("model"), 1.0, tiny, sizeof(tiny)));
    EXPECT_STREQ(tiny, "Co");
    EXPECT_FALSE(p->value_to_text(plugin, 99, 0.0, text, sizeof(text)));
    double value = 0.0;
    EXPECT_FALSE(p->text_to_value(plugin, clap_param_id("model"), "Theremin", &value));
    EXPECT_FALSE(p->text_to_value(plugin, clap_param_id("gain"), nullptr, &value));
}

// The plug-in is not activated here, so flush has to work without processing. Octave's event value
// is already plain, while gain's 1.0 is normalized and becomes 2.0. Two changed parameters give a
// single editor notification, and the empty call list shows that the note did not cause a process
// call.
TEST_F(ClapParams, FlushAppliesHostValuesAndTellsTheEditor) {
    const auto* p = ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    EventList events;
    events.param(0, clap_param_id("octave"), -2.0)
        .param(0, clap_param_id("gain"), 1.0)
        .note(CLAP_EVENT_NOTE_ON, 0, 60);
    clap_output_events_t out{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) {
                                 ADD_FAILURE() << "flush must output nothing";
                                 return true;
                             }};
    p->flush(plugin, events.input(), &out);
    EXPECT_EQ(params().octave.value(), -2);
    EXPECT_FLOAT_EQ(params().gain.value(), 2.0f);
    EXPECT_EQ(*fake().editor_changes, 1);
    EXPECT_TRUE(fake().calls.empty());
}

using ClapState = ClapInstance;

std::string saved(const clap_plugin_t* plugin, std::size_t chunk = SIZE_MAX) {
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    MemoryOut out(chunk);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions that
    // return void.
    EXPECT_TRUE(state->save(plugin, &out.stream));
    return out.bytes;
}

// Hands back the wrapper's verdict unchecked, since some tests need the load to be refused.
bool load(const clap_plugin_t* plugin, std::string bytes, std::size_t chunk = SIZE_MAX) {
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    MemoryIn in(std::move(bytes), chunk);
    return state->load(plugin, &in.stream);
}

TEST_F(ClapState, SaveLoadSaveIsByteIdenticalThroughOneByteStreams) {
    params().octave.set_plain(1.0);
    params().model.set_plain(1.0);
    params().gain.set_plain(0.3);
    const std::string first = saved(plugin, 1);
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first, saved(plugin));
    // Moved away from the saved values, so that finding 1 again after the load proves the bytes
    // were applied. Gain stays at 0.3 throughout.
    params().octave.set_plain(-2.0);
    params().model.set_plain(0.0);
    ASSERT_TRUE(load(plugin, first, 1));
    EXPECT_EQ(params().octave.value(), 1);
    EXPECT_EQ(params().model.index(), 1);
    EXPECT_EQ(saved(plugin), first);
    EXPECT_EQ(*fake().editor_changes, 1);
    // The host hears of the new values once, when it calls back after the load.
    EXPECT_EQ(host.rescans, 0) << "rescan from inside the load";
    EXPECT_EQ(host.callback_requests, 1);
    plugin->on_main_thread(plugin);
    // The second call finds nothing pending, which keeps the rescan count at 1.
    plugin->on_main_thread(plugin);
    EXPECT_EQ(host.rescans, 1);
    EXPECT_EQ(host.last_rescan_flags, static_cast<std::uint32_t>(CLAP_PARAM_RESCAN_VALUES));
}

// The two states differ only in gain. Loading gain_moved while gain is already 0.3 moves nothing,
// so no callback is requested. Loading the other state puts gain back to its default 0.5 and
// requests the first one. The editor is told after each of the three loads regardless.
TEST_F(ClapState, ALoadThatMovesNoValueTellsTheEditorButAsksTheHostNothing) {
    params().octave.set_plain(1.0);
    const std::string same = saved(plugin);
    params().gain.set_plain(0.3);
    const std::string gain_moved = saved(plugin);
    ASSERT_TRUE(load(plugin, gain_moved));
    EXPECT_EQ(*fake().editor_changes, 1);
    EXPECT_EQ(host.callback_requests, 0);
    // One value moved is enough; a second load before the host calls back is told with the
    // same rescan.
    ASSERT_TRUE(load(plugin, same));
    EXPECT_EQ(host.callback_requests, 1);
    ASSERT_TRUE(load(plugin, gain_moved));
    EXPECT_EQ(host.callback_requests, 2);
    EXPECT_EQ(*fake().editor_changes, 3);
    plugin->on_main_thread(plugin);
    plugin->on_main_thread(plugin);
    EXPECT_EQ(host.rescans, 1);
}

TEST_F(ClapState, BadStateIsRefusedAndChangesNothing) {
    // Octave's default is 0, so a refused load that reset the parameters would show as well as one
    // that applied them.
    params().octave.set_plain(2.0);
    const std::string good = saved(plugin);
    // A saved state is an 8-byte length, lowest byte first, followed by the JSON text.
    const std::string json = good.substr(8);
    std::string huge_length(8, '\0');
    huge_length[3] = 0x20;  // 2^29 bytes announced
    const std::string cases[] = {
        "",
        "garbage",
        std::string("\x05\0\0\0\0\0\0\0", 8) + "{\"ve",  // truncated text
        good.substr(0, good.size() - 1),                 // one byte short
        good.substr(0, 4),                               // truncated length
        huge_length + "{}",                              // oversized
        framework::encode_clap_state("{\"version\":\"1.2.3\",\"params\":[1]}"),
        framework::encode_clap_state(std::string(100, '[')),
        json,  // no length prefix
    };
    for (const std::string& bytes : cases) {
        EXPECT_FALSE(load(plugin, bytes)) << bytes.size() << " bytes";
        EXPECT_EQ(params().octave.value(), 2);
        // Comparing the whole saved state also covers the parameters that are not checked by name.
        EXPECT_EQ(saved(plugin), good);
    }
    // Gives a wrongly queued rescan the chance to run before the counters are read.
    plugin->on_main_thread(plugin);
    EXPECT_EQ(host.rescans, 0);
    EXPECT_EQ(host.callback_requests, 0);
    EXPECT_EQ(*fake().editor_changes, 0);
    // A stream that fails outright is refused too.
    const auto* state = ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    clap_istream_t failing{
        nullptr, [](const clap_istream_t*, void*, std::uint64_t) -> std::int64_t { return -1; }};
    EXPECT_FALSE(state->load(plugin, &failing));
    clap_ostream_t full{
        nullptr,
        [](const clap_ostream_t*, const void*, std::uint64_t) -> std::int64_t { return -1; }};
    EXPECT_FALSE(state->save(plugin, &full));
    // A stream that takes 0 bytes reports no error but makes no progress either, so save must give
    // up instead of retrying the remainder forever.
    clap_ostream_t stuck{
        nullptr,
        [](const clap_ostream_t*, const void*, std::uint64_t) -> std::int64_t { return 0; }};
    EXPECT_FALSE(state->save(plugin, &stuck));
}

// A load arriving in mid-block must wait, so that the block sees one set of values from start to
// end. The state holds octave -1 while the live value is 1, which tells the two apart at each
// step.
TEST_F(ClapState, LoadDuringProcessingLandsAfterTheRunningBlock) {
    params().octave.set_plain(-1.0);
    const std::string target = saved(plugin);
    params().octave.set_plain(1.0);
    start();

    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    // 99 is outside octave's range, so it would reveal a hook that never ran.
    std::atomic<int> octave_at_end{99};
    fake().inside_process = [&] {
        // Tells the test thread that the block is under way, then holds it there until release is
        // set.
        inside = true;
        while (!release) std::this_thread::yield();
        octave_at_end = params().octave.value();
    };
    std::thread audio([&] { run_process(plugin, 32, 2, EventList{}); });
    while (!inside) std::this_thread::yield();

    std::atomic<bool> loaded{false};
    std::thread main([&] { loaded = load(plugin, target); });
    // Gives the loading thread time to reach the wrapper. Without the pause, the checks below
    // could pass merely because the load had not begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // These checks must not be fatal: an early return would destroy threads that are still
    // joinable and terminate the program.
    EXPECT_FALSE(loaded);
    EXPECT_EQ(params().octave.value(), 1);  // parked while the block runs
    // Has to come before the joins, because the block waits for this flag and the load waits for
    // the block.
    release = true;
    audio.join();
    main.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(octave_at_end, 1);
    EXPECT_EQ(params().octave.value(), -1);
}

}  // namespace
}  // namespace fake
