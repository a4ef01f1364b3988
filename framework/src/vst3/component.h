// One VST3 plug-in instance: a single object that is the component, the audio processor and
// the edit controller at once, with MIDI mapping, units for the parameter groups and a
// connection point for hosts that insist on one. The plug-in itself sits behind three
// virtual calls, which Wrapper<P> implements, so the ABI-facing code is compiled once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor.h"
#include "params/params.h"
#include "plugin.h"
#include "process.h"
#include "process_gate.h"
#include "vst3/midi_mapping.h"
#include "vst3/sdk.h"
#include "vst3/units.h"

namespace framework::vst3 {

class PlugView;
class Vst3GuiContext;

// One host-visible parameter of the plug-in's map.
struct ParamEntry {
    Steinberg::Vst::ParamID id;
    params::Param* param;
    std::string text_id;
    Steinberg::Vst::UnitID unit;
};

// IComponent and IEditController both declare setState and getState with one signature;
// these two facets give each interface's pair its own implementation.
class ComponentFacet : public Steinberg::Vst::IComponent {
  public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final {
        return component_set_state(state);
    }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final {
        return component_get_state(state);
    }

  protected:
    virtual Steinberg::tresult component_set_state(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult component_get_state(Steinberg::IBStream* state) = 0;
};

class ControllerFacet : public Steinberg::Vst::IEditController {
  public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final {
        return controller_set_state(state);
    }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final {
        return controller_get_state(state);
    }

  protected:
    virtual Steinberg::tresult controller_set_state(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult controller_get_state(Steinberg::IBStream* state) = 0;
};

class Component : public ComponentFacet,
                  public ControllerFacet,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IProcessContextRequirements,
                  public Steinberg::Vst::IMidiMapping,
                  public Steinberg::Vst::IUnitInfo,
                  public Steinberg::Vst::IConnectionPoint {
  public:
    // Note events one host block can carry (controller changes included); later ones are
    // dropped.
    static constexpr std::size_t EVENT_CAPACITY = 4096;
    // Parameter points one host block can split at; the last point of every queue past this
    // still lands, after the block.
    static constexpr std::size_t POINT_CAPACITY = 4096;
    // Output channels passed on to the plug-in; the bus is stereo.
    static constexpr std::size_t MAX_CHANNELS = 8;
    static constexpr const char* OUTPUT_BUS_NAME = "Output";
    static constexpr const char* EVENT_BUS_NAME = "Note Input";

    explicit Component(const PluginInfo& info);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // FUnknown, for every interface at once.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase (shared by the component and the controller).
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent.
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID class_id) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                            Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type,
                                             Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index,
                                             Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& in,
                                                 Steinberg::Vst::RoutingInfo& out) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index,
                                              Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

