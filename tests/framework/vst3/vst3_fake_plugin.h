// A tiny plug-in for driving the VST3 wrapper in-process: five parameters in nested groups,
// and a record of every process call (frames, channels, events, tempo, values, FTZ state).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor.h"
#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "params/params.h"
#include "plugin.h"

namespace vst3_fake {

struct FakeParams : framework::params::Params {
    FakeParams();
    framework::params::FloatParam gain;    // "gain", skewed, unit "dB", top level
    framework::params::IntParam octave;    // "octave", group "Voice"
    framework::params::BoolParam hold;     // "hold", group "Voice", not automatable
    framework::params::EnumParam model;    // "model", group "Voice/Model"
    framework::params::FloatParam secret;  // "secret", hidden, top level
    framework::params::ParamMap param_map() override;
};

struct CallRecord {
    std::uint32_t frames = 0;
    std::uint32_t channels = 0;
    std::vector<framework::NoteEvent> events;
    std::optional<double> tempo;
    float gain = 0.0f;  // plain values seen at the start of the call
    std::int32_t octave = 0;
    bool ftz = false;
};

struct FakeEditor : framework::Editor {
    explicit FakeEditor(std::shared_ptr<std::atomic<int>> counter) : changes(std::move(counter)) {}
    void param_values_changed() override { changes->fetch_add(1); }
    std::shared_ptr<std::atomic<int>> changes;
};

class FakePlugin {
  public:
    static const framework::PluginInfo& info();

    FakePlugin();
    std::shared_ptr<framework::params::Params> params() const { return params_; }
    std::unique_ptr<framework::Editor> editor() {
        return std::make_unique<FakeEditor>(editor_changes);
    }
    bool initialize(float sample_rate);
    void reset() { ++resets; }
    framework::ProcessStatus process(framework::AudioBuffer& buffer,
                                     framework::ProcessContext& context);

    std::shared_ptr<FakeParams> params_;
    std::shared_ptr<std::atomic<int>> editor_changes = std::make_shared<std::atomic<int>>(0);
    std::vector<CallRecord> calls;
    std::vector<float> initialized_rates;
    int resets = 0;
    // Runs inside process(), for tests that need to act while the audio thread is busy.
    std::function<void()> inside_process;
};

}  // namespace vst3_fake
