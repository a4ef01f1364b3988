/*
 * Checks what the plug-in tells a host about itself, without rendering any audio: its descriptor,
 * factory, extensions, ports, parameters, control pages and value texts. Each test queries the
 * shared library or the fresh instance that the fixture makes in SetUp. The parameter test
 * compares the plug-in's answers with the list in organ_params, whose text ids are hashed with
 * fnv1a to get the numeric ids a host sees. A parameter added, moved or regrouped in the plug-in
 * therefore needs the same change in that list and in the counts 39 and 52.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "host/host_fixture.h"

namespace host_tests {
namespace {

// The organ and modulation parameters in host order, with their groups.
const std::vector<std::pair<std::string, std::string>>& organ_params() {
    // Built once on first use and returned by reference, so begin() and end() taken from two
    // separate calls belong to the same vector.
    static const std::vector<std::pair<std::string, std::string>> list = [] {
        std::vector<std::pair<std::string, std::string>> out = {{"preset", ""}, {"model", ""}};
        for (int i = 1; i <= 6; ++i)
            out.push_back(
                {"slider_" + std::to_string(i), "Continental sliders " + std::to_string(i)});
        for (int i = 1; i <= 7; ++i)
            out.push_back({"tab_" + std::to_string(i), "Compact voice tabs " + std::to_string(i)});
        for (int i = 1; i <= 5; ++i)
            out.push_back(
                {"mtb_" + std::to_string(i), "Compact booster tabs " + std::to_string(i)});
        // These 19 parameters have an empty group. With the 2 + 6 + 7 + 5 before them they make
        // 39, the count the order test expects before any effect parameter.
        for (const char* id :
             {"bass_level", "vib_fast", "vib_heavy", "vib_on", "vib_rate", "vib_depth", "flute_hz",
              "reed_tilt", "oct_tone", "pulse", "low_cut", "c_round", "c_sharp_shift", "c_pulse",
              "c_mtb_sharp", "octave", "tuning", "click", "gain"}) {
            out.push_back({id, ""});
        }
        // The slot is the outer loop, so all six fields of slot 1 come before those of slot 2:
        // mod_src_1 to mod_byp_1, then mod_src_2 and on. That adds 12, and pedal_hold brings the
        // total to 52.
        for (int slot = 1; slot <= 2; ++slot) {
            for (const char* field : {"src", "dst", "amt", "via", "flip", "byp"}) {
                out.push_back({std::string("mod_") + field + "_" + std::to_string(slot),
                               "Mod matrix/Mod slot " + std::to_string(slot)});
            }
        }
        out.push_back({"pedal_hold", ""});
        return out;
    }();
    return list;
}

using RavelinoDescribe = RavelinoClap;

// Pins the descriptor texts exactly, so a change of name, version or description has to be made
// here too. Pointers that are read further are asserted non-null first, because a failed EXPECT
// would carry on into the dereference.
TEST_F(RavelinoDescribe, FactoryOffersOneDescriptorWithTheProductConstants) {
    ASSERT_EQ(library->plugin_count(), 1u);
    const clap_plugin_descriptor_t* d = library->descriptor(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 2u);
    EXPECT_STREQ(d->name, "Ravelino");
    EXPECT_STREQ(d->vendor, "Wendmarsh");
    EXPECT_STREQ(d->version, "0.1.0");
    EXPECT_STREQ(d->description,
                 "Ravelino \xE2\x80\x94 transistor combo organs, computed, no samples");
    ASSERT_NE(d->url, nullptr);
    EXPECT_GT(std::strlen(d->url), 0u);
    EXPECT_STREQ(d->manual_url, d->url);
    // An empty text, not a null pointer: EXPECT_STREQ treats the two as different.
    EXPECT_STREQ(d->support_url, "");
    const std::string id = d->id;
    // Takes the part after the last dot. Without a dot, rfind gives npos, and npos + 1 wraps to 0,
    // so the whole id would be compared.
    EXPECT_EQ(id.substr(id.rfind('.') + 1), "ravelino");
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "instrument");
    EXPECT_STREQ(d->features[1], "synthesizer");
    EXPECT_STREQ(d->features[2], "stereo");
    // The list ends with a null pointer, so this also proves that there are exactly three
    // features.
    EXPECT_EQ(d->features[3], nullptr);
    // The instance's copy carries the same id.
    EXPECT_STREQ(plugin->descriptor()->id, d->id);
}

// Ids must match exactly. Near misses are tried on purpose: a trailing space on the factory id,
// and the plug-in id with one character added or its first one removed.
TEST_F(RavelinoDescribe, EntryAndFactoryRefuseWhatTheyDoNotKnow) {
    const clap_plugin_entry_t* entry = library->entry();
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ(entry->get_factory("clap.plugin-factory "), nullptr);
    const clap_plugin_factory_t* factory = library->factory();
    // Index 1 is the first one past the end, since the factory offers a single plug-in.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    std::string error;
    const std::string id = library->descriptor(0)->id;
    for (const std::string& wrong :
         {id + "x", id.substr(1), std::string("com.example.other"), std::string()}) {
        // SetUp passes an empty id to create and expects an instance, so the empty case is
        // replaced by a single space, which must be refused.
        EXPECT_EQ(HostedPlugin::create(*library, wrong.empty() ? " " : wrong, error), nullptr)
            << wrong;
    }
}

TEST_F(RavelinoDescribe, OffersTheListedExtensionsAndPorts) {
    for (const char* id : {"clap.audio-ports", "clap.audio-ports-config", "clap.note-ports",
                           "clap.params", "clap.state", "clap.latency", "clap.tail", "clap.render",
                           "clap.remote-controls/2", "clap.track-info/1"}) {
        EXPECT_NE(plugin->extension(id), nullptr) << id;
    }
    // The absence of this extension is part of the expectation; adding it to the plug-in means
    // moving it to the list above.
    EXPECT_EQ(plugin->extension("clap.voice-info"), nullptr);
    EXPECT_EQ(plugin->extension("clap.no-such-thing"), nullptr);

    EXPECT_TRUE(plugin->audio_ports(true).empty());
    const auto outputs = plugin->audio_ports(false);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].channel_count, 2u);
    EXPECT_EQ(outputs[0].port_type, "stereo");
    EXPECT_NE(outputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    // The one configuration: hosts read its port types as texts, even the absent input's.
    const auto* configs = static_cast<const clap_plugin_audio_ports_config_t*>(
        plugin->extension(CLAP_EXT_AUDIO_PORTS_CONFIG));
    ASSERT_EQ(configs->count(plugin->plugin()), 1u);
    clap_audio_ports_config_t config{};
    ASSERT_TRUE(configs->get(plugin->plugin(), 0, &config));
    EXPECT_FALSE(config.has_main_input);
    ASSERT_NE(config.main_input_port_type, nullptr);
    EXPECT_STREQ(config.main_input_port_type, "");
    ASSERT_NE(config.main_output_port_type, nullptr);
    EXPECT_STREQ(config.main_output_port_type, "stereo");
    const auto notes = plugin->note_ports(true);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].name, "Note Input");
    // Compared for equality, not masked, so the port must offer both dialects and no further one.
    EXPECT_EQ(notes[0].supported_dialects,
              static_cast<std::uint32_t>(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
    EXPECT_TRUE(plugin->note_ports(false).empty());
    const auto* latency =
        static_cast<const clap_plugin_latency_t*>(plugin->extension(CLAP_EXT_LATENCY));
    EXPECT_EQ(latency->get(plugin->plugin()), 0u);
}

TEST_F(RavelinoDescribe, ParametersComeInHostOrderWithStableIdsAndGroups) {
    const auto params = plugin->params();
    std::map<std::uint32_t, std::string> known;
    // Maps each hashed id back to its text id. Should two text ids ever hash alike, the later
    // would replace the earlier and the order check below would fail.
    for (const auto& [id, group] : organ_params()) known[fnv1a(id)] = id;

    std::vector<std::string> organ_order;
    std::set<std::uint32_t> seen;
    bool effects_seen = false;
    for (const auto& info : params) {
        // insert reports false in second when the id was already there, which catches two
        // parameters sharing an id.
        EXPECT_TRUE(seen.insert(info.id).second) << "duplicate id " << info.id << " " << info.name;
        const auto it = known.find(info.id);
        if (it == known.end()) {
            // Effect parameters sit between the organ block and the modulation slots.
            EXPECT_EQ(info.module.rfind("Effects", 0), 0u) << info.name;
            // Exactly 39 organ parameters must have been met, so effects can only stand after gain
            // and before mod_src_1. An effect found anywhere else sees another count and fails.
            EXPECT_EQ(organ_order.size(), 39u) << info.name;
            effects_seen = true;
            // Effect parameters are optional and not listed by name, so they skip the group, name
            // and range checks below.
            continue;
        }
        organ_order.push_back(it->second);
        const auto expected = std::find_if(organ_params().begin(), organ_params().end(),
                                           [&](const auto& p) { return p.first == it->second; });
        EXPECT_EQ(info.module, expected->second) << it->second;
        EXPECT_FALSE(info.name.empty()) << it->second;
        EXPECT_LE(info.min, info.default_value) << it->second;
        EXPECT_LE(info.default_value, info.max) << it->second;
    }
    std::vector<std::string> expected_order;
    for (const auto& p : organ_params()) expected_order.push_back(p.first);
    // Comparing whole vectors catches a missing, extra or swapped parameter at once.
    EXPECT_EQ(organ_order, expected_order);
    EXPECT_EQ(organ_order.size(), 52u);
    if (!effects_seen) {
        // Without effects nothing else may be present, so the full list is as long as the organ
        // list.
        EXPECT_EQ(params.size(), 52u);
    }
}

// Walks all remote control pages and checks that each automatable, visible parameter is mapped
// exactly once and that no other listed parameter is mapped.
TEST_F(RavelinoDescribe, RemoteControlPagesGatherArraysAndCoverAutomatableParams) {
    const auto* remote = static_cast<const clap_plugin_remote_controls_t*>(
        plugin->extension(CLAP_EXT_REMOTE_CONTROLS));
    ASSERT_NE(remote, nullptr);
    std::map<std::string, std::vector<clap_id>> pages;
    std::set<clap_id> mapped;
    for (std::uint32_t i = 0; i < remote->count(plugin->plugin()); ++i) {
        clap_remote_controls_page_t page{};
        ASSERT_TRUE(remote->get(plugin->plugin(), i, &page));
        EXPECT_EQ(page.page_id, i);
        for (clap_id id : page.param_ids) {
            // A page has a fixed number of slots, and those it leaves free hold the invalid id.
            if (id == CLAP_INVALID_ID) continue;
            EXPECT_TRUE(mapped.insert(id).second) << "mapped twice: " << id;
            // Ids are gathered by page name in slot order. Pages that share a name are joined, so
            // an array spread over several pages would still read as one list.
            pages[page.page_name].push_back(id);
        }
    }
    std::vector<clap_id> sliders;
    for (int i = 1; i <= 6; ++i) sliders.push_back(fnv1a("slider_" + std::to_string(i)));
    EXPECT_EQ(pages["Continental sliders"], sliders);
    for (const auto& info : plugin->params()) {
        const bool automatable =
            (info.flags & CLAP_PARAM_IS_AUTOMATABLE) && !(info.flags & CLAP_PARAM_IS_HIDDEN);
        // mapped is a set, so the count is 0 or 1. The comparison works both ways: an automatable
        // parameter left out fails, and so does a hidden one that is mapped.
        EXPECT_EQ(mapped.count(info.id) == 1, automatable) << info.name;
    }
}

// Prints values across each parameter's range, parses the text and prints again. Continuous values
// may lose digits on the way, so their texts are compared, while stepped values must come back
// exactly.
TEST_F(RavelinoDescribe, ValueTextsRoundTripForEveryParameter) {
    for (const auto& info : plugin->params()) {
        const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        for (const double position : text_sweep_positions()) {
            // Maps a position from 0 to 1 onto the range. For a range of 0 to 4, position 0.5
            // gives 2; a stepped parameter is then rounded to a whole step.
            double value = info.min + (info.max - info.min) * position;
            if (stepped) value = std::round(value);
            const auto text = plugin->value_to_text(info.id, value);
            ASSERT_TRUE(text.has_value()) << info.name;
            // What the parameter shows is what a host sends back from its text field.
            const auto back = plugin->text_to_value(info.id, *text);
            ASSERT_TRUE(back.has_value()) << info.name << " refuses its own text '" << *text << "'";
            // The text is a fixed point: parsing it and printing again gives the same text, so
            // the value lands within the text's printed precision.
            EXPECT_EQ(plugin->value_to_text(info.id, *back), text) << info.name << " at " << value;
            if (stepped) {
                EXPECT_EQ(*back, value) << info.name << " '" << *text << "'";
            }
        }
        const auto current = plugin->param_value(info.id);
        ASSERT_TRUE(current.has_value()) << info.name;
        // Converting texts must not set anything: after the whole sweep the parameter still holds
        // its default.
        EXPECT_EQ(*current, info.default_value) << info.name;
    }
    EXPECT_EQ(plugin->value_to_text(fnv1a("model"), 1.0), "Compact");
    EXPECT_FALSE(plugin->param_value(fnv1a("no_such_param")).has_value());
    // An unknown choice name has to be refused, not turned into some fallback value.
    EXPECT_FALSE(plugin->text_to_value(fnv1a("model"), "Harmonium").has_value());
}

}  // namespace
}  // namespace host_tests
