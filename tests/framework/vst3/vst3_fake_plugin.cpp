/*
 * Implements the fake plug-in whose declared values and recorded calls the wrapper tests compare
 * against. The constructor of FakeParams fixes names, ranges and flags, and param_map() gives
 * those parameters their ids and groups. FakePlugin shares one FakeParams with the wrapper and
 * logs each initialize and process call in public vectors, which tests read afterwards.
 */
#include "framework/vst3/vst3_fake_plugin.h"

#include <array>

#include "clap/denormals.h"
#include "params/range.h"

namespace vst3_fake {

using namespace framework;
using namespace framework::params;

namespace {
constexpr std::array<const char*, 1> FEATURES = {"instrument"};
}

FakeParams::FakeParams()
    : gain(FloatParam("Gain", 0.5f, FloatRange::skewed(0.0f, 2.0f, 0.5f)).with_unit("dB")),
      octave("Octave", 0, IntRange::linear(-2, 2)),
      hold(BoolParam("Hold", true).non_automatable()),
      model("Model", 1,
            std::vector<EnumVariant>{{"continental", "Continental"}, {"compact", "Compact"}}),
      secret(FloatParam("Secret", 0.25f, FloatRange::linear(0.0f, 1.0f)).hidden()) {}

// The order matters: the component test matches parameters by index. Entries point at members, so
// the map is usable only while this object lives.
ParamMap FakeParams::param_map() {
    return {{"gain", &gain, ""},
            {"octave", &octave, "Voice"},
            {"hold", &hold, "Voice"},
            {"model", &model, "Voice/Model"},
            {"secret", &secret, ""}};
}

const PluginInfo& FakePlugin::info() {
    // Built once on first use, so the returned reference stays valid for the rest of the program.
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
        .vst3_class_id = {'t', 'e', 's', 't', 's', '_', 'f', 'a', 'k', 'e', '_', 'c', 'l', 'a', 's',
                          's'},
        .vst3_subcategories = "Instrument|Synth",
    };
    return info;
}

FakePlugin::FakePlugin() : params_(std::make_shared<FakeParams>()) {
    // Keeps the first 1024 push_back calls in process() from reallocating the vector.
    calls.reserve(1024);
}

bool FakePlugin::initialize(float sample_rate) {
    initialized_rates.push_back(sample_rate);
    return true;
}

ProcessStatus FakePlugin::process(AudioBuffer& buffer, ProcessContext& context) {
    CallRecord record;
    record.frames = buffer.frames;
    record.channels = buffer.channel_count;
    record.tempo = context.transport.tempo;
    record.gain = params_->gain.value();
    record.octave = params_->octave.value();
    record.ftz = clap::flush_denormals_active();
    NoteEvent event;
    while (context.events.next(event)) record.events.push_back(event);
    // Each channel gets its own constant, 1.0 for the first and 2.0 for the second, so swapped,
    // missing or partly written channels show in the output.
    for (std::uint32_t c = 0; c < buffer.channel_count; ++c) {
        for (std::uint32_t i = 0; i < buffer.frames; ++i)
            buffer.channels[c][i] = static_cast<float>(c + 1);
    }
    // Stored before the hook runs, so code in inside_process already finds the current call as the
    // last record.
    calls.push_back(std::move(record));
    if (inside_process) inside_process();
    return ProcessStatus::Continue;
}

}  // namespace vst3_fake
