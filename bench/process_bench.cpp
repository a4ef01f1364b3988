// The cost of processing through the real CLAP wrapper (idle, and with ten keys held) per
// sample, and of saving and loading the state. Run as a host would: factory, instance,
// activation at 48 kHz, 256-frame blocks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "clap/wrapper.h"
#include "plugin/organ_plugin.h"

namespace {

using Entry = framework::clap::Entry<ravelino::OrganPlugin>;

constexpr double RATE = 48000.0;
// One constant serves as the largest block given to activate, the length of the buffers and the
// frame count of each process call, so the three cannot disagree.
constexpr std::uint32_t FRAMES = 256;

// The callbacks reach the notes through ctx, which holds this object's own address. A copied or
// moved NoteList would still point at the old one, so it has to stay where it was built. Notes may
// be added later, because size and get read the vector on each call.
struct NoteList {
    std::vector<clap_event_note_t> notes;
    clap_input_events_t list{this, size, get};
    static std::uint32_t size(const clap_input_events_t* l) {
        return static_cast<std::uint32_t>(static_cast<const NoteList*>(l->ctx)->notes.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* l, std::uint32_t i) {
        return &static_cast<const NoteList*>(l->ctx)->notes[i].header;
    }
};

// process_ and pointers_ hold the addresses of other members, so an Instance must not be copied or
// moved.
class Instance {
  public:
    Instance() {
        // The host struct is filled before create_plugin receives its address and, as a member,
        // outlives the plug-in, which the destructor destroys.
        host_.clap_version = CLAP_VERSION_INIT;
        host_.name = "bench";
        host_.vendor = "";
        host_.url = "";
        host_.version = "0";
        host_.get_extension = [](const clap_host_t*, const char*) -> const void* {
            return nullptr;
        };
        host_.request_restart = [](const clap_host_t*) {};
        host_.request_process = [](const clap_host_t*) {};
        host_.request_callback = [](const clap_host_t*) {};
        plugin_ =
            Entry::FACTORY.create_plugin(&Entry::FACTORY, &host_, Entry::descriptor().get()->id);
        // CLAP fixes this order: init first, then activate, then start_processing, and only then
        // process.
        plugin_->init(plugin_);
        plugin_->activate(plugin_, RATE, 1, FRAMES);
        plugin_->start_processing(plugin_);
        pointers_ = {left_.data(), right_.data()};
        output_.data32 = pointers_.data();
        output_.channel_count = 2;
        // -1 means that no steady time is available. Transport and audio inputs stay null from the
        // zero initialisation.
        process_.steady_time = -1;
        process_.frames_count = FRAMES;
        process_.audio_outputs = &output_;
        process_.audio_outputs_count = 1;
        process_.in_events = &empty_.list;
        process_.out_events = &out_;
        state_ = static_cast<const clap_plugin_state_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    }
    ~Instance() {
        plugin_->stop_processing(plugin_);
        plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
    }

    void process(const NoteList* events = nullptr) {
        // Set again on every call, so notes passed for one block are not delivered a second time
        // in the next.
        process_.in_events = events ? &events->list : &empty_.list;
        plugin_->process(plugin_, &process_);
        benchmark::DoNotOptimize(left_.data());
    }

    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_plugin_state_t* state() const { return state_; }

  private:
    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    std::array<float, FRAMES> left_{};
    std::array<float, FRAMES> right_{};
    std::array<float*, 2> pointers_{};
    clap_audio_buffer_t output_{};
    clap_process_t process_{};
    NoteList empty_;
    // Output events are accepted and dropped.
    clap_output_events_t out_{
        nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
};

// Time per sample (shown with an SI prefix, e.g. "650n" is 650 ns), and the share of one
// core that real-time processing at 48 kHz takes.
void report_per_sample(benchmark::State& state) {
    // An inverted rate is elapsed time divided by the value. For example, 1000 blocks are 256000
    // samples; if they take 0.1664 s, the time per sample is 650 ns, and against 5.33 s of audio
    // the core share is 0.0312.
    const double samples = static_cast<double>(state.iterations()) * FRAMES;
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share_48k"] = benchmark::Counter(
        samples / RATE, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcessIdle(benchmark::State& state) {
    Instance instance;
    for (auto _ : state) instance.process();
    report_per_sample(state);
}
BENCHMARK(BM_ProcessIdle);

void BM_ProcessTenKeys(benchmark::State& state) {
    Instance instance;
    NoteList keys;
    for (int i = 0; i < 10; ++i) {
        clap_event_note_t note{};
        note.header = {sizeof(note), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
        note.note_id = -1;
        note.channel = 0;
        // Every second semitone: 48, 50 and so on up to 66.
        note.key = static_cast<std::int16_t>(48 + i * 2);
        note.velocity = 0.8;
        keys.notes.push_back(note);
    }
    // The presses go in once, in an untimed block. No note-off follows, so the keys stay held
    // through all the timed blocks.
    instance.process(&keys);
    for (auto _ : state) instance.process();
    report_per_sample(state);
}
BENCHMARK(BM_ProcessTenKeys);

struct StringOut {
    std::string bytes;
    clap_ostream_t stream{
        this, [](const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t {
            static_cast<StringOut*>(s->ctx)->bytes.append(static_cast<const char*>(data), size);
            return static_cast<std::int64_t>(size);
        }};
};

// Hands out the string in pieces of at most the requested size. With 10 bytes and requests of 8 it
// returns 8, then 2, then 0, which CLAP reads as the end of the stream.
struct StringIn {
    const std::string* bytes = nullptr;
    std::size_t position = 0;
    clap_istream_t stream{
        this, [](const clap_istream_t* s, void* data, std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<StringIn*>(s->ctx);
            const std::size_t n =
                std::min<std::uint64_t>(size, self->bytes->size() - self->position);
            std::memcpy(data, self->bytes->data() + self->position, n);
            self->position += n;
            return static_cast<std::int64_t>(n);
        }};
};

void BM_StateSave(benchmark::State& state) {
    Instance instance;
    for (auto _ : state) {
        // A new string each time, so its growth from empty is part of the measured cost.
        StringOut out;
        instance.state()->save(instance.plugin(), &out.stream);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}
BENCHMARK(BM_StateSave);

void BM_StateLoad(benchmark::State& state) {
    Instance instance;
    StringOut saved;
    instance.state()->save(instance.plugin(), &saved.stream);
    for (auto _ : state) {
        // A new reader starts at position 0; a used one would report the end at once.
        StringIn in;
        in.bytes = &saved.bytes;
        benchmark::DoNotOptimize(instance.state()->load(instance.plugin(), &in.stream));
    }
}
BENCHMARK(BM_StateLoad);

}  // namespace
