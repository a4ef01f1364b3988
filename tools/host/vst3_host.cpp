/*
 * Loads a VST3 bundle, creates its first class and drives it as a host: parameters, MIDI mapping,
 * stereo processing, state and preset files. Vst3Library owns the shared object and its factory
 * and must outlive the plug-ins made from it, as their code lives there. Vst3Plugin holds
 * references to the interfaces of one component and gives them back in its destructor. activate()
 * must succeed before process() is called. Loading state or a preset holds state_lock_, the same
 * lock that the component handler is given, across the component and controller calls.
 */
#include "host/vst3_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace ravelino::host::vst3 {

namespace {

using GetFactoryFn = sb::IPluginFactory* (*)();
using ModuleEntryFn = bool (*)(void*);
using ModuleExitFn = bool (*)();

std::string utf16_to_ascii(const sb::char16* text, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < max && text[i] != 0; ++i) {
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return out;
}

// A non-null result carries a reference that the caller must release. A null object and a refused
// interface both give nullptr.
template <class I>
I* query(sb::FUnknown* object, const sb::TUID iid) {
    void* out = nullptr;
    if (object == nullptr || object->queryInterface(iid, &out) != sb::kResultOk) return nullptr;
    return static_cast<I*>(out);
}

// Clears the caller's pointer, so a second release does nothing.
template <class I>
void release(I*& object) {
    if (object != nullptr) object->release();
    object = nullptr;
}

}  // namespace

// "/a/Foo.vst3" gives "/a/Foo.vst3/Contents/x86_64-linux/Foo.so". The path must not end in a
// slash, as the name is what follows the last one.
std::string Vst3Library::library_path(const std::string& bundle_path) {
    const std::size_t slash = bundle_path.find_last_of('/');
    std::string name = slash == std::string::npos ? bundle_path : bundle_path.substr(slash + 1);
    if (name.size() > 5 && name.ends_with(".vst3")) name.resize(name.size() - 5);
    return bundle_path + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<Vst3Library> Vst3Library::open(const std::string& bundle_path, std::string& error) {
    const std::string path = library_path(bundle_path);
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call;
    // RTLD_LOCAL keeps the plug-in's symbols from serving other libraries.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    std::unique_ptr<Vst3Library> library(new Vst3Library());
    // Stored at once, so the destructor closes the library on the early returns below.
    library->handle_ = handle;
    auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(handle, "ModuleEntry"));
    auto get_factory = reinterpret_cast<GetFactoryFn>(dlsym(handle, "GetPluginFactory"));
    if (entry == nullptr || get_factory == nullptr) {
        error = path + " lacks ModuleEntry or GetPluginFactory";
        return nullptr;
    }
    // The module has to be initialised before its factory is requested.
    if (!entry(handle)) {
        error = "ModuleEntry failed";
        return nullptr;
    }
    library->factory_ = get_factory();
    if (library->factory_ == nullptr) {
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }
    return library;
}

// The order matters: the factory's release code and ModuleExit both live in the library, so
// dlclose() comes last.
Vst3Library::~Vst3Library() {
    if (factory_ != nullptr) factory_->release();
    if (handle_ != nullptr) {
        if (auto exit = reinterpret_cast<ModuleExitFn>(dlsym(handle_, "ModuleExit"))) exit();
        dlclose(handle_);
    }
}

// Returns a new reference, which the caller releases, or nullptr when the factory does not
// implement the interface.
sb::IPluginFactory2* Vst3Library::factory2() const {
    return query<sb::IPluginFactory2>(factory_, sb::IPluginFactory2_iid);
}

sb::IPluginFactory3* Vst3Library::factory3() const {
    return query<sb::IPluginFactory3>(factory_, sb::IPluginFactory3_iid);
}

