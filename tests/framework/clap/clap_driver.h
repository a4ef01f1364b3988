// A minimal in-process CLAP host for the wrapper tests: a host record that counts params
// rescans and main-thread callbacks asked for, an input event list, output buffers and
// memory streams.
#pragma once

#include <clap/events.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clap/clap_ext_extra.h"

namespace fake {

class TestHost {
  public:
    TestHost();
    [[nodiscard]] const clap_host_t* host() const { return &host_; }
    int rescans = 0;
    std::uint32_t last_rescan_flags = 0;
    int callback_requests = 0;

  private:
    clap_host_t host_{};
    clap_host_params_t params_{};
};

// Events kept as raw bytes in host order, as a host's list would hold them.
class EventList {
  public:
    EventList& note(std::uint16_t type, std::uint32_t time, int key, double velocity = 1.0,
                    int channel = 0);
    EventList& midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                    std::uint8_t data2);
    EventList& param(std::uint32_t time, clap_id id, double value);
    EventList& transport(std::uint32_t time, double tempo);
    [[nodiscard]] const clap_input_events_t* input() const { return &input_; }
    [[nodiscard]] std::size_t size() const { return offsets_.size(); }

  private:
    template <class T>
    void push(const T& event) {
        offsets_.push_back(bytes_.size());
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&event);
        bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
        bytes_.resize((bytes_.size() + 7) / 8 * 8);
    }
    static std::uint32_t size_of(const clap_input_events_t* list);
    static const clap_event_header_t* get(const clap_input_events_t* list, std::uint32_t index);

    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> offsets_;
    clap_input_events_t input_{this, size_of, get};
};

// Runs one process call over `frames` frames of `channels` output channels.
struct ProcessRun {
    clap_process_status status = CLAP_PROCESS_ERROR;
    std::vector<std::vector<float>> outputs;
};
ProcessRun run_process(const clap_plugin_t* plugin, std::uint32_t frames, std::uint32_t channels,
                       const EventList& events, const clap_event_transport_t* transport = nullptr);

// A byte sink and a byte source that move at most `chunk` bytes per call.
struct MemoryOut {
    explicit MemoryOut(std::size_t chunk = SIZE_MAX);
    std::string bytes;
    std::size_t chunk;
    clap_ostream_t stream{};
};
struct MemoryIn {
    explicit MemoryIn(std::string data, std::size_t chunk = SIZE_MAX);
    std::string bytes;
    std::size_t position = 0;
    std::size_t chunk;
    clap_istream_t stream{};
};

}  // namespace fake
