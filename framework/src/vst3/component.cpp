// The instance's identity, lifecycle, buses and bus arrangements.
#include "vst3/component.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "log.h"
#include "vst3/plug_view.h"
#include "vst3/utf16.h"

namespace framework::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Rates below this count as this rate, as the engine builds for no less.
constexpr double MIN_SAMPLE_RATE = 8000.0;

}  // namespace

// The event and point buffers get their full length here, before attach has supplied any
// parameters. Each MIDI controller value starts at its table default rather than zero.
Component::Component(const PluginInfo& info) : info_(info) {
    for (std::size_t i = 0; i < MIDI_CONTROLLERS.size(); ++i) {
        midi_values_[i].store(MIDI_CONTROLLERS[i].default_value, std::memory_order_relaxed);
    }
    events_.resize(EVENT_CAPACITY);
    points_.resize(POINT_CAPACITY);
    piece_events_.resize(EVENT_CAPACITY);
}

// The GUI context is held by shared_ptr and was built with a reference to this component, so it is
// detached first in case another owner outlives the component. The handler is released here only
// if terminate has not already done so and cleared the pointer.
Component::~Component() {
    if (gui_context_) gui_context_->detach();
    if (handler_ != nullptr) handler_->release();
}

// Order matters: the parameter map comes first, then the units built from it, then the parameter
// list that asks those units for each group, and last the id index over that list. A null tree
// leaves out its map, and an editor that cannot open or has no state gets no GUI context.
void Component::attach(std::shared_ptr<params::Params> params, std::unique_ptr<Editor> editor) {
    param_tree_ = std::move(params);
    editor_ = std::move(editor);
    if (editor_ && editor_->can_open() && editor_->state())
        gui_context_ = std::make_shared<Vst3GuiContext>(*this);
    if (param_tree_) param_map_ = param_tree_->param_map();
    units_.emplace(param_map_);
    params_.reserve(param_map_.size());
    // Entries without a parameter are left out, so a position in params_ may differ from the
    // position in param_map_.
    for (const params::ParamMapEntry& entry : param_map_) {
        if (entry.param == nullptr) continue;
        params_.push_back(
            {params::vst3_param_id(entry.id), entry.param, entry.id, units_->unit_of(entry.group)});
    }
    // One index space covers both kinds: values below params_.size() are parameters, the rest are
    // MIDI controllers. With 10 parameters, controller 3 is stored as index 13.
    by_id_.reserve(params_.size() + MIDI_CONTROLLERS.size());
    for (std::uint32_t i = 0; i < params_.size(); ++i) by_id_.emplace_back(params_[i].id, i);
    for (std::size_t i = 0; i < MIDI_CONTROLLERS.size(); ++i) {
        by_id_.emplace_back(midi_param_id(i), static_cast<std::uint32_t>(params_.size() + i));
    }
    // Pairs sort by id, then by index, which puts equal ids side by side for the check below, a
    // parameter ahead of a MIDI controller.
    std::sort(by_id_.begin(), by_id_.end());
    if (auto collision = params::find_id_collision(param_map_)) {
        log::error("framework::vst3", "parameter ids collide: " + *collision);
    }
    // This also catches a clash between a parameter and a MIDI controller id. Clashes are only
    // logged, and both entries stay in the list.
    for (std::size_t i = 1; i < by_id_.size(); ++i) {
        if (by_id_[i].first == by_id_[i - 1].first) {
            log::error("framework::vst3",
                       "two parameters share the VST3 id " + std::to_string(by_id_[i].first));
        }
    }
}

// Each interface is a separate base with its own address, so the cast must happen before the
// pointer becomes void*. FUnknown goes through IComponent each time, which gives callers one
// stable identity pointer. An unknown id stores null and takes no reference.
tresult PLUGIN_API Component::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPluginBase_iid) ||
        same_iid(iid, IComponent_iid)) {
        found = static_cast<IComponent*>(this);
    } else if (same_iid(iid, IEditController_iid)) {
        found = static_cast<IEditController*>(this);
    } else if (same_iid(iid, IAudioProcessor_iid)) {
        found = static_cast<IAudioProcessor*>(this);
    } else if (same_iid(iid, IProcessContextRequirements_iid)) {
        found = static_cast<IProcessContextRequirements*>(this);
    } else if (same_iid(iid, IMidiMapping_iid)) {
        found = static_cast<IMidiMapping*>(this);
    } else if (same_iid(iid, IUnitInfo_iid)) {
        found = static_cast<IUnitInfo*>(this);
    } else if (same_iid(iid, IConnectionPoint_iid)) {
        found = static_cast<IConnectionPoint*>(this);
    }
    *obj = found;
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Component::addRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The acquire-release order makes writes by other former holders visible before the delete. The
// count is kept in a local because refs_ no longer exists afterwards.
uint32 PLUGIN_API Component::release() {
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
    return left;
}

