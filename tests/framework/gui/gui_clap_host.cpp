/*
 * Plays the host's side of CLAP in-process, with C function tables whose callbacks find their C++
 * object through a context pointer. The plug-in asks the host for extensions and registers timers
 * and fds, which are recorded in maps and counters for tests to read; nothing fires by itself.
 * Events travel the other way: process_block runs one block, and the plug-in pushes its output
 * into an OutputEvents list.
 */
#include "framework/gui/gui_clap_host.h"

#include <cstring>

namespace gui_fake {

namespace {

// Relies on host_data being set to `this` in the constructor. GuiHost cannot be copied, so that
// pointer stays right.
GuiHost& self(const clap_host_t* host) {
    return *static_cast<GuiHost*>(host->host_data);
}

}  // namespace

// The lambdas capture nothing, as they must to become C function pointers, and so reach the object
// through self.
GuiHost::GuiHost() {
    params_.rescan = [](const clap_host_t* host, clap_param_rescan_flags) { ++self(host).rescans; };
    params_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params_.request_flush = [](const clap_host_t* host) { ++self(host).flush_requests; };
    timer_.register_timer = [](const clap_host_t* host, std::uint32_t period, clap_id* id) {
        GuiHost& h = self(host);
        // Refuses before touching anything: no id is written, and neither the map nor the counter
        // changes.
        if (h.refuse_timer) return false;
        *id = h.next_timer_++;
        h.timers[*id] = period;
        ++h.timers_registered;
        return true;
    };
    timer_.unregister_timer = [](const clap_host_t* host, clap_id id) {
        // erase returns the number removed, so an unknown or already removed id gives false.
        return self(host).timers.erase(id) == 1;
    };
    fd_.register_fd = [](const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
        GuiHost& h = self(host);
        h.fds[fd] = flags;
        ++h.fds_registered;
        return true;
    };
    fd_.modify_fd = [](const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
        self(host).fds[fd] = flags;
        return true;
    };
    fd_.unregister_fd = [](const clap_host_t* host, int fd) {
        return self(host).fds.erase(fd) == 1;
    };
    host_.clap_version = CLAP_VERSION_INIT;
    host_.host_data = this;
    host_.name = "gui test host";
    host_.vendor = "tests";
    host_.url = "";
    host_.version = "0";
    host_.get_extension = [](const clap_host_t* host, const char* id) -> const void* {
        GuiHost& h = self(host);
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &h.params_;
        // The flags are read on each call, so a test can withdraw an extension midway.
        if (h.offer_timer && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &h.timer_;
        if (h.offer_fd && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &h.fd_;
        return nullptr;
    };
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    host_.request_callback = [](const clap_host_t*) {};
}

bool OutputEvents::try_push(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto& out = *static_cast<OutputEvents*>(list->ctx);
    // Returning false tells the plug-in that the event was not taken; nothing is recorded.
    if (out.events.size() >= out.capacity) return false;
    OutEvent record{event->type, CLAP_INVALID_ID, 0.0};
    if (event->type == CLAP_EVENT_PARAM_VALUE) {
        // The header is the first member of each CLAP event struct, so once the type is known the
        // pointer can be cast to the full event.
        const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
        record.param_id = value->param_id;
        record.value = value->value;
    } else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
               event->type == CLAP_EVENT_PARAM_GESTURE_END) {
        record.param_id = reinterpret_cast<const clap_event_param_gesture_t*>(event)->param_id;
    }
    out.events.push_back(record);
    return true;
}

// `out` is const, yet events are added to it: the list's ctx holds a non-const pointer to the
// object.
clap_process_status process_block(const clap_plugin_t* plugin, const OutputEvents& out,
                                  std::uint32_t frames) {
    std::vector<float> left(frames), right(frames);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    clap_input_events_t in{};
    in.ctx = nullptr;
    in.size = [](const clap_input_events_t*) -> std::uint32_t { return 0; };
    in.get = [](const clap_input_events_t*, std::uint32_t) -> const clap_event_header_t* {
        return nullptr;
    };
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &in;
    process.out_events = out.list();
    return plugin->process(plugin, &process);
}

}  // namespace gui_fake
