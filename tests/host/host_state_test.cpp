/*
 * Checks that a saved state brings every parameter back exactly, and that a damaged or unfamiliar
 * record either loads in part or changes nothing. The tests write parameters through a hosted
 * plug-in, snapshot them with values(), save, load into the same or another instance, and compare
 * the snapshots or the saved bytes. A record is framed by its length, so the tests that build
 * their own JSON have to write that prefix themselves. A successful load only leaves a callback
 * request behind: the parameter rescan reaches the host when the test runs the main-thread
 * callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "host/host_fixture.h"

namespace host_tests {
namespace {

using RavelinoState = RavelinoClap;

// Values come in the order of params(), so two snapshots compare position by position. A parameter
// without a value is entered as -12345.0 instead of being left out, which would shift all the
// later ones.
std::vector<double> values(const HostedPlugin& plugin) {
    std::vector<double> out;
    for (const auto& info : plugin.params())
        out.push_back(plugin.param_value(info.id).value_or(-12345.0));
    return out;
}

TEST_F(RavelinoState, SaveLoadSaveIsByteIdenticalAndCarriesChanges) {
    set_param("model", 1.0);
    set_param("octave", -1.0);
    set_param("vib_rate", 0.9);
    set_param("tab_1", 1.0);
    const auto saved = plugin->save_state();
    ASSERT_TRUE(saved.has_value());
    // An 8-byte little-endian length, then the JSON record.
    ASSERT_GT(saved->size(), 8u);
    std::uint64_t length = 0;
    // Starts at byte 7, the most significant: the bytes 2C 01 00 ... give (1 << 8) | 0x2C = 300.
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
    // the higher bits.
    for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>((*saved)[i]);
    EXPECT_EQ(length, saved->size() - 8);
    // Twenty characters reach to the quote that opens the next member, so this also fixes the
    // version as the first member of the record.
    EXPECT_EQ(saved->substr(8, 20), "{\"version\":\"0.1.0\",\"");
    const std::vector<double> changed = values(*plugin);

    std::string error;
    auto fresh = HostedPlugin::create(*library, "", error);
    ASSERT_NE(fresh, nullptr) << error;
    // The new instance has to differ before the load, or the equality after it would prove
    // nothing.
    EXPECT_NE(values(*fresh), changed);
    ASSERT_TRUE(fresh->load_state(*saved, 1));  // one byte per read
    EXPECT_EQ(values(*fresh), changed);
    EXPECT_EQ(fresh->save_state(1), saved);  // one byte per write
    // The load asked the host to call back; the host hears of the new values then, once,
    // with a rescan on its main thread.
    EXPECT_EQ(fresh->host_calls(), (ravelino::host::HostCalls{.callback_requests = 1}));
    // The first call uses up the pending request and the second finds none, so one load cannot
    // lead to two rescans.
    EXPECT_TRUE(fresh->run_main_thread_callback());
    EXPECT_FALSE(fresh->run_main_thread_callback());
    EXPECT_EQ(fresh->host_calls(),
              (ravelino::host::HostCalls{
                  .rescans = 1, .rescan_flags = CLAP_PARAM_RESCAN_VALUES, .callback_requests = 1}));
}

// Position k of a sweep for parameter i: spread over 0..1 so that every parameter meets
// both ends, the middle and many irregular points in between.
double sweep_position(std::size_t k, std::size_t i) {
    if (k < 3) return 0.5 * static_cast<double>(k);
    // For k = 10 and i = 0 this is fmod(1.37, 1.0) = 0.37. The term in i gives the parameters
    // different positions within one sweep, so values that were swapped between parameters would
    // show.
    return std::fmod(0.0137 * static_cast<double>(k * k) + 0.0711 * static_cast<double>(i), 1.0);
}

TEST_F(RavelinoState, EveryWrittenValueComesBackBitForBitThroughTheState) {
    const auto params = plugin->params();
    std::string error;
    auto fresh = HostedPlugin::create(*library, "", error);
    ASSERT_NE(fresh, nullptr) << error;
    // The sizes take turns by k % 4, so each serves 12 of the 48 sweeps. With 7, the first read
    // ends inside the 8-byte length and the next one straddles the length and the JSON.
    constexpr std::size_t chunks[] = {SIZE_MAX, 1, 7, 4093};
    for (std::size_t k = 0; k < 48; ++k) {
        std::vector<HostEvent> writes;
        for (std::size_t i = 0; i < params.size(); ++i) {
            const auto& info = params[i];
            double value = info.min + (info.max - info.min) * sweep_position(k, i);
            // Stepped parameters are written as whole numbers: in a range of -2 to 2, position
            // 0.37 gives -0.52, which becomes -1.
            if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0) value = std::round(value);
            writes.push_back(HostEvent::param(0, info.id, value));
        }
        plugin->flush(writes);
        // The reference is what the plug-in reports after the flush, not the doubles sent to it,
        // so any rounding on the way in does not count as a state error.
        const std::vector<double> written = values(*plugin);
        const std::size_t chunk = chunks[k % std::size(chunks)];
        const auto saved = plugin->save_state(chunk);
        ASSERT_TRUE(saved.has_value());
        // Into another instance and back into the same one, through partial reads.
        ASSERT_TRUE(fresh->load_state(*saved, chunk));
        // Where the other instance reads single bytes, this one reads three at a time, which
        // splits the length 3, 3 and 2.
        ASSERT_TRUE(plugin->load_state(*saved, chunk == 1 ? 3 : chunk));
        const std::vector<double> restored = values(*fresh);
        const std::vector<double> reloaded = values(*plugin);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // Compared as bits: a value off in its last place is a state that does not
            // reproduce.
            EXPECT_EQ(std::memcmp(&restored[i], &written[i], sizeof(double)), 0)
                << params[i].name << " at " << sweep_position(k, i) << ": wrote " << written[i]
                << ", restored " << restored[i];
            EXPECT_EQ(std::memcmp(&reloaded[i], &written[i], sizeof(double)), 0)
                << params[i].name << " reloaded";
        }
        // Stops at the first bad sweep, since the later ones would mostly repeat its failures for
        // each parameter.
        ASSERT_FALSE(HasFailure()) << "sweep " << k;
        EXPECT_EQ(fresh->save_state(), plugin->save_state());
    }
}

TEST_F(RavelinoState, ARecordFromANewerVersionLoadsWhatItCan) {
    for (const NewerRecord& r : NEWER_RECORDS) {
        std::string error;
        // A new instance for each record lets the callback request and the rescan count below
        // start from zero.
        plugin = HostedPlugin::create(*library, "", error);
        ASSERT_NE(plugin, nullptr) << error;
        set_param("octave", -1.0);
        const std::string before = plugin->save_state()->substr(8);
        const std::string json = newer_record(r.member);
        std::string framed(8, '\0');
        // Lowest byte first: a size of 300 becomes 2C 01 followed by six zero bytes.
        for (int i = 0; i < 8; ++i) framed[i] = static_cast<char>((json.size() >> (8 * i)) & 0xFF);
        ASSERT_TRUE(plugin->load_state(framed + json, 5)) << r.member;
        const std::string after = plugin->save_state()->substr(8);
        EXPECT_EQ(member_of(after, "slider_1"), R"("slider_1":{"f32":5})") << r.member;
        EXPECT_EQ(member_of(after, "vib_on"), R"("vib_on":{"bool":true})") << r.member;
        // An empty name marks a record without a member to compare. Otherwise the named member
        // must read as it did before the load.
        if (*r.keeps != '\0') {
            EXPECT_EQ(member_of(after, r.keeps), member_of(before, r.keeps));
        }
        EXPECT_TRUE(plugin->run_main_thread_callback()) << r.member;
        EXPECT_EQ(plugin->params_rescans(), 1) << r.member;
    }
}

TEST_F(RavelinoState, BadStateIsRefusedAndChangesNothing) {
    set_param("octave", 2.0);
    const std::string good = plugin->save_state().value();
    const std::vector<double> before = values(*plugin);
    std::string oversized(8, '\0');
    oversized[3] = 0x11;  // 285,212,672 bytes announced, more than the limit
    std::string wrong_length = good;
    // Announces one byte more than follows. Should the low byte be 0xFF it wraps to 0 and the
    // length is 255 too small, which is a mismatch as well.
    wrong_length[0] = static_cast<char>(wrong_length[0] + 1);
    const std::string json = good.substr(8);
    // Puts the right length before a text, so that the fault in these cases lies in the JSON
    // alone.
    auto framed = [](const std::string& text) {
        std::string out(8, '\0');
        std::uint64_t n = text.size();
        for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return out + text;
    };
    // The cases before the framed ones are wrong in their length or cut short. The last two set
    // octave to 1 ahead of their fault, so a load that applied members while still reading would
    // show 1 in place of 2.
    const std::vector<std::string> cases = {
        "",
        "\x01\x02\x03",
        std::string(1000, 'x'),
        good.substr(0, good.size() / 2),
        wrong_length,
        oversized,
        framed("null"),
        framed("[]"),
        framed(json.substr(0, json.size() - 1)),
        framed(std::string(5000, '{')),
        framed("{\"version\":\"0.1.0\",\"params\":{\"octave\":{\"i32\":1}},\"fields\":"),
        // The last member of a field's name is not a text.
        framed("{\"version\":\"0.1.0\",\"params\":{\"octave\":{\"i32\":1}},"
               "\"fields\":{\"a\":\"\",\"a\":1}}"),
    };
    for (const std::string& bytes : cases) {
        EXPECT_FALSE(plugin->load_state(bytes)) << bytes.size() << " bytes";
        // All cases run on one instance, so the snapshot is compared after each to tell which of
        // them left a trace.
        EXPECT_EQ(values(*plugin), before);
    }
    EXPECT_EQ(plugin->save_state(), good);
    // A refused load must not ask for a callback either, or the host would rescan values that
    // never changed.
    EXPECT_FALSE(plugin->run_main_thread_callback());
    EXPECT_EQ(plugin->params_rescans(), 0);
}

TEST_F(RavelinoState, UnknownAndMistypedMembersAreSkipped) {
    // The field's later member, a text, replaces the one that is not.
    const std::string record =
        "{\"version\":\"0.1.0\",\"params\":{\"octave\":{\"i32\":-2},\"model\":{\"f32\":1},"
        "\"no_such\":{\"i32\":3},\"vib_on\":{\"bool\":true}},\"fields\":{\"a\":1,\"a\":\"\"}}";
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((record.size() >> (8 * i)) & 0xFF);
    // The load succeeds as a whole although two of its parameters cannot be applied. The order of
    // the two "a" members matters: the reverse order is among the refused cases of the test above.
    ASSERT_TRUE(plugin->load_state(bytes + record));
    EXPECT_EQ(plugin->param_value(fnv1a("octave")), -2.0);
    EXPECT_EQ(plugin->param_value(fnv1a("model")), 0.0);  // wrong kind: kept
    EXPECT_EQ(plugin->param_value(fnv1a("vib_on")), 1.0);
}

}  // namespace
}  // namespace host_tests
