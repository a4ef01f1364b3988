// A small CLAP host: loads a built .clap with dlopen as a host does, creates the one plug-in
// through the factory, and drives it (activation, processing with events, parameters,
// state through memory streams). Used by the ravelino-host command and the integration tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "clap/clap_ext_extra.h"

namespace ravelino::host {

class ClapHostServices;

// A loaded library with clap_entry initialised; deinit and dlclose on destruction.
class PluginLibrary {
  public:
    // nullptr with `error` filled when the file cannot be loaded or is no CLAP library.
    static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string& error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    [[nodiscard]] const clap_plugin_entry_t* entry() const { return entry_; }
    [[nodiscard]] const clap_plugin_factory_t* factory() const { return factory_; }
    [[nodiscard]] std::uint32_t plugin_count() const;
    [[nodiscard]] const clap_plugin_descriptor_t* descriptor(std::uint32_t index) const;

  private:
    PluginLibrary() = default;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
};

// One event to send, stamped with its sample offset within the block.
struct HostEvent {
    enum class Kind : std::uint8_t { NoteOn, NoteOff, Choke, Midi, Param };
    Kind kind = Kind::NoteOn;
    std::uint32_t time = 0;
    std::int16_t key = 0;
    std::int16_t channel = 0;
    double velocity = 1.0;
    std::uint8_t midi[3] = {0, 0, 0};
    clap_id param_id = CLAP_INVALID_ID;
    double value = 0.0;

    static HostEvent note_on(std::uint32_t time, int key, double velocity = 1.0, int channel = 0);
    static HostEvent note_off(std::uint32_t time, int key, double velocity = 0.0, int channel = 0);
    static HostEvent choke(std::uint32_t time, int key, int channel = -1);
    static HostEvent midi_message(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                                  std::uint8_t data2);
    static HostEvent param(std::uint32_t time, clap_id id, double value);
};

struct ParamInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    std::string module;
    double min = 0.0;
    double max = 0.0;
    double default_value = 0.0;
    std::uint32_t flags = 0;
};

struct PortInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    std::uint32_t channel_count = 0;
    std::uint32_t flags = 0;
    std::string port_type;
};

struct NotePortInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    std::uint32_t supported_dialects = 0;
    std::uint32_t preferred_dialect = 0;
};

// A parameter event the plug-in sent its host: a gesture's begin or end, or a value (plain,
// as clap.params reports it).
struct HostParamEvent {
    enum class Kind : std::uint8_t { Begin, Value, End };
    Kind kind = Kind::Value;
    clap_id id = CLAP_INVALID_ID;
    double value = 0.0;
    friend bool operator==(const HostParamEvent&, const HostParamEvent&) = default;
};

// The plug-in's calls to the host that a host may take for a change to its project: it
// rereads the values after a rescan, flushes the edits the plug-in queued, and calls the
// plug-in back to hear more.
struct HostCalls {
    int rescans = 0;
    int rescans_in_load = 0;          // of those, made inside state.load
    int rescans_off_main_thread = 0;  // of those, made on another thread than the host's
    std::uint32_t rescan_flags = 0;   // every rescan's flags, or'ed
    int flush_requests = 0;
    int callback_requests = 0;
    friend bool operator==(const HostCalls&, const HostCalls&) = default;
    friend std::ostream& operator<<(std::ostream& out, const HostCalls& calls) {
        return out << "{rescans " << calls.rescans << " (in load " << calls.rescans_in_load
                   << ", off the main thread " << calls.rescans_off_main_thread << ", flags "
                   << calls.rescan_flags << "), flush requests " << calls.flush_requests
                   << ", callback requests " << calls.callback_requests << "}";
    }
};

// Called right before and right after the plug-in's process(), on the calling thread; the
// integration tests count allocations in between.
struct ProcessHooks {
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
};

class HostedPlugin {
  public:
    // Creates and initialises the plug-in with this id (the library's first one when empty).
    static std::unique_ptr<HostedPlugin> create(const PluginLibrary& library, const std::string& id,
                                                std::string& error);
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    [[nodiscard]] const clap_plugin_t* plugin() const { return plugin_; }
    [[nodiscard]] const clap_plugin_descriptor_t* descriptor() const { return plugin_->desc; }
    [[nodiscard]] const void* extension(const char* id) const;

