// The audio processor's block: note events and mapped MIDI controllers gathered with their
// offsets, the block cut at every parameter point so each change lands on its sample, and
// one plug-in call per piece. Nothing here allocates.
#include <algorithm>
#include <cmath>

#include "clap/denormals.h"
#include "vst3/component.h"

namespace framework::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Controller changes go before note events of the same sample: a host turns the MIDI it
// recorded into parameter points, and a pedal pressed with a chord means the chord is held.
constexpr std::uint32_t NOTE_RANK = 0x8000'0000u;

// Offsets before the block count as 0 and offsets beyond it as `last`: with last = 511, -3 gives 0
// and 600 gives 511. The sign is tested first because the cast would turn -3 into a huge unsigned
// number and put it on the last frame.
std::uint32_t clamp_offset(int32 offset, std::uint32_t last) {
    if (offset <= 0) return 0;
    return std::min(static_cast<std::uint32_t>(offset), last);
}

// When one argument is NaN, fmax returns the other, so NaN comes out as 0. std::clamp would let it
// through.
float unit_clamp(double value) {
    return static_cast<float>(std::fmin(std::fmax(value, 0.0), 1.0));
}

// Gives nullopt for event types other than note-on and note-off, and for a pitch outside 0..127 or
// a channel outside 0..15; collect_events then skips the event.
std::optional<NoteEvent> translate(const Event& event, std::uint32_t timing) {
    NoteEvent out;
    out.timing = timing;
    switch (event.type) {
        case Event::kNoteOnEvent: {
            const NoteOnEvent& on = event.noteOn;
            if (on.pitch < 0 || on.pitch > 127 || on.channel < 0 || on.channel > 15)
                return std::nullopt;
            out.channel = on.channel;
            out.note = on.pitch;
            out.velocity = unit_clamp(on.velocity);
            // A note-on without velocity (0 or NaN) releases the note, as in MIDI.
            out.kind = out.velocity > 0.0f ? EventKind::NoteOn : EventKind::NoteOff;
            return out;
        }
        case Event::kNoteOffEvent: {
            const NoteOffEvent& off = event.noteOff;
            if (off.pitch < 0 || off.pitch > 127 || off.channel < 0 || off.channel > 15)
                return std::nullopt;
            out.kind = EventKind::NoteOff;
            out.channel = off.channel;
            out.note = off.pitch;
            out.velocity = unit_clamp(off.velocity);
            return out;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

// The host block being processed: its outputs, tempo and where the current piece starts.
struct Component::Block {
    float* const* outputs = nullptr;
    // Leading non-null output channels, at most MAX_CHANNELS; 0 when there is no usable 32-bit
    // output bus.
    std::uint32_t channels = 0;
    std::uint32_t frames = 0;
    // First frame not yet handed to the plug-in. run_piece moves it to the end of each piece.
    std::uint32_t start = 0;
    // Needed for a block of zero frames, where start equals frames before anything has run.
    bool ran_piece = false;
    // Stays set once a piece reports an error. The later pieces still run; only the result of
    // process() changes.
    bool failed = false;
    std::optional<double> tempo;
};

// Appends to whatever collect_points has already put into events_, so both must run before the
// sort. Events on a bus other than 0 are skipped, and so are those that come once the array is
// full.
void Component::collect_events(IEventList* list, std::uint32_t last) {
    if (list == nullptr) return;
    const int32 count = list->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event event{};
        if (list->getEvent(i, event) != kResultOk || event.busIndex != 0) continue;
        const std::optional<NoteEvent> note =
            translate(event, clamp_offset(event.sampleOffset, last));
        if (!note || event_count_ == events_.size()) continue;
        // The top bit puts notes behind controller changes, whose ranks count up from 1, and the
        // list index keeps the host's order among notes of one sample. Event 2 gets rank
        // 0x80000002 and so sorts after a controller of rank 5 at the same offset.
        events_[event_count_++] = {*note, NOTE_RANK | static_cast<std::uint32_t>(i)};
    }
}

// Sends each point one of two ways: a mapped MIDI controller becomes an event, a plug-in parameter
// becomes a timed point. Ids that match neither are skipped. One rank counter runs across all
// queues, so points at the same offset keep the order in which they were read even though
// std::sort is not stable.
void Component::collect_points(IParameterChanges* changes, std::uint32_t last, bool& overflow) {
    if (changes == nullptr) return;
    const int32 queues = changes->getParameterCount();
    std::uint32_t rank = 0;
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        const HostParam target = lookup(queue->getParameterId());
        if (target.entry == nullptr && !target.midi) continue;
        const int32 count = queue->getPointCount();
        for (int32 p = 0; p < count; ++p) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, offset, value) != kResultOk) continue;
            const std::uint32_t at = clamp_offset(offset, last);
            ++rank;
            if (target.midi) {
                // Stored before the space check, so the controller's current value stays right
                // even when its event no longer fits.
                midi_values_[*target.midi].store(unit_clamp(value), std::memory_order_relaxed);
                if (event_count_ < events_.size()) {
                    events_[event_count_++] = {midi_controller_event(*target.midi, value, at),
                                               rank};
                }
                continue;
            }
            // A full array does not end the loop, because later queues may still hold MIDI points.
            // The flag makes process() set the final values afterwards.
            if (point_count_ == points_.size()) {
                overflow = true;
                continue;
            }
            // The subtraction needs lookup() to return an entry inside params_; process() uses the
            // index to find the parameter again.
            const auto index = static_cast<std::uint32_t>(target.entry - params_.data());
            points_[point_count_++] = {at, rank, index, static_cast<float>(value)};
        }
    }
}

