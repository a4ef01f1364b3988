// A small VST3 host: loads a built .vst3 bundle with dlopen as a host does (ModuleEntry,
// GetPluginFactory), creates the one class through the factory, and drives it (set-up,
// activation, processing with note events and parameter points, state through memory
// streams that may move only a few bytes per call, and presets in the .vstpreset layout).
// Like some hosts it holds one lock, not recursive, around its state and preset loads and
// takes it again when the plug-in asks for a restart. The host-side objects a plug-in is
// handed (stream, event list, parameter changes, component handler, host context) are
// header-only, so in-process tests can hand them to a wrapper directly.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_lock.h"  // beside this header, which in-process tests include by path
#include "vst3/sdk.h"

namespace ravelino::host::vst3 {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Host objects live on the host's side (stack or member); their reference counts are kept
// only so that a plug-in may add and drop references as the ABI allows.
template <class Interface>
class HostObject : public Interface {
  public:
    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override {
        if (obj == nullptr) return sb::kInvalidArgument;
        if (sb::FUnknownPrivate::iidEqual(iid, sb::FUnknown_iid) ||
            sb::FUnknownPrivate::iidEqual(iid, own_iid())) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return sb::kResultOk;
        }
        *obj = nullptr;
        return sb::kNoInterface;
    }
    sb::uint32 PLUGIN_API addRef() override { return ++refs_; }
    sb::uint32 PLUGIN_API release() override { return --refs_; }
    // References the plug-in still holds beyond the host's own.
    [[nodiscard]] int extra_refs() const { return static_cast<int>(refs_.load()) - 1; }

  protected:
    virtual const sb::int8* own_iid() const = 0;

  private:
    std::atomic<sb::uint32> refs_{1};
};

