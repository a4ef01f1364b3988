// One CLAP plug-in instance: the clap_plugin record the host holds, its lifecycle, the
// block splitting at parameter changes, and the extensions the instance offers. The
// plug-in itself sits behind three virtual calls, which Wrapper<P> implements, so the
// ABI-facing code is compiled once, not per plug-in type.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clap/clap_ext_extra.h"
#include "clap/descriptor.h"
#include "clap/event_translation.h"
#include "editor.h"
#include "gui_context.h"
#include "params/params.h"
#include "plugin.h"
#include "process.h"
#include "process_gate.h"

namespace framework::clap {

class Gui;
class ClapGuiContext;

// One host-visible parameter.
struct ParamEntry {
    clap_id id;
    params::Param* param;
    std::string text_id;
    std::string module;  // the group path
};

class Instance {
  public:
    // Events one piece of a block can hold; more split the block instead of being dropped.
    static constexpr std::size_t EVENT_CAPACITY = 4096;
    // Output channels passed on to the plug-in; the port is stereo.
    static constexpr std::size_t MAX_CHANNELS = 8;
    // Editor edits (gesture begins, values, ends) waiting for the next process or flush.
    static constexpr std::size_t EDIT_CAPACITY = 1024;

    Instance(const clap_host_t* host, const PluginInfo& info,
             std::size_t event_capacity = EVENT_CAPACITY);
    virtual ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    [[nodiscard]] const clap_plugin_t* clap_plugin() const { return &plugin_; }
    [[nodiscard]] static Instance* from(const clap_plugin_t* plugin);

    // Lifecycle, as the clap_plugin record's functions.
    bool init();
    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
    void deactivate();
    bool start_processing();
    void stop_processing();
    void reset();
    clap_process_status process(const clap_process_t* process);
    [[nodiscard]] const void* get_extension(const char* id) const;
    // The host's answer to request_callback: what it must hear of but could not be told
    // inside its own call is told here.
    void on_main_thread();

    // clap.params. Floats are exposed normalized (0..1) so that skewed and reversed ranges
    // behave in host automation lanes; integer, enumerated and boolean parameters plain.
    [[nodiscard]] std::uint32_t param_count() const {
        return static_cast<std::uint32_t>(params_.size());
    }
    bool param_info(std::uint32_t index, clap_param_info_t* info) const;
    bool param_value(clap_id id, double* value) const;
    bool param_value_to_text(clap_id id, double value, char* out, std::uint32_t capacity) const;
    bool param_text_to_value(clap_id id, const char* text, double* value) const;
    void params_flush(const clap_input_events_t* in, const clap_output_events_t* out);

    // clap.state.
    bool save_state(const clap_ostream_t* stream);
    bool load_state(const clap_istream_t* stream);

    // clap.remote-controls.
    [[nodiscard]] std::uint32_t remote_page_count() const {
        return static_cast<std::uint32_t>(remote_pages_.size());
    }
    bool remote_page(std::uint32_t index, clap_remote_controls_page_t* page) const;

    // clap.gui: present only when the plug-in's editor can open windows.
    [[nodiscard]] Gui* gui() const { return gui_.get(); }

    // Edits of the plug-in's own editor, from the GUI context (main thread): the value is
    // stored at once; the host hears gesture and value in the next process or flush.
    bool editor_begin(const params::Param& param);
    bool editor_set(const params::Param& param, float normalized);
    bool editor_end(const params::Param& param);

    [[nodiscard]] bool is_active() const { return active_; }
    [[nodiscard]] bool is_processing() const { return processing_; }
    [[nodiscard]] float sample_rate() const { return sample_rate_; }
    [[nodiscard]] std::span<const ParamEntry> params() const { return params_; }
    [[nodiscard]] const ParamEntry* find_param(clap_id id) const;

  protected:
    // Called once by the derived constructor, after the plug-in exists.
    void attach(std::shared_ptr<params::Params> params, std::unique_ptr<Editor> editor);

    virtual bool plugin_initialize(float sample_rate) = 0;
    virtual void plugin_reset() = 0;
    virtual ProcessStatus plugin_process(AudioBuffer& buffer, ProcessContext& context) = 0;
    [[nodiscard]] virtual std::span<const RemoteControlsPage> plugin_remote_controls() const {
        return {};
    }

  private:
    struct Block;

    bool apply_param_event(const clap_event_header_t& header);
    void run_piece(Block& block, std::uint32_t end, bool take_all);
    void build_remote_pages();
    void notify_values_changed() const;
    [[nodiscard]] std::optional<std::uint32_t> index_of(const params::Param& param) const;
    void request_flush() const;
    void request_callback() const;
    void emit_editor_edits(const clap_output_events_t* out);

    const clap_host_t* host_;
    const clap_host_params_t* host_params_ = nullptr;
    PluginInfo info_;
    Descriptor descriptor_;
    clap_plugin_t plugin_{};

    std::shared_ptr<params::Params> param_tree_;
    params::ParamMap param_map_;
    std::vector<ParamEntry> params_;
    std::vector<std::pair<clap_id, std::uint32_t>> params_by_id_;  // sorted for lookup
    std::unique_ptr<Editor> editor_;
    std::vector<clap_remote_controls_page_t> remote_pages_;
    std::unique_ptr<ParamEditQueue> edits_;
    std::shared_ptr<ClapGuiContext> gui_context_;
    std::unique_ptr<Gui> gui_;

    EventStore events_;
    std::array<float*, MAX_CHANNELS> piece_channels_{};

    bool active_ = false;
    // Read by the main thread to decide whether an editor edit needs a flush.
    std::atomic<bool> processing_{false};
    // A host's state load changed the values; the rescan waits for the host to call back.
    std::atomic<bool> rescan_pending_{false};
    float sample_rate_ = 0.0f;
    // A state load waits until the process call running when it arrived has ended, so a
    // restore lands after that block, even when the host processes back to back.
    ProcessGate process_gate_;
};

}  // namespace framework::clap
