// The reverb's display: how the reverb answers a single click, its left and
// right outputs over the first two seconds after a unit impulse as two
// mirrored envelopes on a dB scale, with a handle that drags the pre-delay
// on the same time axis. The picture comes from the display's own reverb,
// run off-line on the editor's thread and kept until a setting that changes
// it changes. A run is spread over the draws after the one that finds new
// settings, so no frame waits for it; meanwhile the last picture (at first the
// empty plot) stays, and each frame tick asks for the next draw. It publishes
// ParamEdits only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/event.h"
#include "core/mouse.h"
#include "kept_face.h"
#include "param_edit.h"
#include "params/fx_settings.h"
#include "render/path.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/display_animation.h"
#include "widgets/display_widget.h"
#include "widgets/handle_drag.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace tessel {
struct Reverb;
}

namespace trellis {

inline constexpr float ECHO_RATE = 24000.0f;
inline constexpr std::size_t ECHO_SAMPLES = 48000;  // 2 s
inline constexpr std::size_t ECHO_BIN_SAMPLES = 100;
inline constexpr std::size_t ECHO_BINS = ECHO_SAMPLES / ECHO_BIN_SAMPLES;
// Samples of the off-line run one draw takes on; a whole run spans four draws.
inline constexpr std::size_t ECHO_SLICE = 12000;

// What the reverb panel hands the display on every view.
struct ReverbEchoConfig {
    FloatParam* pre_delay_param = nullptr;  // none: no handle, no input
    Color left_colour = ACCENT;
    Color right_colour = FX_RIGHT_COLOUR;
    float size = 0.5f;       // 0 .. 1, with modulation
    float damping = 0.5f;    // 0 .. 1, with modulation
    float width = 1.0f;      // 0 .. 1
    float pre_delay = 0.0f;  // seconds
    tessel::ReverbType type = tessel::ReverbType::Room;
};

// The settings a picture was made for: size, damping and width in 1/200
// steps, the pre-delay in whole milliseconds, and the type.
struct EchoKey {
    std::uint32_t size = 0;
    std::uint32_t damping = 0;
    std::uint32_t width = 0;
    std::uint32_t pre_delay_ms = 0;
    tessel::ReverbType type = tessel::ReverbType::Room;
    friend bool operator==(const EchoKey&, const EchoKey&) = default;
};
[[nodiscard]] EchoKey echo_key(const ReverbEchoConfig& config);

// Peak magnitudes of the left and the right output within one bin.
struct EchoBin {
    float left = 0.0f;
    float right = 0.0f;
};

struct EchoPattern {
    EchoKey key;
    std::vector<EchoBin> bins;  // ECHO_BINS
};

// An off-line run of the display's reverb, resumable between draws.
class EchoRun {
  public:
    // A fresh reverb for the key's settings and the exact pre-delay in seconds.
    EchoRun(const EchoKey& key, float pre_delay_seconds);
    ~EchoRun();
    EchoRun(EchoRun&&) noexcept;
    EchoRun& operator=(EchoRun&&) noexcept;

    // Runs up to the given number of samples; returns how many it ran.
    std::size_t advance(std::size_t samples);
    [[nodiscard]] bool done() const { return next_ >= ECHO_SAMPLES; }
    [[nodiscard]] const EchoKey& key() const { return key_; }
    // The pattern; the run gives it up, so call this once, when done.
    [[nodiscard]] EchoPattern take();

  private:
    EchoKey key_;
    std::unique_ptr<tessel::Reverb> reverb_;
    std::vector<EchoBin> bins_;
    std::size_t next_ = 0;
};

// The whole run at once.
[[nodiscard]] EchoPattern echo_pattern(const EchoKey& key, float pre_delay_seconds);

// Finished pictures kept in this thread's pixel store, so a display opened
// again, or settings that come back, need no new run.
void store_echo_pattern(const EchoPattern& pattern);
[[nodiscard]] std::optional<EchoPattern> stored_echo_pattern(const EchoKey& key);
// Drops the kept pictures, as in a process that has drawn no picture yet.
void forget_echo_patterns();

// The plot inside the 8 px inset.
struct EchoPlot {
    float x = 0, y = 0, w = 1, h = 1;
    [[nodiscard]] float centre() const { return y + h / 2.0f; }
};
[[nodiscard]] EchoPlot echo_plot(const toolkit::Rectangle& bounds);
// Where the pre-delay handle and marker sit: 2 s across the plot's width.
[[nodiscard]] float echo_time_x(const EchoPlot& plot, float seconds);
// A bin's bar height as a share of the envelope's reach: 54 dB below the peak is 0.
[[nodiscard]] float echo_height(float value, float peak);
// The largest value of all bins on both channels.
[[nodiscard]] float echo_peak(const EchoPattern& pattern);

struct ReverbEchoState {
    HandleDrag handle;
    std::optional<EchoPattern> pattern;
    std::optional<EchoRun> run;
    std::uint64_t generation = 0;  // counts the patterns stored
    KeptFace face;                 // everything but the pre-delay marker and handle
};

// One channel's envelope as one outline: the union of the 1 px bars of the
// columns taller than half a pixel, above the centre line (left) or below it.
[[nodiscard]] toolkit::Path echo_envelope_path(const EchoPattern& pattern, const EchoPlot& plot,
                                               bool left);

// Brings the pattern towards the config's key by at most `budget` samples of
// running; returns true when more runs remain (the display wants another draw).
bool reverb_echo_refresh(ReverbEchoState& state, const ReverbEchoConfig& config,
                         std::size_t budget);

struct ReverbEchoInput {
    toolkit::Rectangle bounds;
    toolkit::mouse::Cursor cursor;
    std::chrono::steady_clock::time_point now;
};

WidgetReaction reverb_echo_update(ReverbEchoState& state, const ReverbEchoConfig& config,
                                  const ReverbEchoInput& input, const toolkit::Event& event,
                                  EditList& out);

// The still part: the well, the time grid, the centre line, the envelopes
// of the stored pattern and the channel labels.
void reverb_echo_face(toolkit::Painter& p, const ReverbEchoState& state,
                      const ReverbEchoConfig& config, const toolkit::Rectangle& bounds);
// The pre-delay marker and, with a parameter, its handle.
void reverb_echo_marker(toolkit::Painter& p, const ReverbEchoState& state,
                        const ReverbEchoConfig& config, const toolkit::Rectangle& bounds);
// Refreshes the pattern (a stored picture at once; else the draw that finds
// new settings sets up their run and each later draw runs a slice of it),
// then draws face and marker.
void reverb_echo_draw(toolkit::Painter& p, ReverbEchoState& state, const ReverbEchoConfig& config,
                      const toolkit::Rectangle& bounds);

struct ReverbEchoTraits {
    using State = ReverbEchoState;
    using Config = ReverbEchoConfig;
    using Input = ReverbEchoInput;
    static WidgetReaction on_event(State& s, const Config& c, const Input& in,
                                   const toolkit::Event& e, EditList& out) {
        return reverb_echo_update(s, c, in, e, out);
    }
    // Keeps the envelopes in a cached layer; only the marker is drawn anew.
    static void draw(toolkit::Renderer& r, State& s, const Config& c,
                     const toolkit::Rectangle& bounds);
    static const HandleDrag& drag(const State& s) { return s.handle; }
};

using ReverbEcho = DisplayWidget<ReverbEchoTraits>;

}  // namespace trellis
