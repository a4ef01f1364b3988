// An in-process CLAP host for the editor bridge: it offers clap.params (counting flush
// requests and rescans), clap.timer-support and clap.posix-fd-support (recording what is
// registered), each of which a test may withhold, and an output event list that records what the
// instance sends.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "clap/gui.h"

namespace gui_fake {

class GuiHost {
  public:
    GuiHost();
    GuiHost(const GuiHost&) = delete;
    GuiHost& operator=(const GuiHost&) = delete;
    [[nodiscard]] const clap_host_t* host() const { return &host_; }

    bool offer_timer = true;
    bool offer_fd = true;
    bool refuse_timer = false;

    int flush_requests = 0;
    int rescans = 0;
    std::map<clap_id, std::uint32_t> timers;   // id -> period in ms, while registered
    std::map<int, clap_posix_fd_flags_t> fds;  // while registered
    int timers_registered = 0;
    int fds_registered = 0;

  private:
    clap_host_t host_{};
    clap_host_params_t params_{};
    clap_host_timer_support_t timer_{};
    clap_host_posix_fd_support_t fd_{};
    clap_id next_timer_ = 7;
};

// One event the instance sent.
struct OutEvent {
    std::uint16_t type;
    clap_id param_id;
    double value;  // PARAM_VALUE only
};

class OutputEvents {
  public:
    explicit OutputEvents(std::size_t capacity = SIZE_MAX) : capacity(capacity) {}
    [[nodiscard]] const clap_output_events_t* list() const { return &list_; }

    std::size_t capacity;
    std::vector<OutEvent> events;

  private:
    static bool try_push(const clap_output_events_t* list, const clap_event_header_t* event);
    clap_output_events_t list_{this, try_push};
};

// One process call of `frames` stereo frames with no input events.
clap_process_status process_block(const clap_plugin_t* plugin, const OutputEvents& out,
                                  std::uint32_t frames = 64);

}  // namespace gui_fake