// Uses class 0 and ignores the rest, so the bundle must list its audio component first.
std::unique_ptr<Vst3Plugin> Vst3Plugin::create(const Vst3Library& library, std::string& error) {
    sb::IPluginFactory* factory = library.factory();
    sb::PClassInfo info{};
    if (factory == nullptr || factory->countClasses() < 1 ||
        factory->getClassInfo(0, &info) != sb::kResultOk) {
        error = "the factory offers no class";
        return nullptr;
    }
    void* object = nullptr;
    if (factory->createInstance(info.cid, sv::IComponent_iid, &object) != sb::kResultOk ||
        object == nullptr) {
        error = "createInstance failed";
        return nullptr;
    }
    std::unique_ptr<Vst3Plugin> plugin = adopt(static_cast<sv::IComponent*>(object), error);
    // The id is known only here, not in adopt(); save_preset() writes it and load_preset()
    // compares it with the file's.
    if (plugin) std::memcpy(plugin->class_id_, info.cid, sizeof(sb::TUID));
    return plugin;
}

// Takes over the caller's reference to the component, also on failure: attach() stores the pointer
// without addRef() and the destructor releases it.
std::unique_ptr<Vst3Plugin> Vst3Plugin::adopt(sv::IComponent* component, std::string& error) {
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin());
    if (!plugin->attach(component, error)) return nullptr;
    return plugin;
}

bool Vst3Plugin::attach(sv::IComponent* component, std::string& error) {
    component_ = component;
    if (component_ == nullptr) {
        error = "no component";
        return false;
    }
    // Initialised before the other interfaces are queried and used.
    if (component_->initialize(&host_) != sb::kResultOk) {
        error = "initialize failed";
        return false;
    }
    // Both interfaces are asked of the component object itself, so a plug-in with a separate
    // controller object is refused below. The MIDI mapping and unit interfaces may be missing.
    processor_ = query<sv::IAudioProcessor>(component_, sv::IAudioProcessor_iid);
    controller_ = query<sv::IEditController>(component_, sv::IEditController_iid);
    midi_mapping_ = query<sv::IMidiMapping>(component_, sv::IMidiMapping_iid);
    unit_info_ = query<sv::IUnitInfo>(component_, sv::IUnitInfo_iid);
    if (processor_ == nullptr || controller_ == nullptr) {
        error = "the component is no audio processor and edit controller";
        return false;
    }
    // The handler gets its lock before the controller learns of the handler, so a call that
    // arrives at once finds it set.
    handler_.lock = &state_lock_;
    controller_->setComponentHandler(&handler_);
    return true;
}

// Processing stops first, then the controller lets go of handler_, a member about to be destroyed,
// and only then is the component terminated. The queried references are dropped after that, the
// component's own last.
Vst3Plugin::~Vst3Plugin() {
    if (active_) deactivate();
    if (controller_ != nullptr) controller_->setComponentHandler(nullptr);
    if (component_ != nullptr) component_->terminate();
    release(unit_info_);
    release(midi_mapping_);
    release(controller_);
    release(processor_);
    release(component_);
}

std::vector<Vst3ParamInfo> Vst3Plugin::params() const {
    std::vector<Vst3ParamInfo> out;
    const sb::int32 count = controller_->getParameterCount();
    for (sb::int32 i = 0; i < count; ++i) {
        sv::ParameterInfo info{};
        // A refused index is skipped, so positions in the result may differ from the controller's
        // indices; identify a parameter by its id.
        if (controller_->getParameterInfo(i, info) != sb::kResultOk) continue;
        out.push_back({info.id, utf16_to_ascii(info.title, 128), utf16_to_ascii(info.units, 128),
                       info.stepCount, info.defaultNormalizedValue, info.unitId, info.flags});
    }
    return out;
}

