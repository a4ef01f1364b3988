#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/vst3_fixture.h"

namespace host_tests {
namespace {

using RavelinoVst3State = RavelinoVst3;

std::vector<double> values(const Vst3Plugin& plugin) {
    std::vector<double> out;
    for (const auto& info : plugin.params())
        out.push_back(plugin.controller()->getParamNormalized(info.id));
    return out;
}

std::string clap_framed(const std::string& json) {
    std::string out(8, '\0');
    const std::uint64_t n = json.size();
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return out + json;
}

TEST_F(RavelinoVst3State, SaveLoadSaveIsByteIdenticalAndMatchesTheClapRecord) {
    set_param("model", 1.0);
    set_param("octave", 0.25);
    set_param("vib_rate", 0.9);
    set_param("tab_1", 1.0);
    const auto saved = plugin->save_state();
    ASSERT_TRUE(saved.has_value());
    // The JSON text alone, no length in front.
    EXPECT_EQ(saved->substr(0, 20), "{\"version\":\"0.1.0\",\"");
    const std::vector<double> changed = values(*plugin);

    std::string error;
    auto fresh = Vst3Plugin::create(*library, error);
    ASSERT_NE(fresh, nullptr) << error;
    EXPECT_NE(values(*fresh), changed);
    ASSERT_EQ(fresh->load_state(*saved, 1), sb::kResultOk);  // one byte per read
    EXPECT_EQ(values(*fresh), changed);
    EXPECT_EQ(fresh->save_state(1), saved);  // one byte per write

    // The CLAP build reads the same record and writes it back unchanged behind its length.
    ASSERT_TRUE(clap->load_state(clap_framed(*saved)));
    EXPECT_EQ(clap->save_state(), clap_framed(*saved));
    // And a CLAP record's JSON loads here into the same values.
    auto other = Vst3Plugin::create(*library, error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_EQ(other->load_state(clap->save_state()->substr(8), 7), sb::kResultOk);
    EXPECT_EQ(values(*other), changed);
}

// Runs `work` on a thread of its own and waits for it until a deadline; false when it has
// not come back by then (it is left running, holding whatever it holds).
bool returns_in_time(std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return returned.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// Some hosts hold one lock, not recursive, around setState and take it again in
// restartComponent; such a host must come back from loading a state, and from loading a
// preset it saved itself, and then read the new values.
TEST_F(RavelinoVst3State, AHostLockingAroundSetStateLoadsStatesAndItsOwnPresets) {
    set_param("model", 1.0);
    set_param("octave", 0.75);
    set_param("vib_rate", 0.2);
    set_param("tab_3", 1.0);
    const std::vector<double> changed = values(*plugin);
    const std::string state = plugin->save_state().value();
    const std::string preset = plugin->save_preset().value();
    using Load = std::function<sb::tresult(Vst3Plugin&)>;
    const std::pair<const char*, Load> loads[] = {
        {"state", [state](Vst3Plugin& p) { return p.load_state(state, 7); }},
        {"preset", [preset](Vst3Plugin& p) { return p.load_preset(preset, 7); }},
    };
    for (const auto& [name, load] : loads) {
        SCOPED_TRACE(name);
        std::string error;
        auto fresh = Vst3Plugin::create(*library, error);
        ASSERT_NE(fresh, nullptr) << error;
        ASSERT_NE(values(*fresh), changed);
        auto result = std::make_shared<std::atomic<sb::tresult>>(sb::kInternalError);
        if (!returns_in_time([host = fresh.get(), load, result] { *result = load(*host); })) {
            (void)fresh.release();  // still inside the plug-in
            FAIL() << "the load never returned";
        }
        EXPECT_EQ(result->load(), sb::kResultOk);
        EXPECT_EQ(fresh->state_lock().reentries(), 0) << "called the host back inside the load";
        EXPECT_EQ(values(*fresh), changed);
        EXPECT_EQ(fresh->save_state(), state);
    }
}

TEST_F(RavelinoVst3State, EveryWrittenValueComesBackBitForBitThroughTheState) {
    // The parameters of the map; the MIDI controller parameters stay out of the state.
    std::vector<sv::ParamID> in_map;
    for (const auto& info : clap->params()) in_map.push_back(info.id & 0x7fff'ffffu);
    auto params = plugin->params();
    std::erase_if(params, [&](const auto& p) {
        return std::find(in_map.begin(), in_map.end(), p.id) == in_map.end();
    });
    ASSERT_EQ(params.size(), in_map.size());
    std::string error;
    auto fresh = Vst3Plugin::create(*library, error);
    ASSERT_NE(fresh, nullptr) << error;
    constexpr std::size_t chunks[] = {SIZE_MAX, 1, 7, 4093};
    for (std::size_t k = 0; k < 48; ++k) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            double n = k < 3 ? 0.5 * static_cast<double>(k)
                             : std::fmod(0.0137 * static_cast<double>(k * k) +
                                             0.0711 * static_cast<double>(i),
                                         1.0);
            // A stepped parameter gets its steps and the points between them alike.
            if (params[i].step_count > 0 && k % 2 == 0)
                n = std::round(n * params[i].step_count) / params[i].step_count;
            ASSERT_EQ(plugin->controller()->setParamNormalized(params[i].id, n), sb::kResultOk);
        }
        std::vector<double> written_values;
        for (const auto& p : params)
            written_values.push_back(plugin->controller()->getParamNormalized(p.id));
        const std::size_t chunk = chunks[k % std::size(chunks)];
        const auto saved = plugin->save_state(chunk);
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(fresh->load_state(*saved, chunk), sb::kResultOk);
        ASSERT_EQ(plugin->load_state(*saved, chunk == 1 ? 3 : chunk), sb::kResultOk);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const double written = written_values[i];
            const double restored = fresh->controller()->getParamNormalized(params[i].id);
            const double reloaded = plugin->controller()->getParamNormalized(params[i].id);
            EXPECT_EQ(std::memcmp(&restored, &written, sizeof(double)), 0)
                << params[i].title << ": wrote " << written << ", restored " << restored;
            EXPECT_EQ(std::memcmp(&reloaded, &written, sizeof(double)), 0)
                << params[i].title << " reloaded";
        }
        ASSERT_FALSE(HasFailure()) << "sweep " << k;
        EXPECT_EQ(fresh->save_state(), plugin->save_state());
    }
}

TEST_F(RavelinoVst3State, ARecordFromANewerVersionLoadsWhatItCan) {
    for (const NewerRecord& r : NEWER_RECORDS) {
        std::string error;
        auto fresh = Vst3Plugin::create(*library, error);
        ASSERT_NE(fresh, nullptr) << error;
        ASSERT_EQ(fresh->controller()->setParamNormalized(vst3_id("octave"), 0.25), sb::kResultOk);
        const std::string before = fresh->save_state().value();
        ASSERT_EQ(fresh->load_state(newer_record(r.member), 5), sb::kResultOk) << r.member;
        const std::string after = fresh->save_state().value();
        EXPECT_EQ(member_of(after, "slider_1"), R"("slider_1":{"f32":5})") << r.member;
        EXPECT_EQ(member_of(after, "vib_on"), R"("vib_on":{"bool":true})") << r.member;
        if (*r.keeps != '\0') {
            EXPECT_EQ(member_of(after, r.keeps), member_of(before, r.keeps));
        }
    }
}

TEST_F(RavelinoVst3State, GarbageAndTruncatedStateIsRefusedAndChangesNothing) {
    set_param("octave", 1.0);
    const std::string good = plugin->save_state().value();
    const std::vector<double> before = values(*plugin);
    const std::vector<std::string> cases = {
        "",
        "\x01\x02\x03",
        std::string(1000, 'x'),
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        clap_framed(good),
        "null",
        std::string(5000, '{'),
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(plugin->load_state(bytes, 3), sb::kResultFalse) << bytes.size() << " bytes";
        EXPECT_EQ(values(*plugin), before);
    }
    EXPECT_EQ(plugin->save_state(), good);
    EXPECT_TRUE(plugin->handler().restarts.empty());
}

TEST_F(RavelinoVst3State, LoadsPromptlyWhileTheHostProcessesWithoutPause) {
    // An offline bounce calls process back to back; a state load must wait for the block
    // it arrived in and no more, or it holds the host's main thread.
    set_param("octave", 0.0);
    const std::string low = plugin->save_state().value();
    set_param("octave", 1.0);
    const std::string high = plugin->save_state().value();
    // Long blocks with a chord sounding, so that a block outlasts a load by far.
    constexpr std::uint32_t FRAMES = 4096;
    ASSERT_TRUE(plugin->activate(48000.0, FRAMES));
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> blocks{0};
    std::thread audio([&] {
        Channels out(2, std::vector<float>(FRAMES));
        EventList chord;
        for (sb::int16 n : {48, 60, 67}) chord.note_on(0, n, 1.0f);
        plugin->process(FRAMES, &chord, nullptr, out);
        while (!stop) {
            plugin->process(FRAMES, nullptr, nullptr, out);
            ++blocks;
        }
    });
    while (blocks < 2) std::this_thread::yield();
    std::uint64_t longest = 0;
    for (int i = 0; i < 20; ++i) {
        const std::uint64_t before = blocks;
        const bool ok = plugin->load_state(i % 2 == 0 ? low : high) == sb::kResultOk;
        longest = std::max<std::uint64_t>(longest, blocks - before);
        EXPECT_TRUE(ok);
        EXPECT_EQ(plugin->controller()->getParamNormalized(vst3_id("octave")),
                  i % 2 == 0 ? 0.0 : 1.0);
    }
    stop = true;
    audio.join();
    // A load spans the block it arrived in and its own parse, two or three blocks; a load
    // that waits for a pause between blocks lasts hundreds.
    EXPECT_LE(longest, 32u) << "a load waited through many blocks";
}

TEST_F(RavelinoVst3State, ControllerParametersStayOutOfTheState) {
    const std::string before = plugin->save_state().value();
    ASSERT_TRUE(plugin->activate(48000.0, 64));
    ParameterChanges changes;
    changes.add(plugin->midi_param(sv::kCtrlModWheel).value(), 0, 1.0);
    changes.add(plugin->midi_param(sv::kPitchBend).value(), 3, 0.1);
    Channels block(2, std::vector<float>(64));
    ASSERT_EQ(plugin->process(64, nullptr, &changes, block), sb::kResultOk);
    EXPECT_EQ(plugin->save_state(), before);
    EXPECT_EQ(before.find("midi"), std::string::npos);
}

}  // namespace
}  // namespace host_tests