    [[nodiscard]] std::vector<PortInfo> audio_ports(bool input) const;
    [[nodiscard]] std::vector<NotePortInfo> note_ports(bool input) const;

    [[nodiscard]] std::vector<ParamInfo> params() const;
    [[nodiscard]] std::optional<double> param_value(clap_id id) const;
    [[nodiscard]] std::optional<std::string> value_to_text(clap_id id, double value) const;
    [[nodiscard]] std::optional<double> text_to_value(clap_id id, const std::string& text) const;
    // Sends parameter values outside processing.
    void flush(const std::vector<HostEvent>& events);
    // The parameter events the plug-in has sent through process() or flush() since the
    // last call, oldest first; safe while another thread processes. The host keeps up to
    // PARAM_EVENT_CAPACITY of them between calls and drops the rest.
    [[nodiscard]] std::vector<HostParamEvent> take_param_events();
    static constexpr std::size_t PARAM_EVENT_CAPACITY = 4096;

    // Activates for this rate and largest block, and starts processing.
    bool activate(double sample_rate, std::uint32_t max_frames);
    void deactivate();
    [[nodiscard]] bool active() const { return active_; }

    // Processes one block into `outputs` (channel_count channels of at least `frames`
    // samples). Events must fit the capacity reserved at activation.
    clap_process_status process(std::uint32_t frames, const std::vector<HostEvent>& events,
                                std::vector<std::vector<float>>& outputs,
                                std::optional<double> tempo = std::nullopt);

    // State through memory streams moving at most `chunk` bytes per call; main-thread calls.
    [[nodiscard]] std::optional<std::string> save_state(std::size_t chunk = SIZE_MAX) const;
    bool load_state(const std::string& bytes, std::size_t chunk = SIZE_MAX);

    // Calls the plug-in's on_main_thread when it asked for it with request_callback, as a
    // host's main loop does (a RunLoop the services are attached to does it by itself).
    // False when no call was asked for.
    bool run_main_thread_callback();
    // A host that never answers request_callback (some leave it an empty function): the
    // requests are counted and dropped, and on_main_thread is never called.
    void set_answers_callbacks(bool answers) { answers_callbacks_.store(answers); }

    // What the plug-in registered with clap.timer-support and clap.posix-fd-support.
    [[nodiscard]] ClapHostServices& gui_services() const { return *gui_services_; }

    void set_process_hooks(ProcessHooks hooks) { hooks_ = hooks; }
    [[nodiscard]] int params_rescans() const { return rescans_.load(); }
    [[nodiscard]] HostCalls host_calls() const;

  private:
    HostedPlugin();
    void encode_events(const std::vector<HostEvent>& events);
    bool record_output(const clap_event_header_t* event);

    clap_host_t host_{};
    clap_host_params_t host_params_{};
    std::unique_ptr<ClapHostServices> gui_services_;
    const clap_plugin_t* plugin_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    // Counted on whichever thread the plug-in calls from.
    std::atomic<int> rescans_{0};
    std::atomic<int> rescans_in_load_{0};
    std::atomic<int> rescans_off_main_thread_{0};
    std::atomic<std::uint32_t> rescan_flags_{0};
    std::atomic<int> flush_requests_{0};
    std::atomic<int> callback_requests_{0};
    std::atomic<std::thread::id> loading_thread_{};  // while load_state runs
    std::atomic<bool> answers_callbacks_{true};
    const std::thread::id main_thread_ = std::this_thread::get_id();  // the creator's
    ProcessHooks hooks_;

    // Encoded events of the current call, laid out before process() so that the call
    // itself allocates nothing on the host side either.
    std::vector<std::uint8_t> event_bytes_;
    std::vector<std::uint32_t> event_offsets_;
    std::vector<float*> channel_pointers_;
    clap_input_events_t in_events_{};
    clap_output_events_t out_events_{};

    // Filled on whichever thread calls the plug-in; reserved up front so recording on the
    // audio thread allocates nothing.
    std::mutex param_events_mutex_;
    std::vector<HostParamEvent> param_events_;
};

// The extension ids the info command asks a plug-in about.
[[nodiscard]] const std::vector<std::string>& known_extension_ids();

}  // namespace ravelino::host
