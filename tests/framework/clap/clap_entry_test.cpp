/*
 * Follows the path a host takes into the plug-in, from entry to factory to descriptor to instance,
 * and then through the extension tables of a live instance. The early tests call the factory
 * directly; the later ones use a fixture that supplies the instance and a typed extension lookup.
 * Along the way, unknown ids, null arguments and indexes past the end must be refused with null or
 * false. The expected texts and parameter names mirror the fake plug-in's own declarations, so the
 * two must change together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/clap/clap_fixture.h"

namespace fake {
namespace {

TEST(ClapEntry, AnswersOnlyThePluginFactory) {
    const clap_plugin_entry_t* entry = framework::clap::entry<FakePlugin>();
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->clap_version.minor, 2u);
    EXPECT_EQ(entry->clap_version.revision, 2u);
    // The path is made up, so init has to succeed without reading anything from it.
    ASSERT_TRUE(entry->init("/nowhere/Fake.clap"));
    EXPECT_NE(entry->get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    // This id and the next name other factories, and null must be turned down before any string
    // comparison.
    EXPECT_EQ(entry->get_factory("clap.plugin-factory.draft"), nullptr);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
    entry->deinit();
}

TEST(ClapEntry, DescriptorCarriesThePluginConstants) {
    const auto* factory = static_cast<const clap_plugin_factory_t*>(
        framework::clap::entry<FakePlugin>()->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // With a count of one, index 1 is the first past the end.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 2u);
    EXPECT_STREQ(d->id, "org.example.fake");
    EXPECT_STREQ(d->name, "Fake");
    EXPECT_STREQ(d->vendor, "Tests");
    EXPECT_STREQ(d->url, "https://example.org/fake");
    EXPECT_STREQ(d->manual_url, d->url);
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, "1.2.3");
    EXPECT_STREQ(d->description, "A fake for the wrapper tests");
    // The feature list has no count; a host walks it until the null entry, so the terminator at
    // index 2 is part of the contract.
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "instrument");
    EXPECT_STREQ(d->features[1], "synthesizer");
    EXPECT_EQ(d->features[2], nullptr);
    // The descriptor object stays put: asking again gives the same record.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), d);
}

TEST(ClapEntry, CreatesOnlyForTheExactId) {
    TestHost host;
    const auto& factory = FakeEntry::FACTORY;
    // These near misses rule out matching by prefix, trimming spaces or ignoring case.
    for (const char* id : {"org.example.fak", "org.example.fake ", "ORG.EXAMPLE.FAKE", ""}) {
        EXPECT_EQ(factory.create_plugin(&factory, host.host(), id), nullptr) << '"' << id << '"';
    }
    EXPECT_EQ(factory.create_plugin(&factory, host.host(), nullptr), nullptr);
    // Even with the right id, creation needs a host, because the instance would have nothing to
    // call back.
    EXPECT_EQ(factory.create_plugin(&factory, nullptr, "org.example.fake"), nullptr);
    const clap_plugin_t* plugin = factory.create_plugin(&factory, host.host(), "org.example.fake");
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->desc->id, "org.example.fake");
    EXPECT_STREQ(plugin->desc->support_url, "");
    // The instance is destroyed without init having been called, which the wrapper has to support.
    plugin->destroy(plugin);
}

using ClapExtensions = ClapInstance;

// The fixture alias gives these tests a suite name of their own. Ids are written out in full to
// pin the exact text, version suffixes such as "/2" included; "clap.params.draft" checks that a
// supported id used as a prefix does not match.
TEST_F(ClapExtensions, OffersTheListedExtensionsAndDeclinesVoiceInfo) {
    for (const char* id : {"clap.audio-ports", "clap.audio-ports-config", "clap.note-ports",
                           "clap.params", "clap.state", "clap.latency", "clap.tail", "clap.render",
                           "clap.remote-controls/2", "clap.track-info/1"}) {
        EXPECT_NE(plugin->get_extension(plugin, id), nullptr) << id;
    }
    for (const char* id :
         {"clap.voice-info", "clap.gui", "clap.thread-check", "clap.params.draft", ""}) {
        EXPECT_EQ(plugin->get_extension(plugin, id), nullptr) << id;
    }
    EXPECT_EQ(plugin->get_extension(plugin, nullptr), nullptr);
}

TEST_F(ClapExtensions, PortsAreOneStereoOutputAndOneNoteInput) {
    const auto* audio = ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    // The bool selects the direction, true for inputs, so this asks for audio inputs and the next
    // line for outputs.
    EXPECT_EQ(audio->count(plugin, true), 0u);
    ASSERT_EQ(audio->count(plugin, false), 1u);
    clap_audio_port_info_t port{};
    ASSERT_TRUE(audio->get(plugin, 0, false, &port));
    EXPECT_EQ(port.channel_count, 2u);
    // Masking tests the main flag alone and leaves the port free to carry others.
    EXPECT_EQ(port.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_STREQ(port.port_type, CLAP_PORT_STEREO);
    // There is no input port whose buffer this output could share.
    EXPECT_EQ(port.in_place_pair, CLAP_INVALID_ID);
    EXPECT_FALSE(audio->get(plugin, 1, false, &port));
    EXPECT_FALSE(audio->get(plugin, 0, true, &port));

    const auto* notes = ext<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    EXPECT_EQ(notes->count(plugin, false), 0u);
    ASSERT_EQ(notes->count(plugin, true), 1u);
    clap_note_port_info_t note{};
    ASSERT_TRUE(notes->get(plugin, 0, true, &note));
    EXPECT_STREQ(note.name, "Note Input");
    // Plain equality means both dialects and no further bits: 1 | 2 = 3.
    EXPECT_EQ(note.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(note.preferred_dialect, static_cast<std::uint32_t>(CLAP_NOTE_DIALECT_CLAP));

    // The single configuration has to agree with the ports checked above: no inputs and one main
    // stereo output.
    const auto* configs = ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_EQ(configs->count(plugin), 1u);
    clap_audio_ports_config_t config{};
    ASSERT_TRUE(configs->get(plugin, 0, &config));
    EXPECT_EQ(config.input_port_count, 0u);
    EXPECT_EQ(config.output_port_count, 1u);
    EXPECT_TRUE(config.has_main_output);
    EXPECT_EQ(config.main_output_channel_count, 2u);
    // Every text of the record is a string, the absent input's port type included.
    ASSERT_NE(config.main_input_port_type, nullptr);
    EXPECT_STREQ(config.main_input_port_type, "");
    ASSERT_NE(config.main_output_port_type, nullptr);
    EXPECT_STREQ(config.main_output_port_type, CLAP_PORT_STEREO);
    // select takes a configuration id, whereas get above took an index; here both are 0.
    EXPECT_TRUE(configs->select(plugin, 0));
    EXPECT_FALSE(configs->select(plugin, 1));

    EXPECT_EQ(ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(plugin), 0u);
    const auto* render = ext<clap_plugin_render_t>(CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(plugin));
    EXPECT_TRUE(render->set(plugin, CLAP_RENDER_OFFLINE));
    // 7 is neither the realtime nor the offline mode, so it must be refused rather than stored.
    EXPECT_FALSE(render->set(plugin, 7));
}

// No pages are declared for this plug-in, so the wrapper builds them, one for each parameter
// group. Slots fill from the front, and the first unused one must hold CLAP_INVALID_ID: "gain"
// stands alone on page 0, so slot 1 is already invalid.
TEST_F(ClapExtensions, RemoteControlsPageThroughAutomatableParamsByGroup) {
    const auto* remote = ext<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_EQ(remote->count(plugin), 2u);
    clap_remote_controls_page_t page{};
    ASSERT_TRUE(remote->get(plugin, 0, &page));
    EXPECT_STREQ(page.page_name, "Fake");
    // The expected ids come from the same name-to-id function, so the test depends on parameter
    // names and not on fixed numbers.
    EXPECT_EQ(page.param_ids[0], framework::params::clap_param_id("gain"));
    EXPECT_EQ(page.param_ids[1], CLAP_INVALID_ID);
    ASSERT_TRUE(remote->get(plugin, 1, &page));
    EXPECT_STREQ(page.page_name, "Voice");
    EXPECT_STREQ(page.section_name, "Voice");
    // "hold" is not automatable, so the page holds octave and model only.
    EXPECT_EQ(page.param_ids[0], framework::params::clap_param_id("octave"));
    EXPECT_EQ(page.param_ids[1], framework::params::clap_param_id("model"));
    EXPECT_EQ(page.param_ids[2], CLAP_INVALID_ID);
    EXPECT_FALSE(remote->get(plugin, 2, &page));
}

}  // namespace
}  // namespace fake
