/*
 * Simulates how a reverb answers one unit impulse, reduces the output to peak bins and draws them
 * as two envelopes with a draggable pre-delay marker. A draw first refreshes the state: the
 * settings are rounded into an EchoKey, a picture stored under that key is taken if there is one,
 * and otherwise an EchoRun is carried forward in slices until its pattern replaces the old one.
 * The face is drawn from that pattern, the marker from the live config. Events take another path:
 * a redraw event reports whether a picture is still owed, and handle events become parameter
 * edits.
 */
#include "widgets/reverb_echo.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "draw_helpers.h"
#include "effects/reverb.h"
#include "render/pixel_store.h"
#include "widgets/param_binding.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using Kind = HandleEvent::Kind;

constexpr float INSET = 8.0f;
// Seconds across the plot's width. It has to agree with the length of a run, ECHO_SAMPLES /
// ECHO_RATE = 48000 / 24000 = 2, and with the labels in GRID, whose fractions are shares of it:
// 0.25 * 2 = 0.5 s.
constexpr float SPAN_S = 2.0f;
constexpr float KEY_STEPS = 200.0f;
constexpr float RANGE_DB = 54.0f;
constexpr float BAR_ALPHA = 0.85f;
constexpr float HANDLE_RADIUS = 5.0f;
constexpr float HANDLE_RADIUS_LIT = 6.5f;
constexpr float HANDLE_RING = 11.0f;
constexpr float LABEL_SIZE = 9.0f;
constexpr float MAX_COLUMNS = 16384.0f;
constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};

struct GridLine {
    float fraction;
    const char* label;
};
constexpr GridLine GRID[] = {{0.25f, "0.5 s"}, {0.5f, "1.0 s"}, {0.75f, "1.5 s"}};

// Rounds to the nearest of 200 steps, so 0.333 gives 66.6 and then 67. NaN has to be caught first:
// clamp would pass it through, and converting it to an integer is undefined.
std::uint32_t step_of(float v) {
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(std::round(c * KEY_STEPS));
}

// The run uses this rounded value, not the config's: step 67 gives 0.335 for each setting that
// rounds to it, so the picture does not depend on which of them came first.
float value_of(std::uint32_t step) {
    return static_cast<float>(step) / KEY_STEPS;
}

void keep_peak(float& bin, float v) {
    const float a = std::fabs(v);
    if (a > bin) bin = a;  // NaN leaves the bin as it was
}

Point handle_point(const EchoPlot& plot, float pre_delay) {
    return {plot.x + plot.w * pre_delay * 0.5f, plot.centre()};
}

// Finished pictures go to the pixel store: a display that opens, or
// settings that come back, show one at once instead of waiting for a run.
struct StoredEchoKey {
    static constexpr toolkit::StoreKind kind = toolkit::StoreKind::EchoPicture;
    using Value = EchoPattern;

    EchoKey key;

    friend bool operator==(const StoredEchoKey&, const StoredEchoKey&) = default;
    // Has to cover the settings that tell pictures apart. A field added to EchoKey joins the
    // defaulted comparison by itself, but must be added here, and to the face key in
    // ReverbEchoTraits::draw, by hand.
    [[nodiscard]] std::uint64_t hash() const {
        return toolkit::StoreHash()
            .add(std::uint64_t{key.size})
            .add(std::uint64_t{key.damping})
            .add(std::uint64_t{key.width})
            .add(std::uint64_t{key.pre_delay_ms})
            .add(static_cast<std::uint64_t>(key.type))
            .value();
    }
};

}  // namespace

void store_echo_pattern(const EchoPattern& pattern) {
    auto kept = std::make_shared<const EchoPattern>(pattern);
    // The bins live on the heap, outside sizeof(EchoPattern), so they are counted separately: 480
    // bins of two floats are 3840 bytes.
    const std::size_t bytes = sizeof(EchoPattern) + pattern.bins.size() * sizeof(EchoBin);
    toolkit::PixelStore::here().keep(StoredEchoKey{pattern.key}, std::move(kept), bytes);
}

void forget_echo_patterns() {
    toolkit::PixelStore::here().forget(toolkit::StoreKind::EchoPicture);
}

// Hands out a copy, so the caller may change or move its pattern without touching the shared,
// constant one in the store.
std::optional<EchoPattern> stored_echo_pattern(const EchoKey& key) {
    if (const auto kept = toolkit::PixelStore::here().find(StoredEchoKey{key})) return *kept;
    return std::nullopt;
}

