// The instance as edit controller: parameters, their texts, MIDI mapping, units, the saved
// state, and the edits of the plug-in's own editor.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "log.h"
#include "state.h"
#include "vst3/component.h"
#include "vst3/plug_view.h"
#include "vst3/streams.h"
#include "vst3/utf16.h"

namespace framework::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A process call lasts a block; a load that waits longer than this for one to end applies
// anyway (the values are atomics, so the worst case is a block that sees both).
constexpr auto MAX_WAIT_FOR_PROCESS = std::chrono::seconds(2);

float unit_clamp(double value) {
    // fmax drops NaN; the setters turn the NaN they never see here into the default anyway.
    return static_cast<float>(std::fmin(std::fmax(value, 0.0), 1.0));
}

// What a normalized value becomes once stored: clamped, converted and snapped.
float snapped(const params::Param& param, double value) {
    return param.preview_normalized(param.preview_plain(unit_clamp(value)));
}

}  // namespace

const ParamEntry* Component::find_param(ParamID id) const {
    return lookup(id).entry;
}

Component::HostParam Component::lookup(ParamID id) const {
    const auto it =
        std::lower_bound(by_id_.begin(), by_id_.end(), std::pair<ParamID, std::uint32_t>{id, 0});
    if (it == by_id_.end() || it->first != id) return {};
    if (it->second < params_.size()) return {&params_[it->second], std::nullopt};
    return {nullptr, it->second - params_.size()};
}

int32 PLUGIN_API Component::getParameterCount() {
    return static_cast<int32>(params_.size() + MIDI_CONTROLLERS.size());
}

