// Loads the built Ravelino.clap through the test host, as a DAW would, and creates one
// instance per test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin_host.h"

namespace host_tests {

using ravelino::host::HostedPlugin;
using ravelino::host::HostEvent;
using ravelino::host::PluginLibrary;
using Channels = std::vector<std::vector<float>>;

// The host ids are a 32-bit FNV-1a hash of the text id; computed here independently so
// that a change of the hash (which would break saved automation) shows.
constexpr std::uint32_t fnv1a(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

class RavelinoClap : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override { plugin.reset(); }

    // Activates and processes `blocks` blocks of `frames`, with `events` in the first one.
    Channels render(std::uint32_t frames, std::uint32_t blocks,
                    const std::vector<HostEvent>& events, double rate = 48000.0);
    // Processes consecutive blocks, each with its own events, into one signal.
    Channels render_blocks(std::uint32_t frames,
                           const std::vector<std::vector<HostEvent>>& per_block);
    void set_param(std::string_view text_id, double value);

    static std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<HostedPlugin> plugin;
};

[[nodiscard]] bool all_finite(const Channels& channels);
[[nodiscard]] float peak(const Channels& channels, std::size_t from = 0, std::size_t to = SIZE_MAX);
// The first frame where any channel is not exactly zero, or SIZE_MAX.
[[nodiscard]] std::size_t first_sound(const Channels& channels);

// The member of `id` in a saved record, e.g. "octave":{"i32":-1}.
inline std::string member_of(const std::string& record, const std::string& id) {
    const std::size_t at = record.find("\"" + id + "\":");
    if (at == std::string::npos) return {};
    return record.substr(at, record.find('}', at) + 1 - at);
}

// What a newer version might save: members this one cannot use, beside ones it can.
struct NewerRecord {
    const char* member;  // the unusable member
    const char* keeps;   // the parameter it names, which keeps its value ("" for none)
};
inline constexpr NewerRecord NEWER_RECORDS[] = {
    {R"("no_such":{"f64":[1,2,{"x":null}]})", ""},
    {R"("zz_future":{"ratio":{"num":1,"den":3}})", ""},
    {R"("octave":{"i32":1.0})", "octave"},
    {R"("octave":{"i32":4294967296})", "octave"},
    {R"("gain":{"f32":1e39})", "gain"},
    {R"("gain":{"f64":0.5})", "gain"},
    {R"("tab_1":{"bool":"yes"})", "tab_1"},
    {R"("model":{"string":"harmonium"})", "model"},
    {R"("bass_level":"mf")", "bass_level"},
};

inline std::string newer_record(const char* member) {
    return std::string(R"({"version":"0.9.0","params":{"slider_1":{"f32":5},)") + member +
           R"(,"vib_on":{"bool":true}},"fields":{},"future":{"a":[1]}})";
}

// Where along a parameter's range (0..1) value texts are checked through a wrapper: an even
// grid with points just off it, and points just inside each end, where a named end ("Off")
// meets the numbers beside it.
inline std::vector<double> text_sweep_positions() {
    std::vector<double> positions = {1e-6, 0.01, 1.0 - 1e-4, 1.0 - 1e-6};
    for (int k = 0; k <= 64; ++k)
        positions.push_back(std::fmin(k / 64.0 + (k % 3 == 1 ? 0.0041 : 0.0), 1.0));
    return positions;
}

}  // namespace host_tests