std::optional<std::string> Vst3Plugin::value_to_text(sv::ParamID id, double normalized) const {
    sv::String128 text{};
    if (controller_->getParamStringByValue(id, normalized, text) != sb::kResultOk)
        return std::nullopt;
    // Texts are read back as UTF-8 so that "—" and "×" survive.
    std::string out;
    // Units below 0x80 take one byte, those below 0x800 two and the rest three: U+00D7 becomes C3
    // 97 and U+2014 becomes E2 80 94.
    for (std::size_t i = 0; i < 128 && text[i] != 0; ++i) {
        const auto c = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<double> Vst3Plugin::text_to_value(sv::ParamID id, const std::string& text) const {
    // The text is UTF-8 ("°" in the phase texts); a host hands it over as UTF-16.
    std::vector<sv::TChar> wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length, and the mask below keeps its payload bits: 0x1F
        // for two bytes, 0x0F for three, 0x07 for four. For "°", bytes C2 B0, that is 2, then (2
        // << 6) | 0x30 = 0xB0.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        // A sequence cut off by the end of the text uses the bytes there are and does not read
        // past them.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Code points beyond 16 bits need a surrogate pair: U+1F600 leaves 0xF600, which splits
        // into D83D and DE00.
        if (c >= 0x10000) {
            wide.push_back(static_cast<sv::TChar>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<sv::TChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<sv::TChar>(c));
        }
    }
    // The controller receives only a pointer, so the terminator marks the end of the text.
    wide.push_back(0);
    sv::ParamValue value = 0.0;
    if (controller_->getParamValueByString(id, wide.data(), value) != sb::kResultOk)
        return std::nullopt;
    return value;
}

// Asks for bus 0, channel 0 only. nullopt stands for both a missing mapping interface and an
// unassigned controller.
std::optional<sv::ParamID> Vst3Plugin::midi_param(sv::CtrlNumber controller) const {
    if (midi_mapping_ == nullptr) return std::nullopt;
    sv::ParamID id = 0;
    if (midi_mapping_->getMidiControllerAssignment(0, 0, controller, id) != sb::kResultTrue)
        return std::nullopt;
    return id;
}

// Bus arrangement and setup must be done while the component is inactive, hence the deactivate()
// first; then the component becomes active, and processing starts last. The layout is fixed: no
// input bus and one stereo output.
bool Vst3Plugin::activate(double sample_rate, std::uint32_t max_frames) {
    if (active_) deactivate();
    sv::SpeakerArrangement out = sv::SpeakerArr::kStereo;
    if (processor_->setBusArrangements(nullptr, 0, &out, 1) != sb::kResultTrue) return false;
    sv::ProcessSetup setup{sv::kRealtime, sv::kSample32, static_cast<sb::int32>(max_frames),
                           sample_rate};
    if (processor_->setupProcessing(setup) != sb::kResultOk) return false;
    if (component_->setActive(true) != sb::kResultOk) return false;
    if (processor_->setProcessing(true) != sb::kResultOk) {
        // Undoes setActive(true), because active_ is still false and the destructor would not do
        // it.
        component_->setActive(false);
        return false;
    }
    context_ = {};
    context_.sampleRate = sample_rate;
    // Sized here so that process() with two outputs need not allocate.
    channel_pointers_.assign(2, nullptr);
    active_ = true;
    return true;
}

// Undoes activate() in reverse order: processing stops before the component goes inactive.
void Vst3Plugin::deactivate() {
    processor_->setProcessing(false);
    component_->setActive(false);
    active_ = false;
}

// Needs a successful activate(). Each output vector must hold at least frames samples, as the
// plug-in writes straight into them. The bus and pointer table describe the outputs for this call
// and are rebuilt on the next.
sb::tresult Vst3Plugin::process(std::uint32_t frames, EventList* events, ParameterChanges* changes,
                                std::vector<std::vector<float>>& outputs,
                                std::optional<double> tempo) {
    channel_pointers_.resize(outputs.size());
    for (std::size_t c = 0; c < outputs.size(); ++c) channel_pointers_[c] = outputs[c].data();
    sv::AudioBusBuffers bus{};
    bus.numChannels = static_cast<sb::int32>(outputs.size());
    bus.channelBuffers32 = channel_pointers_.data();
    // Without a tempo the valid flag is clear, which tells the plug-in to ignore the 0.0 stored
    // below.
    context_.state = tempo ? sv::ProcessContext::kTempoValid : 0;
    context_.tempo = tempo.value_or(0.0);
    sv::ProcessData data;
    data.processMode = sv::kRealtime;
    data.symbolicSampleSize = sv::kSample32;
    data.numSamples = static_cast<sb::int32>(frames);
    data.numOutputs = 1;
    data.outputs = &bus;
    data.inputEvents = events;
    data.inputParameterChanges = changes;
    data.processContext = &context_;
    return processor_->process(data);
}

// Covers the component's state only; the controller's own state is saved by save_preset().
std::optional<std::string> Vst3Plugin::save_state(std::size_t chunk) const {
    MemoryStream stream(std::string(), chunk);
    if (component_->getState(&stream) != sb::kResultOk) return std::nullopt;
    return stream.bytes();
}

sb::tresult Vst3Plugin::load_state(const std::string& bytes, std::size_t chunk) {
    // Held over both calls, so holders of the same lock cannot get in between the component's
    // update and the controller's.
    const HostLockGuard guard(&state_lock_);
    MemoryStream stream(bytes, chunk);
    const sb::tresult result = component_->setState(&stream);
    if (result != sb::kResultOk) return result;
    // The first stream has been read, so the controller gets a fresh one over the same bytes.
    // Without this step its parameters would not follow the component's new state.
    MemoryStream again(bytes, chunk);
    return controller_->setComponentState(&again);
}

namespace {

// The preset file's layout: "VST3", format version 1, the class id as 32 hex digits, the
// offset of the chunk list; the chunks; "List", their count, and per chunk its id, offset
// and size. Numbers are little-endian.
constexpr char PRESET_MAGIC[] = "VST3";
constexpr char COMPONENT_CHUNK[] = "Comp";
constexpr char CONTROLLER_CHUNK[] = "Cont";
constexpr char LIST_CHUNK[] = "List";
constexpr std::size_t CLASS_ID_DIGITS = 32;
// 48 bytes. The last 8, from byte 40, hold the offset of the chunk list.
constexpr std::size_t PRESET_HEADER_SIZE = 4 + 4 + CLASS_ID_DIGITS + 8;
// 20 bytes: the id at 0, the offset at 4, the size at 12.
constexpr std::size_t LIST_ENTRY_SIZE = 4 + 8 + 8;

// Writes the low byte first, sizeof(T) bytes in all; int32 1 becomes 01 00 00 00.
template <class T>
void put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
}

template <class T>
std::optional<T> get(const std::string& in, std::size_t at) {
    // Comparing at with the size first keeps the subtraction from wrapping when at lies past the
    // end.
    if (at > in.size() || in.size() - at < sizeof(T)) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<T>(value);
}

// Takes the 16 bytes in stored order, high digit first. The digits are upper case and
// load_preset() compares text, so lower-case ids do not match.
std::string class_id_digits(const sb::TUID id) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < sizeof(sb::TUID); ++i) {
        const auto byte = static_cast<unsigned char>(id[i]);
        out += HEX[byte >> 4];
        out += HEX[byte & 0x0F];
    }
    return out;
}