tresult PLUGIN_API Component::initialize(FUnknown*) {
    return kResultOk;
}

tresult PLUGIN_API Component::terminate() {
    active_.store(false);
    processing_.store(false);
    if (handler_ != nullptr) {
        handler_->release();
        // Clearing the pointer keeps a second terminate, or the destructor, from releasing the
        // handler again.
        handler_ = nullptr;
    }
    return kResultOk;
}

// The controller is this very object; there is no separate controller class.
tresult PLUGIN_API Component::getControllerClassId(TUID) {
    return kResultFalse;
}

tresult PLUGIN_API Component::setIoMode(IoMode) {
    return kResultOk;
}

int32 PLUGIN_API Component::getBusCount(MediaType type, BusDirection dir) {
    if (type == kAudio && dir == kOutput) return 1;
    if (type == kEvent && dir == kInput) return 1;
    return 0;
}

tresult PLUGIN_API Component::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                         BusInfo& bus) {
    // No type and direction has more than one bus, so index 0 is the only valid one.
    if (index != 0 || getBusCount(type, dir) == 0) return kInvalidArgument;
    const bool audio = type == kAudio;
    bus = BusInfo{};
    bus.mediaType = type;
    bus.direction = dir;
    // An event bus counts MIDI channels.
    bus.channelCount = audio ? 2 : 16;
    copy_utf16(bus.name, audio ? OUTPUT_BUS_NAME : EVENT_BUS_NAME);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

// Only checks that the bus exists; the requested state is not stored.
tresult PLUGIN_API Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
    return getBusCount(type, dir) > index && index >= 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Component::setActive(TBool state) {
    try {
        if (state == 0) {
            processing_.store(false);
            active_.store(false);
            return kResultOk;
        }
        // Activating twice does not rebuild, so a rate set in between takes effect only after a
        // deactivation.
        if (active_.load()) return kResultOk;
        // A rate of 4000 becomes 8000, while 44100 passes unchanged.
        const auto rate = static_cast<float>(std::fmax(setup_rate_, MIN_SAMPLE_RATE));
        if (!plugin_initialize(rate)) return kResultFalse;
        params::set_sample_rate(param_map_, rate);
        // Set last, so a failed or throwing initialization leaves the instance inactive.
        active_.store(true);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Component::setBusArrangements(SpeakerArrangement*, int32 input_count,
                                                 SpeakerArrangement* outputs, int32 output_count) {
    // The one layout there is: nothing in, stereo out.
    if (input_count == 0 && output_count == 1 && outputs != nullptr &&
        outputs[0] == SpeakerArr::kStereo) {
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API Component::getBusArrangement(BusDirection dir, int32 index,
                                                SpeakerArrangement& arrangement) {
    if (dir != kOutput || index != 0) return kInvalidArgument;
    arrangement = SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API Component::canProcessSampleSize(int32 size) {
    return size == kSample32 ? kResultTrue : kResultFalse;
}

// Only stores the rate, which setActive uses at the next activation. A refused set-up leaves the
// earlier rate in place.
tresult PLUGIN_API Component::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    // Without a finite rate there is nothing to build for: refuse instead of guessing.
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate > static_cast<double>(FLT_MAX)) {
        // Logging may throw, and no exception may cross into the host.
        try {
            log::warn("framework::vst3",
                      "processing set-up refused: the sample rate is not a finite number");
        } catch (...) {
        }
        return kResultFalse;
    }
    setup_rate_ = setup.sampleRate;
    return kResultOk;
}

tresult PLUGIN_API Component::setProcessing(TBool state) {
    try {
        if (state == 0) {
            processing_.store(false);
            return kResultOk;
        }
        // Starting requires a successful setActive first; stopping is accepted in any state.
        if (!active_.load()) return kNotInitialized;
        // The engine and the smoothers are reset before the flag is raised, so processing_ is not
        // set if a reset throws.
        plugin_reset();
        params::reset_smoothers(param_map_);
        processing_.store(true);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// The peer is checked for null but not kept, so disconnect has nothing to undo.
tresult PLUGIN_API Component::connect(IConnectionPoint* other) {
    return other != nullptr ? kResultOk : kInvalidArgument;
}
tresult PLUGIN_API Component::disconnect(IConnectionPoint*) {
    return kResultOk;
}
tresult PLUGIN_API Component::notify(IMessage*) {
    return kResultFalse;
}

}  // namespace framework::vst3