// Sets every queue's parameter to its last point, which makes up for points that did not fit.
// `changes` is not tested for null: overflow can only be set while reading a non-null list.
void Component::apply_last_points(IParameterChanges* changes) {
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        const ParamEntry* entry = lookup(queue->getParameterId()).entry;
        const int32 count = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        if (entry == nullptr || count <= 0 ||
            queue->getPoint(count - 1, offset, value) != kResultOk)
            continue;
        entry->param->set_normalized(static_cast<float>(value));
    }
}

// Plays the frames from block.start up to `end` with the events that fall there. Parameter values
// must be set before the call, as they hold for the whole piece.
void Component::run_piece(Block& block, std::uint32_t end, bool take_all) {
    const std::uint32_t start = std::min(block.start, end);
    for (std::uint32_t c = 0; c < block.channels; ++c)
        piece_channels_[c] = block.outputs[c] + start;
    std::size_t taken = 0;
    // events_ is sorted by time, so the loop can stop at the first event of a later piece, and
    // event_pos_ remembers it for the next call. take_all is needed for a zero-frame block, where
    // an event at 0 is not below an end of 0.
    while (event_pos_ < event_count_ && (take_all || events_[event_pos_].event.timing < end)) {
        NoteEvent event = events_[event_pos_++].event;
        // Event times count from the start of the piece: in the piece 64..128 an event at 100 is
        // delivered at 36.
        event.timing = event.timing >= start ? event.timing - start : 0;
        piece_events_[taken++] = event;
    }
    AudioBuffer buffer{end - start, block.channels, piece_channels_.data()};
    EventQueue queue(std::span<const NoteEvent>(piece_events_.data(), taken));
    framework::ProcessContext context{Transport{block.tempo}, queue};
    if (plugin_process(buffer, context) == ProcessStatus::Error) block.failed = true;
    block.start = end;
    block.ran_piece = true;
}

tresult PLUGIN_API Component::process(ProcessData& data) {
    try {
        if (!active_.load(std::memory_order_relaxed)) return kNotInitialized;
        const ProcessGate::Call in_process(process_gate_);
        clap::ScopedFlushDenormals flush_denormals;

        Block block;
        block.frames = data.numSamples > 0 ? static_cast<std::uint32_t>(data.numSamples) : 0;
        const Vst::ProcessContext* transport = data.processContext;
        if (transport != nullptr && (transport->state & Vst::ProcessContext::kTempoValid) != 0 &&
            std::isfinite(transport->tempo) && transport->tempo > 0.0) {
            block.tempo = transport->tempo;
        }
        // Without a usable 32-bit bus the channel count stays 0, yet the plug-in is still called,
        // so events and parameter changes reach it.
        if (data.symbolicSampleSize == kSample32 && data.numOutputs > 0 &&
            data.outputs != nullptr && data.outputs[0].channelBuffers32 != nullptr) {
            AudioBusBuffers& out = data.outputs[0];
            // Clamped while still signed, so a negative channel count becomes 0 rather than a huge
            // one.
            const auto limit = static_cast<std::uint32_t>(
                std::clamp<int32>(out.numChannels, 0, static_cast<int32>(MAX_CHANNELS)));
            while (block.channels < limit && out.channelBuffers32[block.channels] != nullptr)
                ++block.channels;
            block.outputs = out.channelBuffers32;
            // A set bit would tell the host that the channel is silent and may be ignored.
            out.silenceFlags = 0;
        }

        // Late points and events land on the last frame.
        const std::uint32_t last = block.frames > 0 ? block.frames - 1 : 0;
        event_count_ = event_pos_ = point_count_ = 0;
        bool overflow = false;
        collect_points(data.inputParameterChanges, last, overflow);
        collect_events(data.inputEvents, last);
        const auto by_time = [](const auto& a, const auto& b) {
            return a.event.timing != b.event.timing ? a.event.timing < b.event.timing
                                                    : a.rank < b.rank;
        };
        std::sort(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(event_count_),
                  by_time);
        std::sort(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(point_count_),
                  [](const TimedPoint& a, const TimedPoint& b) {
                      return a.offset != b.offset ? a.offset < b.offset : a.rank < b.rank;
                  });

        bool values_changed = false;
        for (std::size_t p = 0; p < point_count_; ++p) {
            const TimedPoint& point = points_[p];
            // Audio before the point is played with the old value, then the new one is set. With
            // 128 frames and points at 0, 32 and 32, the first is set before any audio, the second
            // plays 0..32 first, the third cuts nothing, and the final call plays 32..128.
            if (point.offset > block.start) run_piece(block, point.offset, false);
            params_[point.param].param->set_normalized(point.value);
            values_changed = true;
        }
        // The rest of the block; a zero-frame block still gets one call so its events arrive.
        if (block.start < block.frames || event_pos_ < event_count_ || !block.ran_piece) {
            run_piece(block, block.frames, true);
        }
        // Comes after the last piece, since setting the final values earlier would make them heard
        // too soon.
        if (overflow) apply_last_points(data.inputParameterChanges);
        if (values_changed || overflow) notify_values_changed();
        return block.failed ? kResultFalse : kResultOk;
    } catch (...) {
        // An exception must not cross the plug-in interface into the host.
        return kInternalError;
    }
}

}  // namespace framework::vst3