// The offset counts from the start of the file, not from the end of the header.
struct PresetChunk {
    std::string id;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

}  // namespace

std::optional<std::string> Vst3Plugin::save_preset() const {
    std::string file(PRESET_MAGIC, 4);
    put<std::int32_t>(file, 1);
    file += class_id_digits(class_id_);
    put<std::int64_t>(file, 0);  // the list's offset, filled in below
    std::vector<PresetChunk> chunks;
    MemoryStream component_state;
    if (component_->getState(&component_state) != sb::kResultOk) return std::nullopt;
    // The offset is taken before the bytes are appended, so it marks the chunk's first byte. The
    // component's state is required; the controller's is left out when it refuses.
    chunks.push_back({COMPONENT_CHUNK, file.size(), component_state.bytes().size()});
    file += component_state.bytes();
    MemoryStream controller_state;
    if (controller_->getState(&controller_state) == sb::kResultOk) {
        chunks.push_back({CONTROLLER_CHUNK, file.size(), controller_state.bytes().size()});
        file += controller_state.bytes();
    }
    std::string offset;
    put<std::int64_t>(offset, static_cast<std::int64_t>(file.size()));
    // Overwrites the placeholder in place, with equal length, so the recorded chunk offsets stay
    // right. With only a 100-byte component state, the list starts at 148 and the file ends at 148
    // + 8 + 20 = 176.
    file.replace(PRESET_HEADER_SIZE - 8, 8, offset);
    file.append(LIST_CHUNK, 4);
    put<std::int32_t>(file, static_cast<std::int32_t>(chunks.size()));
    for (const PresetChunk& c : chunks) {
        file += c.id;
        put<std::int64_t>(file, static_cast<std::int64_t>(c.offset));
        put<std::int64_t>(file, static_cast<std::int64_t>(c.size));
    }
    return file;
}