EchoKey echo_key(const ReverbEchoConfig& c) {
    EchoKey k;
    k.size = step_of(c.size);
    k.damping = step_of(c.damping);
    k.width = step_of(c.width);
    const float ms = c.pre_delay * 1000.0f;
    // The comparison is false for NaN as well as for zero and negative delays, which all give 0.
    // The cap at 1e9 keeps the conversion within 32 bits. A delay of 0.0204 s gives 20.4 and then
    // 20.
    k.pre_delay_ms = ms > 0.0f ? static_cast<std::uint32_t>(std::round(std::fmin(ms, 1e9f))) : 0u;
    k.type = c.type;
    return k;
}

EchoRun::EchoRun(const EchoKey& key, float pre_delay_seconds)
    : key_(key), reverb_(std::make_unique<tessel::Reverb>(ECHO_RATE)), bins_(ECHO_BINS) {
    tessel::reverb_set_pre_delay(*reverb_, pre_delay_seconds);
}

// These are defaulted here and not in the header, where tessel::Reverb is only declared:
// destroying the unique_ptr's reverb needs the complete type.
EchoRun::~EchoRun() = default;
EchoRun::EchoRun(EchoRun&&) noexcept = default;
EchoRun& EchoRun::operator=(EchoRun&&) noexcept = default;

std::size_t EchoRun::advance(std::size_t samples) {
    // The inner min keeps the sum from overflowing for a huge request. With next_ at 36000, a
    // request for 20000 ends at 48000 and returns 12000; once the run is done, it returns 0.
    const std::size_t end = std::min(ECHO_SAMPLES, next_ + std::min(samples, ECHO_SAMPLES));
    const std::size_t start = next_;
    const float size = value_of(key_.size);
    const float damping = value_of(key_.damping);
    const float width = value_of(key_.width);
    for (; next_ < end; ++next_) {
        // The impulse is the very first sample of the run, on both inputs, with silence after it.
        // As next_ survives between calls, a resumed run does not fire it again.
        const float in = next_ == 0 ? 1.0f : 0.0f;
        const tessel::StereoFrame out =
            tessel::reverb_sample(*reverb_, in, in, size, damping, width, key_.type);
        EchoBin& bin = bins_[next_ / ECHO_BIN_SAMPLES];
        keep_peak(bin.left, out.left);
        keep_peak(bin.right, out.right);
    }
    return end - start;
}

EchoPattern EchoRun::take() {
    // Frees the reverb at once. In a finished run next_ stays at the end, so a later advance()
    // would run no samples and not reach for it.
    reverb_.reset();
    return {key_, std::move(bins_)};
}

// Blocks until all samples have run, and neither looks in the pixel store nor adds to it.
EchoPattern echo_pattern(const EchoKey& key, float pre_delay_seconds) {
    EchoRun run(key, pre_delay_seconds);
    run.advance(ECHO_SAMPLES);
    return run.take();
}

EchoPlot echo_plot(const Rectangle& b) {
    // Bounds narrower than the two insets still give a plot 1 px wide: a width of 10 would leave
    // -6. The drag in reverb_echo_update divides by this width.
    return {b.x + INSET, b.y + INSET, std::fmax(b.width - 2.0f * INSET, 1.0f),
            std::fmax(b.height - 2.0f * INSET, 1.0f)};
}

float echo_time_x(const EchoPlot& plot, float seconds) {
    const float f = std::isnan(seconds) ? 0.0f : std::clamp(seconds / SPAN_S, 0.0f, 1.0f);
    return plot.x + plot.w * f;
}

float echo_height(float value, float peak) {
    // The negated tests also catch NaN, and keep zero out of the division and the logarithm.
    // Silence therefore has height 0.
    if (!(peak > 0.0f) || !(value > 0.0f)) return 0.0f;
    // A value of a tenth of the peak lies at -20 dB, which gives 1 - 20 / 54, or about 0.63.
    return std::clamp(1.0f + 20.0f * std::log10(value / peak) / RANGE_DB, 0.0f, 1.0f);
}

// Both channels share one peak, so a quieter side also looks smaller. With no bins, or silent
// ones, the result is 0, which echo_height turns into flat envelopes.
float echo_peak(const EchoPattern& pattern) {
    float peak = 0.0f;
    for (const EchoBin& b : pattern.bins) peak = std::fmax(peak, std::fmax(b.left, b.right));
    return peak;
}

// A run under way is finished even if the settings have moved on since, so settings that change on
// each draw still bring new pictures. What is left of the budget then goes to the next run: with
// 12000 to spend and 4000 samples missing, the new run gets 8000.
bool reverb_echo_refresh(ReverbEchoState& s, const ReverbEchoConfig& c, std::size_t budget) {
    const EchoKey want = echo_key(c);
    std::size_t left = budget;
    for (;;) {
        if (!s.run) {
            if (s.pattern && s.pattern->key == want) return false;
            if (left == 0) return true;
            s.run.emplace(want, c.pre_delay);
        }
        // advance() never returns more than it was given, so this unsigned subtraction cannot
        // wrap.
        left -= s.run->advance(left);
        if (!s.run->done()) return true;
        s.pattern = s.run->take();
        s.run.reset();
        ++s.generation;
        store_echo_pattern(*s.pattern);
    }
}

