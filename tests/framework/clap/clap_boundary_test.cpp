/*
 * Puts a plug-in that throws on demand behind the CLAP C calls and checks that a throw comes back
 * as the failing call's own failure value. A namespace-level switch picks the throwing operation;
 * the plug-in consults it before forwarding to its base, and the fixture creates instances through
 * the factory and destroys the latest one after the test. The other tests use the same plug-in to
 * send chosen process statuses and a declared remote page out through the C interface.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/clap/clap_fixture.h"

namespace fake {
namespace {

// Throws from whichever operation the test names; nothing may cross the C ABI.
enum class ThrowIn { Nothing, Constructor, Initialize, Reset, Process };
// Global because the constructor runs inside the factory call, before a test has an object to
// configure.
ThrowIn throw_in = ThrowIn::Nothing;

void maybe_throw(ThrowIn where) {
    if (throw_in == where) throw std::runtime_error("boom");
}

class ThrowingPlugin : public FakePlugin {
  public:
    ThrowingPlugin() { maybe_throw(ThrowIn::Constructor); }
    bool initialize(float rate) {
        maybe_throw(ThrowIn::Initialize);
        return FakePlugin::initialize(rate);
    }
    void reset() {
        maybe_throw(ThrowIn::Reset);
        FakePlugin::reset();
    }
    framework::ProcessStatus process(framework::AudioBuffer& buffer,
                                     framework::ProcessContext& context) {
        maybe_throw(ThrowIn::Process);
        // The base still does its work, but its status is dropped in favour of the one the test
        // chose.
        FakePlugin::process(buffer, context);
        return next_status;
    }
    // Pages a plug-in declares itself replace the generic ones.
    static std::span<const framework::RemoteControlsPage> remote_controls() {
        // Static storage keeps the returned span valid after the call; nullptr fills the unused
        // slots.
        static const framework::RemoteControlsPage pages[] = {
            {"Main",
             "Tone",
             {"gain", "model", "no_such_param", nullptr, nullptr, nullptr, nullptr, nullptr}}};
        return pages;
    }
    framework::ProcessStatus next_status = framework::ProcessStatus::Continue;
};

using ThrowingEntry = framework::clap::Entry<ThrowingPlugin>;

class ClapBoundary : public ::testing::Test {
  protected:
    void TearDown() override {
        throw_in = ThrowIn::Nothing;
        if (plugin != nullptr) plugin->destroy(plugin);
    }
    // Overwrites the stored pointer, so a test may call it again only after a null result:
    // TearDown destroys just the latest instance.
    const clap_plugin_t* create() {
        plugin = ThrowingEntry::FACTORY.create_plugin(&ThrowingEntry::FACTORY, host.host(),
                                                      "org.example.fake");
        if (plugin != nullptr) {
            EXPECT_TRUE(plugin->init(plugin));
        }
        return plugin;
    }
    // Needs a non-null plugin made by ThrowingEntry, since static_cast does not check the
    // wrapper's type at run time.
    ThrowingPlugin& throwing() {
        return static_cast<framework::clap::Wrapper<ThrowingPlugin>*>(
                   framework::clap::Instance::from(plugin))
            ->plugin();
    }
    TestHost host;
    const clap_plugin_t* plugin = nullptr;
};

TEST_F(ClapBoundary, ExceptionsBecomeFailureValues) {
    throw_in = ThrowIn::Constructor;
    EXPECT_EQ(create(), nullptr);

    throw_in = ThrowIn::Initialize;
    ASSERT_NE(create(), nullptr);
    EXPECT_FALSE(plugin->activate(plugin, 48000.0, 1, 256));

    // Reset is expected to run in start_processing, not in activate, which must also succeed here
    // after its earlier failure.
    throw_in = ThrowIn::Reset;
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
    EXPECT_FALSE(plugin->start_processing(plugin));

    throw_in = ThrowIn::Nothing;
    ASSERT_TRUE(plugin->start_processing(plugin));
    throw_in = ThrowIn::Process;
    EXPECT_EQ(run_process(plugin, 64, 2, EventList{}).status, CLAP_PROCESS_ERROR);
    // An error must not stick: the same running instance has to process normally on the next call.
    throw_in = ThrowIn::Nothing;
    EXPECT_EQ(run_process(plugin, 64, 2, EventList{}).status, CLAP_PROCESS_CONTINUE);
}

TEST_F(ClapBoundary, PluginStatusReachesTheHost) {
    ASSERT_NE(create(), nullptr);
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));
    using framework::ProcessStatus;
    const std::pair<ProcessStatus, clap_process_status> table[] = {
        {ProcessStatus::Continue, CLAP_PROCESS_CONTINUE},
        {ProcessStatus::ContinueIfNotQuiet, CLAP_PROCESS_CONTINUE_IF_NOT_QUIET},
        {ProcessStatus::Tail, CLAP_PROCESS_TAIL},
        {ProcessStatus::Sleep, CLAP_PROCESS_SLEEP},
        {ProcessStatus::Error, CLAP_PROCESS_ERROR},
    };
    for (const auto& [status, expected] : table) {
        throwing().next_status = status;
        EXPECT_EQ(run_process(plugin, 64, 2, EventList{}).status, expected);
    }
}

TEST_F(ClapBoundary, DeclaredRemotePagesAreUsed) {
    ASSERT_NE(create(), nullptr);
    const auto* remote = static_cast<const clap_plugin_remote_controls_t*>(
        plugin->get_extension(plugin, CLAP_EXT_REMOTE_CONTROLS));
    ASSERT_EQ(remote->count(plugin), 1u);
    clap_remote_controls_page_t page{};
    ASSERT_TRUE(remote->get(plugin, 0, &page));
    EXPECT_STREQ(page.section_name, "Main");
    EXPECT_STREQ(page.page_name, "Tone");
    EXPECT_EQ(page.param_ids[0], framework::params::clap_param_id("gain"));
    EXPECT_EQ(page.param_ids[1], framework::params::clap_param_id("model"));
    EXPECT_EQ(page.param_ids[2], CLAP_INVALID_ID);  // unknown ids stay empty
    // This slot was declared as nullptr, unlike the unknown name before it, yet both must read as
    // invalid.
    EXPECT_EQ(page.param_ids[3], CLAP_INVALID_ID);
}

}  // namespace
}  // namespace fake