tresult PLUGIN_API Component::getParameterInfo(int32 index, ParameterInfo& info) {
    try {
        if (index < 0 ||
            static_cast<std::size_t>(index) >= params_.size() + MIDI_CONTROLLERS.size()) {
            return kInvalidArgument;
        }
        info = ParameterInfo{};
        const auto i = static_cast<std::size_t>(index);
        if (i >= params_.size()) {
            const MidiController& controller = MIDI_CONTROLLERS[i - params_.size()];
            info.id = midi_param_id(i - params_.size());
            copy_utf16(info.title, controller.title);
            copy_utf16(info.shortTitle, controller.title);
            info.stepCount = 0;
            info.defaultNormalizedValue = controller.default_value;
            info.unitId = kRootUnitId;
            info.flags = ParameterInfo::kIsHidden;
            return kResultOk;
        }
        const ParamEntry& entry = params_[i];
        const params::Param& param = *entry.param;
        info.id = entry.id;
        copy_utf16(info.title, param.name());
        copy_utf16(info.shortTitle, param.name());
        copy_utf16(info.units, param.unit());
        info.stepCount =
            static_cast<int32>(std::min<std::uint32_t>(param.step_count(), 0x7fff'ffffu));
        info.defaultNormalizedValue = param.default_normalized();
        info.unitId = entry.unit;
        int32 flags = 0;
        if (param.is_automatable()) flags |= ParameterInfo::kCanAutomate;
        if (param.is_hidden()) flags |= ParameterInfo::kIsHidden;
        if (param.kind() == params::ParamKind::Enum) flags |= ParameterInfo::kIsList;
        info.flags = flags;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Component::getParamStringByValue(ParamID id, ParamValue value, String128 text) {
    try {
        if (text == nullptr) return kInvalidArgument;
        const HostParam target = lookup(id);
        if (target.entry != nullptr) {
            const params::Param& param = *target.entry->param;
            copy_utf16(text, 128, param.normalized_to_text(snapped(param, value), true));
            return kResultOk;
        }
        if (target.midi) {
            copy_utf16(text, 128,
                       std::to_string(static_cast<int>(std::lround(unit_clamp(value) * 127.0f))));
            return kResultOk;
        }
        return kInvalidArgument;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Component::getParamValueByString(ParamID id, TChar* text, ParamValue& value) {
    try {
        const HostParam target = lookup(id);
        if (target.entry == nullptr || text == nullptr) return kInvalidArgument;
        const std::optional<float> normalized =
            target.entry->param->text_to_normalized(to_utf8(text, 4096));
        if (!normalized) return kResultFalse;
        value = *normalized;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

ParamValue PLUGIN_API Component::normalizedParamToPlain(ParamID id, ParamValue value) {
    const HostParam target = lookup(id);
    if (target.entry == nullptr) return value;
    return target.entry->param->preview_plain(unit_clamp(value));
}

ParamValue PLUGIN_API Component::plainParamToNormalized(ParamID id, ParamValue plain) {
    const HostParam target = lookup(id);
    if (target.entry == nullptr) return plain;
    return target.entry->param->preview_normalized(plain);
}

ParamValue PLUGIN_API Component::getParamNormalized(ParamID id) {
    const HostParam target = lookup(id);
    if (target.entry != nullptr) return target.entry->param->normalized();
    if (target.midi) return midi_values_[*target.midi].load(std::memory_order_relaxed);
    return 0.0;
}

tresult PLUGIN_API Component::setParamNormalized(ParamID id, ParamValue value) {
    const HostParam target = lookup(id);
    if (target.entry != nullptr) {
        target.entry->param->set_normalized(static_cast<float>(value));
        notify_values_changed();
        return kResultOk;
    }
    if (target.midi) {
        midi_values_[*target.midi].store(unit_clamp(value), std::memory_order_relaxed);
        return kResultOk;
    }
    return kInvalidArgument;
}

tresult PLUGIN_API Component::setComponentHandler(IComponentHandler* handler) {
    if (handler == handler_) return kResultOk;
    if (handler != nullptr) handler->addRef();
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    return kResultOk;
}

IPlugView* PLUGIN_API Component::createView(FIDString name) {
    try {
        if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0 || !gui_context_ ||
            view_ != nullptr) {
            return nullptr;
        }
        view_ = new PlugView(*this, *editor_, editor_->state(), gui_context_);
        return view_;
    } catch (...) {
        return nullptr;
    }
}

void Component::view_closed(const PlugView* view) {
    if (view_ == view) view_ = nullptr;
}

tresult PLUGIN_API Component::getMidiControllerAssignment(int32 bus, int16 channel,
                                                          CtrlNumber controller, ParamID& id) {
    if (bus != 0 || channel < 0 || channel > 15) return kResultFalse;
    const std::optional<std::size_t> index = midi_controller_index(controller);
    if (!index) return kResultFalse;
    id = midi_param_id(*index);
    return kResultTrue;
}

int32 PLUGIN_API Component::getUnitCount() {
    // The root unit, then one per group.
    return static_cast<int32>(1 + (units_ ? units_->units().size() : 0));
}

tresult PLUGIN_API Component::getUnitInfo(int32 index, UnitInfo& info) {
    try {
        if (index < 0 || index >= getUnitCount()) return kInvalidArgument;
        info = UnitInfo{};
        info.programListId = kNoProgramListId;
        if (index == 0) {
            info.id = kRootUnitId;
            info.parentUnitId = kNoParentUnitId;
            copy_utf16(info.name, "Root");
            return kResultOk;
        }
        const Unit& unit = units_->units()[static_cast<std::size_t>(index - 1)];
        info.id = unit.id;
        info.parentUnitId = unit.parent;
        copy_utf16(info.name, unit.name);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Component::selectUnit(UnitID id) {
    selected_unit_ = id;
    return kResultOk;
}

tresult PLUGIN_API Component::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unit) {
    unit = kRootUnitId;
    return kResultOk;
}

tresult Component::component_get_state(IBStream* state) {
    try {
        if (!param_tree_ || state == nullptr) return kResultFalse;
        const std::string json =
            save_state(*param_tree_, info_.version != nullptr ? info_.version : "");
        return write_all(state, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()})
                   ? kResultOk
                   : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult Component::component_set_state(IBStream* state) {
    return load_state_from(state);
}

// The controller mirrors the same values, so the component's record keeps it in step.
tresult PLUGIN_API Component::setComponentState(IBStream* state) {
    return load_state_from(state);
}

// Everything lives in the component's record; the controller keeps nothing of its own.
tresult Component::controller_set_state(IBStream*) {
    return kResultOk;
}
tresult Component::controller_get_state(IBStream*) {
    return kResultOk;
}

// The host is not told of the new values, neither here nor later: every load is the host's
// own (setState, then setComponentState with the same record, as a host loading a preset or
// a project does), and the host reads the values back itself once its call returns. A
// restartComponent from inside the call would re-enter a host that holds its locks around
// setState and wait on them for good.
tresult Component::load_state_from(IBStream* state) {
    try {
        if (!param_tree_ || state == nullptr) return kResultFalse;
        // Read and checked in one pass to the stream's end, before anything changes.
        const std::optional<StateRecord> record = read_state_to_end(
            *param_tree_,
            [state](void* buffer, std::uint64_t size) { return read_some(state, buffer, size); });
        if (!record) {
            log::warn("framework::vst3", "Failed to load state: the record was not accepted");
            return kResultFalse;
        }
        // Park the restore until the block running now has ended, so that block never sees
        // half of the old sound and half of the new one. A host processing back to back is
        // never waited on beyond that one call.
        if (!process_gate_.wait_for_running_call(MAX_WAIT_FOR_PROCESS))
            log::warn("framework::vst3",
                      "state load: the running block did not end; applying anyway");
        record->apply(*param_tree_);
        notify_values_changed();
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

void Component::notify_values_changed() const {
    // The editor's hook must not carry an exception into the host.
    try {
        if (editor_) editor_->param_values_changed();
    } catch (...) {
    }
}

bool Component::begin_set_parameter(const params::Param& param) {
    const auto it = std::find_if(params_.begin(), params_.end(),
                                 [&](const ParamEntry& e) { return e.param == &param; });
    if (it == params_.end()) return false;
    return handler_ == nullptr || handler_->beginEdit(it->id) == kResultOk;
}

bool Component::set_parameter_normalized(const params::Param& param, float normalized) {
    const auto it = std::find_if(params_.begin(), params_.end(),
                                 [&](const ParamEntry& e) { return e.param == &param; });
    if (it == params_.end()) return false;
    it->param->set_normalized(normalized);
    notify_values_changed();
    return handler_ == nullptr ||
           handler_->performEdit(it->id, it->param->normalized()) == kResultOk;
}

bool Component::end_set_parameter(const params::Param& param) {
    const auto it = std::find_if(params_.begin(), params_.end(),
                                 [&](const ParamEntry& e) { return e.param == &param; });
    if (it == params_.end()) return false;
    return handler_ == nullptr || handler_->endEdit(it->id) == kResultOk;
}

}  // namespace framework::vst3