WidgetReaction reverb_echo_update(ReverbEchoState& s, const ReverbEchoConfig& c,
                                  const ReverbEchoInput& in, const toolkit::Event& e,
                                  EditList& out) {
    // Comes before the test for a parameter, so that a display without a handle also keeps asking
    // for draws until its picture is finished.
    if (std::holds_alternative<toolkit::window::RedrawRequested>(e)) {
        // A picture still owed needs the next frame to go on with its run.
        const bool pending = s.run || !s.pattern || !(s.pattern->key == echo_key(c));
        return {false, pending};
    }
    if (!c.pre_delay_param) return {};
    const EchoPlot plot = echo_plot(in.bounds);
    const Point handles[] = {handle_point(plot, c.pre_delay)};
    const HandleEvent h = handle_drag(s.handle, e, in.cursor, in.bounds, handles, in.now);
    FloatParam& param = *c.pre_delay_param;
    switch (h.kind) {
        case Kind::None:
            return {};
        case Kind::HoverChanged:
            return {false, true};
        case Kind::Pressed:
            handle_gesture_begin(s.handle, out, {&param});
            break;
        case Kind::DoubleClicked:
            reset_param(out, param);
            break;
        case Kind::Dragged: {
            // Turns the pointer's place back into seconds: 100 px into a plot 400 px wide is 2 *
            // 100 / 400 = 0.5 s. Left of the plot the result is held at 0.
            const float seconds = std::fmax(SPAN_S * (h.point.x - plot.x) / plot.w, 0.0f);
            set_param_normalized(out, param, param_normalize(param, seconds));
            break;
        }
        case Kind::Released:
            handle_gesture_end(s.handle, out);
            break;
    }
    return {true, true};
}

toolkit::Path echo_envelope_path(const EchoPattern& pattern, const EchoPlot& plot, bool left) {
    toolkit::Path path;
    // The column lookup below indexes up to ECHO_BINS - 1, so a pattern of another size gives an
    // empty path.
    if (pattern.bins.size() != ECHO_BINS) return path;
    const float peak = echo_peak(pattern);
    // Leaves 6 px free above and below. In a plot 12 px high or less the reach is not positive, so
    // no column passes the half-pixel test and the path stays empty.
    const float reach = plot.h / 2.0f - 6.0f;
    const float cy = plot.centre();
    const float sign = left ? -1.0f : 1.0f;
    // The cap bounds the loop and keeps the conversion to an integer defined for an infinite
    // width; fmin also picks it over NaN.
    const auto n = static_cast<std::size_t>(std::floor(std::fmin(plot.w, MAX_COLUMNS)));
    bool open = false;
    // Goes one step past the last column, with height 0, so that an outline still open at the
    // right edge is brought back to the centre line and closed.
    for (std::size_t col = 0; col <= n; ++col) {
        float h = 0.0f;
        if (col < n) {
            // Spreads the bins over the columns: with 960 columns, columns 100 and 101 both show
            // bin 50.
            const EchoBin& b = pattern.bins[std::min(col * ECHO_BINS / n, ECHO_BINS - 1)];
            h = echo_height(left ? b.left : b.right, peak) * reach;
        }
        const float x = plot.x + static_cast<float>(col);
        if (h > 0.5f) {
            if (!open) path.move_to({x, cy});
            path.line_to({x, cy + sign * h});
            path.line_to({x + 1.0f, cy + sign * h});
            open = true;
        } else if (open) {
            path.line_to({x, cy});
            path.close();
            open = false;
        }
    }
    return path;
}