// A memory stream. `chunk` limits the bytes one read or write moves (to test partial
// transfers); `fail_after` makes reads fail once that many bytes were delivered.
class MemoryStream final : public HostObject<sb::IBStream> {
  public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes, std::size_t chunk = SIZE_MAX)
        : data_(std::move(bytes)), chunk_(chunk) {}

    sb::tresult PLUGIN_API read(void* buffer, sb::int32 count, sb::int32* done) override {
        if (done != nullptr) *done = 0;
        if (buffer == nullptr || count < 0) return sb::kInvalidArgument;
        if (pos_ >= fail_after_) return sb::kResultFalse;
        std::size_t n = std::min<std::size_t>(
            {static_cast<std::size_t>(count), chunk_, data_.size() - pos_, fail_after_ - pos_});
        std::memcpy(buffer, data_.data() + pos_, n);
        pos_ += n;
        if (done != nullptr) *done = static_cast<sb::int32>(n);
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API write(void* buffer, sb::int32 count, sb::int32* done) override {
        if (done != nullptr) *done = 0;
        if (buffer == nullptr || count < 0) return sb::kInvalidArgument;
        if (pos_ >= write_limit_) return sb::kResultFalse;
        const std::size_t n =
            std::min<std::size_t>({static_cast<std::size_t>(count), chunk_, write_limit_ - pos_});
        if (data_.size() < pos_ + n) data_.resize(pos_ + n);
        std::memcpy(data_.data() + pos_, buffer, n);
        pos_ += n;
        if (done != nullptr) *done = static_cast<sb::int32>(n);
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API seek(sb::int64 pos, sb::int32 mode, sb::int64* result) override {
        sb::int64 base = 0;
        if (mode == kIBSeekCur) base = static_cast<sb::int64>(pos_);
        if (mode == kIBSeekEnd) base = static_cast<sb::int64>(data_.size());
        if (base + pos < 0) return sb::kInvalidArgument;
        pos_ = static_cast<std::size_t>(base + pos);
        if (result != nullptr) *result = static_cast<sb::int64>(pos_);
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API tell(sb::int64* pos) override {
        if (pos == nullptr) return sb::kInvalidArgument;
        *pos = static_cast<sb::int64>(pos_);
        return sb::kResultOk;
    }

    [[nodiscard]] const std::string& bytes() const { return data_; }
    [[nodiscard]] std::size_t position() const { return pos_; }
    void set_position(std::size_t pos) { pos_ = pos; }
    void fail_reads_after(std::size_t bytes) { fail_after_ = bytes; }
    void refuse_writes_after(std::size_t bytes) { write_limit_ = bytes; }

  private:
    const sb::int8* own_iid() const override { return sb::IBStream_iid; }

    std::string data_;
    std::size_t chunk_ = SIZE_MAX;
    std::size_t pos_ = 0;
    std::size_t fail_after_ = SIZE_MAX;
    std::size_t write_limit_ = SIZE_MAX;
};

// The block's input events, in the order added.
class EventList final : public HostObject<sv::IEventList> {
  public:
    EventList() { events_.reserve(256); }

    sb::int32 PLUGIN_API getEventCount() override { return static_cast<sb::int32>(events_.size()); }
    sb::tresult PLUGIN_API getEvent(sb::int32 index, sv::Event& e) override {
        if (index < 0 || static_cast<std::size_t>(index) >= events_.size())
            return sb::kInvalidArgument;
        e = events_[static_cast<std::size_t>(index)];
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API addEvent(sv::Event& e) override {
        events_.push_back(e);
        return sb::kResultOk;
    }

    void note_on(sb::int32 offset, sb::int16 pitch, float velocity, sb::int16 channel = 0) {
        sv::Event e{};
        e.sampleOffset = offset;
        e.type = sv::Event::kNoteOnEvent;
        e.noteOn = {channel, pitch, 0.0f, velocity, 0, -1};
        events_.push_back(e);
    }
    void note_off(sb::int32 offset, sb::int16 pitch, float velocity = 0.0f, sb::int16 channel = 0) {
        sv::Event e{};
        e.sampleOffset = offset;
        e.type = sv::Event::kNoteOffEvent;
        e.noteOff = {channel, pitch, velocity, -1, 0.0f};
        events_.push_back(e);
    }
    void add(const sv::Event& e) { events_.push_back(e); }
    void clear() { events_.clear(); }

  private:
    const sb::int8* own_iid() const override { return sv::IEventList_iid; }
    std::vector<sv::Event> events_;
};

// The points of one parameter within a block.
class ParamQueue final : public HostObject<sv::IParamValueQueue> {
  public:
    explicit ParamQueue(sv::ParamID id) : id_(id) { points_.reserve(64); }

    sv::ParamID PLUGIN_API getParameterId() override { return id_; }
    sb::int32 PLUGIN_API getPointCount() override { return static_cast<sb::int32>(points_.size()); }
    sb::tresult PLUGIN_API getPoint(sb::int32 index, sb::int32& offset,
                                    sv::ParamValue& value) override {
        if (index < 0 || static_cast<std::size_t>(index) >= points_.size())
            return sb::kInvalidArgument;
        offset = points_[static_cast<std::size_t>(index)].first;
        value = points_[static_cast<std::size_t>(index)].second;
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API addPoint(sb::int32 offset, sv::ParamValue value,
                                    sb::int32& index) override {
        index = static_cast<sb::int32>(points_.size());
        points_.emplace_back(offset, value);
        return sb::kResultOk;
    }
    void add(sb::int32 offset, sv::ParamValue value) { points_.emplace_back(offset, value); }

  private:
    const sb::int8* own_iid() const override { return sv::IParamValueQueue_iid; }
    sv::ParamID id_;
    std::vector<std::pair<sb::int32, sv::ParamValue>> points_;
};

class ParameterChanges final : public HostObject<sv::IParameterChanges> {
  public:
    sb::int32 PLUGIN_API getParameterCount() override {
        return static_cast<sb::int32>(queues_.size());
    }
    sv::IParamValueQueue* PLUGIN_API getParameterData(sb::int32 index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= queues_.size()) return nullptr;
        return &queues_[static_cast<std::size_t>(index)];
    }
    sv::IParamValueQueue* PLUGIN_API addParameterData(const sv::ParamID& id,
                                                      sb::int32& index) override {
        index = static_cast<sb::int32>(queues_.size());
        return &queues_.emplace_back(id);
    }
    // Adds a point to the queue of `id`, making the queue on first use.
    void add(sv::ParamID id, sb::int32 offset, sv::ParamValue value) {
        for (ParamQueue& queue : queues_) {
            if (queue.getParameterId() == id) {
                queue.add(offset, value);
                return;
            }
        }
        queues_.emplace_back(id).add(offset, value);
    }
    void clear() { queues_.clear(); }

  private:
    const sb::int8* own_iid() const override { return sv::IParameterChanges_iid; }
    std::deque<ParamQueue> queues_;  // stable addresses
};

// Records what the plug-in tells its host.
class ComponentHandler final : public HostObject<sv::IComponentHandler> {
  public:
    struct Edit {
        char kind;  // 'b'egin, 'p'erform, 'e'nd
        sv::ParamID id;
        sv::ParamValue value;
    };
    sb::tresult PLUGIN_API beginEdit(sv::ParamID id) override { return record({'b', id, 0.0}); }
    sb::tresult PLUGIN_API performEdit(sv::ParamID id, sv::ParamValue value) override {
        return record({'p', id, value});
    }
    sb::tresult PLUGIN_API endEdit(sv::ParamID id) override { return record({'e', id, 0.0}); }
    // Takes the host's lock, when it has one, to rescan what the flags say changed.
    sb::tresult PLUGIN_API restartComponent(sb::int32 flags) override {
        const HostLockGuard guard(lock);
        if (lock != nullptr && !guard.held()) return sb::kResultFalse;
        restarts.push_back(flags);
        return sb::kResultOk;
    }

    std::vector<Edit> edits;
    std::vector<sb::int32> restarts;
    HostLock* lock = nullptr;

  private:
    sb::tresult record(Edit edit) {
        edits.push_back(edit);
        return sb::kResultOk;
    }
    const sb::int8* own_iid() const override { return sv::IComponentHandler_iid; }
};

// The host context handed to initialize: a name and nothing to create.
class HostApplication final : public HostObject<sv::IHostApplication> {
  public:
    sb::tresult PLUGIN_API getName(sv::String128 name) override {
        if (name == nullptr) return sb::kInvalidArgument;
        constexpr char NAME[] = "Ravelino test host";
        for (std::size_t i = 0; i < sizeof(NAME); ++i) name[i] = static_cast<sb::char16>(NAME[i]);
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API createInstance(sb::TUID, sb::TUID, void** obj) override {
        if (obj != nullptr) *obj = nullptr;
        return sb::kNotImplemented;
    }

  private:
    const sb::int8* own_iid() const override { return sv::IHostApplication_iid; }
};

// A loaded bundle with ModuleEntry called and its factory taken; released, ModuleExit and
// dlclose on destruction.
class Vst3Library {
  public:
    // nullptr with `error` filled when the bundle cannot be loaded or has no factory.
    static std::unique_ptr<Vst3Library> open(const std::string& bundle_path, std::string& error);
    ~Vst3Library();
    Vst3Library(const Vst3Library&) = delete;
    Vst3Library& operator=(const Vst3Library&) = delete;

    [[nodiscard]] sb::IPluginFactory* factory() const { return factory_; }
    // The factory's other interfaces, with a reference the caller releases; nullptr if absent.
    [[nodiscard]] sb::IPluginFactory2* factory2() const;
    [[nodiscard]] sb::IPluginFactory3* factory3() const;

    // The library file inside a bundle.
    [[nodiscard]] static std::string library_path(const std::string& bundle_path);

  private:
    Vst3Library() = default;
    void* handle_ = nullptr;
    sb::IPluginFactory* factory_ = nullptr;
};

struct Vst3ParamInfo {
    sv::ParamID id = 0;
    std::string title;
    std::string units;
    sb::int32 step_count = 0;
    double default_normalized = 0.0;
    sv::UnitID unit = 0;
    sb::int32 flags = 0;
};

// One instance of the library's class, initialised with a host context and a component
// handler; terminated and released on destruction.
class Vst3Plugin {
  public:
    static std::unique_ptr<Vst3Plugin> create(const Vst3Library& library, std::string& error);
    // Wraps an instance made elsewhere (in-process tests); takes over one reference.
    static std::unique_ptr<Vst3Plugin> adopt(sv::IComponent* component, std::string& error);
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    [[nodiscard]] sv::IComponent* component() const { return component_; }
    [[nodiscard]] sv::IAudioProcessor* processor() const { return processor_; }
    [[nodiscard]] sv::IEditController* controller() const { return controller_; }
    [[nodiscard]] sv::IMidiMapping* midi_mapping() const { return midi_mapping_; }
    [[nodiscard]] sv::IUnitInfo* unit_info() const { return unit_info_; }
    [[nodiscard]] ComponentHandler& handler() { return handler_; }

    [[nodiscard]] std::vector<Vst3ParamInfo> params() const;
    [[nodiscard]] std::optional<std::string> value_to_text(sv::ParamID id, double normalized) const;
    [[nodiscard]] std::optional<double> text_to_value(sv::ParamID id,
                                                      const std::string& text) const;
    // The parameter a MIDI controller on bus 0, channel 0 is mapped to.
    [[nodiscard]] std::optional<sv::ParamID> midi_param(sv::CtrlNumber controller) const;

    // Set-up, activation and processing start; false when any step is refused.
    bool activate(double sample_rate, std::uint32_t max_frames);
    void deactivate();
    [[nodiscard]] bool active() const { return active_; }

    // One block into `outputs` (two channels of at least `frames` samples).
    sb::tresult process(std::uint32_t frames, EventList* events, ParameterChanges* changes,
                        std::vector<std::vector<float>>& outputs,
                        std::optional<double> tempo = std::nullopt);

    // The component state through a memory stream moving at most `chunk` bytes per call;
    // loaded into the component, then into the controller, under the host's lock.
    [[nodiscard]] std::optional<std::string> save_state(std::size_t chunk = SIZE_MAX) const;
    sb::tresult load_state(const std::string& bytes, std::size_t chunk = SIZE_MAX);

    // A preset file (.vstpreset): a header with the class id, the component's and the
    // controller's states as chunks, and the list of chunks. Loading hands each chunk to
    // its side as a stream of its own, the component's to the controller too, under the
    // host's lock; kResultFalse when the file is not a preset of this class.
    [[nodiscard]] std::optional<std::string> save_preset() const;
    sb::tresult load_preset(const std::string& file, std::size_t chunk = SIZE_MAX);

    // The lock held around loads; its re-entries are restarts asked for from inside a load.
    [[nodiscard]] const HostLock& state_lock() const { return state_lock_; }

  private:
    Vst3Plugin() = default;
    bool attach(sv::IComponent* component, std::string& error);

    sv::IComponent* component_ = nullptr;
    sv::IAudioProcessor* processor_ = nullptr;
    sv::IEditController* controller_ = nullptr;
    sv::IMidiMapping* midi_mapping_ = nullptr;
    sv::IUnitInfo* unit_info_ = nullptr;
    HostApplication host_;
    ComponentHandler handler_;
    HostLock state_lock_;
    sb::TUID class_id_{};  // zeros for an adopted instance
    bool active_ = false;

    std::vector<float*> channel_pointers_;
    sv::ProcessContext context_{};
};

}  // namespace ravelino::host::vst3