// Checks the header and the whole chunk list before the plug-in is touched, so a malformed file
// changes nothing. A preset for another class id is refused.
sb::tresult Vst3Plugin::load_preset(const std::string& file, std::size_t chunk) {
    if (file.size() < PRESET_HEADER_SIZE || file.compare(0, 4, PRESET_MAGIC) != 0 ||
        get<std::int32_t>(file, 4) != 1 ||
        file.compare(8, CLASS_ID_DIGITS, class_id_digits(class_id_)) != 0) {
        return sb::kResultFalse;
    }
    const auto list = get<std::int64_t>(file, PRESET_HEADER_SIZE - 8);
    // The list must start after the header and leave 8 bytes for its tag and count.
    if (!list || *list < static_cast<std::int64_t>(PRESET_HEADER_SIZE) ||
        static_cast<std::uint64_t>(*list) + 8 > file.size() ||
        file.compare(static_cast<std::size_t>(*list), 4, LIST_CHUNK) != 0) {
        return sb::kResultFalse;
    }
    const auto at = static_cast<std::size_t>(*list);
    const auto count = get<std::int32_t>(file, at + 4);
    if (!count || *count < 0) return sb::kResultFalse;
    std::vector<PresetChunk> chunks;
    for (std::int32_t i = 0; i < *count; ++i) {
        const std::size_t entry = at + 8 + static_cast<std::size_t>(i) * LIST_ENTRY_SIZE;
        // get() returns nullopt past the end of the file, so a count larger than the entries
        // present fails at the first missing one.
        const auto offset = get<std::int64_t>(file, entry + 4);
        const auto size = get<std::int64_t>(file, entry + 12);
        // Both values are non-negative 64-bit signed numbers, so their unsigned sum cannot wrap. A
        // chunk has to end at or before the list.
        if (!offset || !size || *offset < 0 || *size < 0 ||
            static_cast<std::uint64_t>(*offset) + static_cast<std::uint64_t>(*size) > at) {
            return sb::kResultFalse;
        }
        chunks.push_back({file.substr(entry, 4), static_cast<std::uint64_t>(*offset),
                          static_cast<std::uint64_t>(*size)});
    }
    const HostLockGuard guard(&state_lock_);
    bool loaded = false;
    // Chunks are applied in list order and unknown ids are passed over. If a later chunk is
    // refused, those already applied stay in effect.
    for (const PresetChunk& c : chunks) {
        // Each side reads its chunk alone, from its start to its end.
        const std::string body = file.substr(c.offset, c.size);
        if (c.id == COMPONENT_CHUNK) {
            MemoryStream stream(body, chunk);
            if (component_->setState(&stream) != sb::kResultOk) return sb::kResultFalse;
            // The controller needs its own stream, since the component has already read from the
            // first.
            MemoryStream again(body, chunk);
            if (controller_->setComponentState(&again) != sb::kResultOk) return sb::kResultFalse;
            loaded = true;
        } else if (c.id == CONTROLLER_CHUNK) {
            MemoryStream stream(body, chunk);
            if (controller_->setState(&stream) != sb::kResultOk) return sb::kResultFalse;
        }
    }
    // Without a component chunk the load counts as failed, even if a controller chunk was applied.
    return loaded ? sb::kResultOk : sb::kResultFalse;
}

}  // namespace ravelino::host::vst3
