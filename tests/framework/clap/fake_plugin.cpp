/*
 * Implements a predictable plug-in whose behaviour the wrapper tests can read back. Each process
 * call stores what it was given in a CallRecord and writes constant samples. Parameters are shared
 * between the wrapper and the tests through params_, so both see the same live values.
 */
#include "framework/clap/fake_plugin.h"

#include <array>
#include <string_view>

#include "clap/denormals.h"
#include "params/range.h"

namespace fake {

using namespace framework;
using namespace framework::params;

namespace {
constexpr std::array<const char*, 2> FEATURES = {"instrument", "synthesizer"};
}

FakeParams::FakeParams()
    : gain("Gain", 0.5f, FloatRange::skewed(0.0f, 2.0f, 0.5f)),
      octave("Octave", 0, IntRange::linear(-2, 2)),
      hold(BoolParam("Hold", true).non_automatable()),
      model("Model", 0,
            std::vector<EnumVariant>{{"continental", "Continental"}, {"compact", "Compact"}}) {}

ParamMap FakeParams::param_map() {
    // The entries point at members of this object, so the map must not outlive it. Their order is
    // the index order that hosts see.
    return {{"gain", &gain, ""},
            {"octave", &octave, "Voice"},
            {"hold", &hold, "Voice"},
            {"model", &model, "Voice"}};
}

const PluginInfo& FakePlugin::info() {
    // Static, because callers receive a reference. The clap_id has to equal the string
    // ClapInstance passes to the factory.
    static const PluginInfo info{
        .name = "Fake",
        .vendor = "Tests",
        .url = "https://example.org/fake",
        .manual_url = "https://example.org/fake",
        .support_url = nullptr,
        .version = "1.2.3",
        .email = "fake@example.org",
        .clap_id = "org.example.fake",
        .clap_description = "A fake for the wrapper tests",
        .clap_features = FEATURES,
        .vst3_class_id = {'f', 'a', 'k', 'e', '_', 'p', 'l', 'u', 'g', 'i', 'n', '_', 'i', 'd', '_',
                          '1'},
        .vst3_subcategories = "Instrument|Synth",
    };
    return info;
}

FakePlugin::FakePlugin() : params_(std::make_shared<FakeParams>()) {
    // Reserved up front so that adding a record during processing does not move the earlier ones
    // until the count passes 16384.
    calls.reserve(16384);
}

bool FakePlugin::initialize(float sample_rate) {
    // Initialization always succeeds, so a refused activation in the tests comes from the wrapper,
    // and this list stays empty if it refused first.
    initialized_rates.push_back(sample_rate);
    return true;
}

ProcessStatus FakePlugin::process(AudioBuffer& buffer, ProcessContext& context) {
    CallRecord record;
    record.frames = buffer.frames;
    record.channels = buffer.channel_count;
    record.tempo = context.transport.tempo;
    // Read once per call, which is enough because the wrapper splits blocks at parameter changes.
    record.gain = params_->gain.value();
    record.ftz = clap::flush_denormals_active();
    NoteEvent event;
    while (context.events.next(event)) record.events.push_back(event);
    for (std::uint32_t c = 0; c < buffer.channel_count; ++c) {
        for (std::uint32_t i = 0; i < buffer.frames; ++i)
            buffer.channels[c][i] = static_cast<float>(c + 1);
    }
    // Stored before the hook runs, so inside_process already finds the current call in the list.
    calls.push_back(std::move(record));
    if (inside_process) inside_process();
    return ProcessStatus::Continue;
}

}  // namespace fake