    // IAudioProcessor.
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 input_count,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 output_count) override;
    Steinberg::tresult PLUGIN_API
    getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                      Steinberg::Vst::SpeakerArrangement& arrangement) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 size) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    // The plug-in keeps itself alive (delay and reverb may ring on): an endless tail.
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return Steinberg::Vst::kInfiniteTail; }

    // IProcessContextRequirements.
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override {
        return IProcessContextRequirements::kNeedTempo;
    }

    // IEditController. Every value the host sees is normalized, 0..1.
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 index,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue value,
                                                        Steinberg::Vst::String128 text) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::TChar* text,
                                                        Steinberg::Vst::ParamValue& value) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    normalizedParamToPlain(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    plainParamToNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plain) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API
    setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IMidiMapping.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 bus,
                                                              Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber controller,
                                                              Steinberg::Vst::ParamID& id) override;

    // IUnitInfo: the parameter groups as units; no programs.
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 index,
                                              Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override { return 0; }
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32,
                                                     Steinberg::Vst::ProgramListInfo&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID, Steinberg::int32,
                                                 Steinberg::Vst::String128) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID, Steinberg::int32,
                                                 Steinberg::Vst::CString,
                                                 Steinberg::Vst::String128) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID,
                                                       Steinberg::int32) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID,
                                                      Steinberg::int32, Steinberg::int16,
                                                      Steinberg::Vst::String128) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override { return selected_unit_; }
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID id) override;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType,
                                               Steinberg::Vst::BusDirection, Steinberg::int32,
                                               Steinberg::int32,
                                               Steinberg::Vst::UnitID& unit) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32, Steinberg::int32,
                                                     Steinberg::IBStream*) override {
        return Steinberg::kResultFalse;
    }

    // IConnectionPoint: component and controller are one object, so there is nothing to say.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // Edits made by the plug-in's own editor: the value is stored and the host hears the
    // gesture through its component handler. Main thread.
    bool begin_set_parameter(const params::Param& param);
    bool set_parameter_normalized(const params::Param& param, float normalized);
    bool end_set_parameter(const params::Param& param);

    // The editor view created by createView("editor") tells us it is gone.
    void view_closed(const PlugView* view);

    [[nodiscard]] bool is_active() const { return active_.load(std::memory_order_relaxed); }
    [[nodiscard]] bool is_processing() const { return processing_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::span<const ParamEntry> params() const { return params_; }
    [[nodiscard]] const ParamEntry* find_param(Steinberg::Vst::ParamID id) const;
    [[nodiscard]] float midi_value(std::size_t index) const {
        return midi_values_[index].load(std::memory_order_relaxed);
    }
    [[nodiscard]] const ProcessGate& process_gate() const { return process_gate_; }

  protected:
    virtual ~Component();
    // Called once by the derived constructor, after the plug-in exists.
    void attach(std::shared_ptr<params::Params> params, std::unique_ptr<Editor> editor);

    virtual bool plugin_initialize(float sample_rate) = 0;
    virtual void plugin_reset() = 0;
    virtual ProcessStatus plugin_process(AudioBuffer& buffer, ProcessContext& context) = 0;

    Steinberg::tresult component_set_state(Steinberg::IBStream* state) override;
    Steinberg::tresult component_get_state(Steinberg::IBStream* state) override;
    Steinberg::tresult controller_set_state(Steinberg::IBStream* state) override;
    Steinberg::tresult controller_get_state(Steinberg::IBStream* state) override;

  private:
    // A controller change or a note event, with its place in the host's order.
    struct TimedEvent {
        NoteEvent event;
        std::uint32_t rank;
    };
    struct TimedPoint {
        std::uint32_t offset;
        std::uint32_t rank;
        std::uint32_t param;  // index into params_
        float value;
    };
    struct Block;

    // Where a host id points: a map parameter (index into params_) or a MIDI controller.
    struct HostParam {
        const ParamEntry* entry = nullptr;
        std::optional<std::size_t> midi;
    };
    [[nodiscard]] HostParam lookup(Steinberg::Vst::ParamID id) const;

    void collect_events(Steinberg::Vst::IEventList* events, std::uint32_t last);
    void collect_points(Steinberg::Vst::IParameterChanges* changes, std::uint32_t last,
                        bool& overflow);
    void apply_last_points(Steinberg::Vst::IParameterChanges* changes);
    void run_piece(Block& block, std::uint32_t end, bool take_all);
    Steinberg::tresult load_state_from(Steinberg::IBStream* state);
    void notify_values_changed() const;

    std::atomic<Steinberg::uint32> refs_{1};
    PluginInfo info_;

    std::shared_ptr<params::Params> param_tree_;
    params::ParamMap param_map_;
    std::vector<ParamEntry> params_;
    std::vector<std::pair<Steinberg::Vst::ParamID, std::uint32_t>>
        by_id_;  // sorted; MIDI after params_
    std::array<std::atomic<float>, MIDI_CONTROLLERS.size()> midi_values_{};
    std::unique_ptr<Editor> editor_;
    std::optional<UnitTree> units_;
    Steinberg::Vst::UnitID selected_unit_ = Steinberg::Vst::kRootUnitId;

    Steinberg::Vst::IComponentHandler* handler_ = nullptr;
    // Present only when the plug-in's editor can open windows; one view at a time.
    std::shared_ptr<Vst3GuiContext> gui_context_;
    PlugView* view_ = nullptr;

    double setup_rate_ = 44100.0;
    std::atomic<bool> active_{false};
    std::atomic<bool> processing_{false};
    // A state load waits until the process call running when it arrived has ended, so a
    // restore lands after that block, even when the host processes back to back.
    ProcessGate process_gate_;

    std::vector<TimedEvent> events_;
    std::size_t event_count_ = 0;
    std::size_t event_pos_ = 0;
    std::vector<TimedPoint> points_;
    std::size_t point_count_ = 0;
    std::vector<NoteEvent> piece_events_;
    std::array<float*, MAX_CHANNELS> piece_channels_{};
};

}  // namespace framework::vst3