// This drawing is cached by ReverbEchoTraits::draw, so whatever it reads from the state or the
// config has to be part of the face key there, or a stale image would stay on screen.
void reverb_echo_face(toolkit::Painter& p, const ReverbEchoState& s, const ReverbEchoConfig& c,
                      const Rectangle& bounds) {
    plot_background(p, bounds);
    const EchoPlot plot = echo_plot(bounds);
    for (const GridLine& line : GRID) {
        const float x = plot.x + plot.w * line.fraction;
        fill_rect(p, {x - 0.5f, plot.y, 1.0f, plot.h}, WELL);
        draw_text(p, line.label, LABEL_FONT, TextAlign::Centre, TEXT_DIM, LABEL_SIZE, x,
                  plot.y + plot.h - 8.0f, bounds);
    }
    fill_rect(p, {plot.x, plot.centre() - 0.5f, plot.w, 1.0f}, WELL_RAISED);
    if (s.pattern) {
        p.fill_path(echo_envelope_path(*s.pattern, plot, true),
                    toolkit::Fill{c.left_colour.with_alpha(BAR_ALPHA)});
        p.fill_path(echo_envelope_path(*s.pattern, plot, false),
                    toolkit::Fill{c.right_colour.with_alpha(BAR_ALPHA)});
    }
    draw_text(p, "L", LABEL_FONT, TextAlign::Right, c.left_colour, LABEL_SIZE,
              plot.x + plot.w - 4.0f, plot.y + 8.0f, bounds);
    draw_text(p, "R", LABEL_FONT, TextAlign::Right, c.right_colour, LABEL_SIZE,
              plot.x + plot.w - 4.0f, plot.y + plot.h - 22.0f, bounds);
}

void reverb_echo_marker(toolkit::Painter& p, const ReverbEchoState& s, const ReverbEchoConfig& c,
                        const Rectangle& bounds) {
    const EchoPlot plot = echo_plot(bounds);
    const float cy = plot.centre();
    const float hx = echo_time_x(plot, c.pre_delay);
    fill_rect(p, {hx - 0.5f, plot.y, 1.0f, plot.h}, TEXT_SECONDARY.with_alpha(0.5f));
    if (!c.pre_delay_param) return;
    const HandleDrag& d = s.handle;
    const bool lit = d.dragging || d.hovering;
    if (lit) {
        stroke_arc(p, c.left_colour.with_alpha(0.55f), hx, cy, HANDLE_RING, 0.0f,
                   2.0f * toolkit::PI, 1.5f);
    }
    fill_circle(p, c.left_colour, hx, cy, lit ? HANDLE_RADIUS_LIT : HANDLE_RADIUS);
}

namespace {

// A picture finished before (by this display or another) is shown at once.
// Otherwise the draw that finds new settings only sets up their run, so no
// frame that shows the display for the first time pays for any of it, and
// each later draw runs a slice; the last picture (or, at first, the empty
// plot) stays meanwhile.
void refresh_for_draw(ReverbEchoState& s, const ReverbEchoConfig& c) {
    // The store is asked only while no run is under way. For a new picture the first draw sets up
    // the run and the next four take 12000 samples each, so the fifth draw shows it.
    if (!s.run) {
        const EchoKey want = echo_key(c);
        if (s.pattern && s.pattern->key == want) return;
        if (std::optional<EchoPattern> stored = stored_echo_pattern(want)) {
            s.pattern = std::move(stored);
            ++s.generation;
            return;
        }
        s.run.emplace(want, c.pre_delay);
        return;
    }
    reverb_echo_refresh(s, c, ECHO_SLICE);
}

}  // namespace

void reverb_echo_draw(toolkit::Painter& p, ReverbEchoState& s, const ReverbEchoConfig& c,
                      const Rectangle& bounds) {
    refresh_for_draw(s, c);
    reverb_echo_face(p, s, c, bounds);
    reverb_echo_marker(p, s, c, bounds);
}

void ReverbEchoTraits::draw(toolkit::Renderer& renderer, ReverbEchoState& s,
                            const ReverbEchoConfig& c, const Rectangle& bounds) {
    // Has to come before the key is built, as it may replace the pattern that the key names.
    refresh_for_draw(s, c);
    // The envelopes change only with a new pattern, which its settings name;
    // the marker moves on its own. The face is kept for any display showing
    // the same pattern in the same colours.
    FaceKey key("reverb echo face");
    for (const Color& colour : {c.left_colour, c.right_colour}) {
        key.add(colour.r).add(colour.g).add(colour.b).add(colour.a);
    }
    if (s.pattern) {
        // Taken from the pattern and not from the config, which may be ahead while a run goes on:
        // the old envelopes would otherwise be kept under the new settings' key.
        const EchoKey& k = s.pattern->key;
        key.add(std::uint64_t{1})
            .add(std::uint64_t{k.size})
            .add(std::uint64_t{k.damping})
            .add(std::uint64_t{k.width})
            .add(std::uint64_t{k.pre_delay_ms})
            .add(static_cast<std::uint64_t>(k.type));
    }
    if (s.face.fits(key.value(), bounds, renderer.scale())) {
        s.face.blit(renderer);
    } else {
        s.face.render(renderer, key.value(), bounds, true,
                      [&] { reverb_echo_face(renderer.painter(), s, c, bounds); });
    }
    reverb_echo_marker(renderer.painter(), s, c, bounds);
}

}  // namespace trellis
