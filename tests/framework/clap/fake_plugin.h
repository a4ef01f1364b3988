// A tiny plug-in for driving the CLAP wrapper in-process: three parameters, and a record of
// every process call (frames, channels, events, tempo, parameter values, FTZ state).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editor.h"
#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "params/params.h"
#include "plugin.h"

namespace fake {

struct FakeParams : framework::params::Params {
    FakeParams();
    framework::params::FloatParam gain;  // skewed, id "gain", top level
    framework::params::IntParam octave;  // id "octave", group "Voice"
    framework::params::BoolParam hold;   // id "hold", group "Voice", not automatable
    framework::params::EnumParam model;  // id "model", group "Voice"
    framework::params::ParamMap param_map() override;
};

struct CallRecord {
    std::uint32_t frames = 0;
    std::uint32_t channels = 0;
    std::vector<framework::NoteEvent> events;
    std::optional<double> tempo;
    float gain = 0.0f;  // plain value seen at the start of the call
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

}  // namespace fake
