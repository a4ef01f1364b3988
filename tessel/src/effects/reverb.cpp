#include "effects/reverb.h"

#include <algorithm>
#include <cmath>

#include "effects/reverb_plate_step.h"

// The Hall's step helpers pass 32-byte vectors but are all inlined, so the
// calling convention of such vectors without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "effects/reverb_hall_step.h"

namespace tessel {

namespace {

constexpr double max_pre_delay_s = 0.25;
constexpr float quiet_threshold = 1e-5f;
constexpr float reevaluate_threshold = 1e-4f;
constexpr std::uint32_t reevaluate_period = 32;

std::uint32_t saturating_u32(double x) {
    const std::size_t n = saturating_count(x);
    return n > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(n);
}

void clear_design(Reverb& r, int design) {
    switch (design) {
        case 0:
            clear_room_reverb(r.room);
            break;
        case 1:
            clear_hall_reverb(r.hall);
            break;
        default:
            clear_plate_reverb(r.plate);
            break;
    }
}

// The Plate's step is taken into the caller's body (each form of the reverb
// step compiles it for its own instruction set).
[[gnu::always_inline]] inline StereoFrame design_sample(Reverb& r, int design, float x_l,
                                                        float x_r) {
    switch (design) {
        case 0:
            return room_sample(r.room, x_l, x_r);
        case 1:
            return hall_sample(r.hall, x_l, x_r);
        default:
            return plate_step::plate_body(r.plate, x_l, x_r);
    }
}

// The read distance of the sample written d writes before the newest one
// (d = 0 is the newest) in a pre-delay line.
std::uint64_t pre_tap_read(const Reverb& r, std::uint64_t d) {
    const std::uint64_t n = r.pre_l.size();
    return (d < n - 1 ? d : n - 1) + 1;
}

// Starts reading the pre-delay at pre_now, fading from pre_from; both lines
// are of one length, so they share the read distances.
void set_pre_taps(Reverb& r, std::uint64_t from, std::uint64_t now) {
    r.pre_from = from;
    r.pre_now = now;
    r.pre_from_read = pre_tap_read(r, from);
    r.pre_now_read = pre_tap_read(r, now);
}

// Size, damp and width side by side: each finite value held to 0..1, each
// other one replaced by its lane of kept. Within 0..1 the processor's max and
// min keep the value itself (they return their second operand unless the
// first lies beyond it), which is the NaN-dropping clamp to 0..1 on every
// value that is not NaN, down to the sign of a zero.
[[gnu::always_inline]] inline lanes::Lanes held_values(lanes::Lanes x, lanes::Lanes kept) {
#if defined(__SSE2__)
    const lanes::Lanes clamped = _mm_min_ps(lanes::all(1.0f), _mm_max_ps(lanes::Lanes{}, x));
#else
    const lanes::Lanes clamped =
        lanes::nan_dropping_min(lanes::nan_dropping_max(x, lanes::Lanes{}), lanes::all(1.0f));
#endif
    return lanes::select(lanes::finite(x), clamped, kept);
}

}  // namespace

Reverb::Reverb(float requested_fs) {
    // The designs run at the host's rate, up to the ceiling that keeps their memory bounded;
    // the pre-delay lines are sized for the bounded rate.
    const float fs = std::fmin(fx_working_rate(requested_fs), fx_max_sample_rate);
    const double fs64 = static_cast<double>(fs);
    room = RoomReverb(fs);
    hall = HallReverb(fs);
    plate = PlateReverb(fs);
    const double sizing_fs = fx_sample_rate(requested_fs);
    pre_l = DelayLine(std::max<std::size_t>(saturating_count(max_pre_delay_s * sizing_fs), 2));
    pre_r = DelayLine(pre_l.size());
    sample_rate = fs;
    smooth_coeff = static_cast<float>(-std::expm1(-1.0 / (0.05 * fs64)));
    weight_step = 1.0f / (0.02f * fs);
    pre_fade_step = 1.0f / (0.02f * fs);
    quiet_limit = saturating_u32(0.1 * fs64);
    set_simd_path(best_simd_path());
}

void reverb_reset(Reverb& r) {
    clear_room_reverb(r.room);
    clear_hall_reverb(r.hall);
    clear_plate_reverb(r.plate);
    r.pre_l.clear();
    r.pre_r.clear();
    r.first_sample = true;
}

std::optional<std::uint64_t> reverb_pre_delay_samples(const Reverb& r, float seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double s = std::fmin(std::fmax(static_cast<double>(seconds), 0.0), max_pre_delay_s);
    const std::uint64_t n = round_count(s * static_cast<double>(r.sample_rate));
    // Lines shorter than 4 samples (sub-audio rates) allow no pre-delay at all.
    const std::uint64_t limit = r.pre_l.size() > 4 ? r.pre_l.size() - 4 : 0;
    return n < limit ? n : limit;
}

void reverb_set_pre_delay(Reverb& r, float seconds) {
    if (const auto n = reverb_pre_delay_samples(r, seconds)) r.pre_target = *n;
}

double reverb_decay_time(int design, double size) {
    switch (design) {
        case 0:
            return -4134.0 / (44100.0 * std::log10(0.28 * size + 0.7));
        case 1:
            return std::pow(12.0, size);
        default:
            return 0.8 * std::pow(10.0, size);
    }
}

void update_reverb_design(Reverb& r, int design) {
    const double fs = r.sample_rate;
    const double rt = reverb_decay_time(design, r.size);
    const double fc = 20000.0 * std::pow(20.0, -static_cast<double>(r.damp));
    const double pole = std::exp(-6.283185307179586 * fc / fs);
    switch (design) {
        case 0:
            room_coefficients(r.room, rt, pole, fs);
            break;
        case 1:
            hall_coefficients(r.hall, rt, pole, fs);
            break;
        default:
            plate_coefficients(r.plate, rt, pole);
            break;
    }
}

namespace {

// Steps 4, 5 and 9 while designs fade, wake or ring out: every design's weight
// moves, each live one runs, and the quiet ones are counted towards dormancy.
StereoFrame run_designs(Reverb& r, int selected, float p_l, float p_r) {
    float sum_l = 0.0f;
    float sum_r = 0.0f;
    for (int j = 0; j < 3; ++j) {
        if (!r.live[j]) continue;
        const StereoFrame o = design_sample(r, j, p_l * r.weight[j], p_r * r.weight[j]);
        if (j != selected && r.weight[j] == 0.0f &&
            std::fabs(o.left) + std::fabs(o.right) < quiet_threshold) {
            if (++r.quiet_count[j] >= r.quiet_limit) r.live[j] = false;
        } else {
            r.quiet_count[j] = 0;
        }
        sum_l += o.left;
        sum_r += o.right;
    }
    return {sum_l, sum_r};
}

// Only the selected design live, at full weight, the others at 0: the weights
// stay where they are, the selected design keeps its quiet count at 0, and
// its input passes at weight 1 unchanged.
bool settled_on(const Reverb& r, int selected) {
    for (int j = 0; j < 3; ++j) {
        if (j == selected ? r.weight[j] != 1.0f : (r.live[j] || r.weight[j] != 0.0f)) return false;
    }
    return r.live[selected];
}

}  // namespace

namespace {

// What the steps before the designs hand on: the pre-delayed input, the
// width, the selected design and whether it runs alone.
struct Prepared {
    float p_l;
    float p_r;
    float w;
    int selected;
    bool settled;
};

// The sample up to the designs, compiled once for every processor and once
// for AVX2 (the same operations in the same order, in fewer instructions).
[[gnu::always_inline]] inline Prepared reverb_prepare(Reverb& r, float in_l, float in_r, float size,
                                                      float damp, float width, ReverbType type) {
    const float x_l = std::isfinite(in_l) ? in_l : 0.0f;
    const float x_r = std::isfinite(in_r) ? in_r : 0.0f;
    const lanes::Lanes held = held_values(lanes::Lanes{size, damp, width, 0.0f},
                                          lanes::Lanes{r.size, r.damp, 1.0f, 0.0f});
    const float s = held[0];
    const float d = held[1];
    const float w = held[2];
    const int selected = static_cast<std::uint8_t>(type) <= 2 ? static_cast<int>(type) : 0;

    if (r.first_sample) {
        r.first_sample = false;
        r.size = s;
        r.damp = d;
        for (int j = 0; j < 3; ++j) {
            r.weight[j] = j == selected ? 1.0f : 0.0f;
            r.live[j] = j == selected;
            r.quiet_count[j] = 0;
        }
        r.pre_fade = 1.0f;
        set_pre_taps(r, r.pre_target, r.pre_target);
        for (int j = 0; j < 3; ++j) update_reverb_design(r, j);
        r.evaluated_size = r.size;
        r.evaluated_damp = r.damp;
        r.tick = 0;
        r.settled = -1;
    } else {
        r.size += r.smooth_coeff * (s - r.size);
        r.damp += r.smooth_coeff * (d - r.damp);
    }

    const bool settled = selected == r.settled;
    if (!settled) {
        for (int j = 0; j < 3; ++j) {
            r.weight[j] = j == selected ? nan_dropping_min(r.weight[j] + r.weight_step, 1.0f)
                                        : nan_dropping_max(r.weight[j] - r.weight_step, 0.0f);
        }
        if (!r.live[selected]) {
            clear_design(r, selected);
            r.live[selected] = true;
            r.quiet_count[selected] = 0;
            update_reverb_design(r, selected);
        }
    }

    if (++r.tick >= reevaluate_period) {
        r.tick = 0;
        if (std::fabs(r.size - r.evaluated_size) > reevaluate_threshold ||
            std::fabs(r.damp - r.evaluated_damp) > reevaluate_threshold) {
            r.evaluated_size = r.size;
            r.evaluated_damp = r.damp;
            for (int j = 0; j < 3; ++j) {
                if (r.live[j]) update_reverb_design(r, j);
            }
        }
    }

    r.pre_l.write(x_l);
    r.pre_r.write(x_r);

    if (r.pre_fade >= 1.0f && r.pre_target != r.pre_now) {
        set_pre_taps(r, r.pre_now, r.pre_target);
        r.pre_fade = 0.0f;
    }
    float p_l;
    float p_r;
    if (r.pre_fade < 1.0f) {
        r.pre_fade = nan_dropping_min(r.pre_fade + r.pre_fade_step, 1.0f);
        const float f = r.pre_fade;
        p_l = f * r.pre_l.read_within(r.pre_now_read) +
              (1.0f - f) * r.pre_l.read_within(r.pre_from_read);
        p_r = f * r.pre_r.read_within(r.pre_now_read) +
              (1.0f - f) * r.pre_r.read_within(r.pre_from_read);
    } else {
        p_l = r.pre_l.read_within(r.pre_now_read);
        p_r = r.pre_r.read_within(r.pre_now_read);
    }

    return {p_l, p_r, w, selected, settled};
}

// The designs while they fade, wake or ring out.
[[gnu::always_inline]] inline StereoFrame unsettled_sum(Reverb& r, const Prepared& p) {
    const StereoFrame sum = run_designs(r, p.selected, p.p_l, p.p_r);
    r.settled = settled_on(r, p.selected) ? p.selected : -1;
    return sum;
}

// The sums start at 0 as in run_designs, so a −0 output sums to +0 there too.
[[gnu::always_inline]] inline StereoFrame settled_sum(StereoFrame o) {
    return {0.0f + o.left, 0.0f + o.right};
}

[[gnu::always_inline]] inline StereoFrame width_stage(StereoFrame sum, float w) {
    const float mid = (sum.left + sum.right) * 0.5f;
    const float side = (sum.left - sum.right) * 0.5f * w;
    const float g = 1.0f + 0.2f * (1.0f - w);
    return {(mid + side) * g, (mid - side) * g};
}

// Each form takes the Hall's step, while it runs alone, into its own body.
StereoFrame reverb_sample_plain(Reverb& r, float in_l, float in_r, float size, float damp,
                                float width, ReverbType type) {
    const Prepared p = reverb_prepare(r, in_l, in_r, size, damp, width, type);
    if (!p.settled) return width_stage(unsettled_sum(r, p), p.w);
    const StereoFrame o = p.selected == 1 ? hall_step::body_plain(r.hall, p.p_l, p.p_r)
                                          : design_sample(r, p.selected, p.p_l, p.p_r);
    return width_stage(settled_sum(o), p.w);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] StereoFrame reverb_sample_avx2(Reverb& r, float in_l, float in_r,
                                                       float size, float damp, float width,
                                                       ReverbType type) {
    const Prepared p = reverb_prepare(r, in_l, in_r, size, damp, width, type);
    if (!p.settled) return width_stage(unsettled_sum(r, p), p.w);
    const StereoFrame o = p.selected == 1 ? hall_step::body_avx2(r.hall, p.p_l, p.p_r)
                                          : design_sample(r, p.selected, p.p_l, p.p_r);
    return width_stage(settled_sum(o), p.w);
}
#endif

// The Hall runs alone at full weight with its size and damp at rest, no
// redesign due, the pre-delay not fading: then a run of samples changes none
// of that, and only the smoothing steps (which stay where they are), the
// tick, the pre-delay lines and the Hall move.
bool hall_at_rest(const Reverb& r, const FxSettings& s) {
    const int selected =
        static_cast<std::uint8_t>(s.reverb_type) <= 2 ? static_cast<int>(s.reverb_type) : 0;
    if (r.first_sample || selected != 1 || r.settled != 1 || r.hall.run_stretch == 0) return false;
    if (!(r.pre_fade >= 1.0f) || r.pre_target != r.pre_now) return false;
    const lanes::Lanes held = held_values(lanes::Lanes{s.reverb_size, s.reverb_damp, 0.0f, 0.0f},
                                          lanes::Lanes{r.size, r.damp, 1.0f, 0.0f});
    // The smoothing may come to rest a little off its target: what counts is
    // that its step no longer moves it.
    return r.size + r.smooth_coeff * (held[0] - r.size) == r.size &&
           r.damp + r.smooth_coeff * (held[1] - r.damp) == r.damp &&
           !(std::fabs(r.size - r.evaluated_size) > reevaluate_threshold ||
             std::fabs(r.damp - r.evaluated_damp) > reevaluate_threshold);
}

// A run at rest (see hall_at_rest) in stretches: each sample's steps before the
// design as reverb_prepare takes them, the Hall's stretch, then the width and
// the mix.
struct HallRun {
    float size;
    float damp;
    float width;
    float mix;
    std::size_t stretch;
    float p_l[hall_step::longest_stretch];
    float p_r[hall_step::longest_stretch];
    StereoFrame o[hall_step::longest_stretch];

    HallRun(const Reverb& r, const FxSettings& s) {
        const lanes::Lanes held =
            held_values(lanes::Lanes{s.reverb_size, s.reverb_damp, s.reverb_width, 0.0f},
                        lanes::Lanes{r.size, r.damp, 1.0f, 0.0f});
        size = held[0];
        damp = held[1];
        width = held[2];
        mix = s.reverb_mix;
        stretch = r.hall.run_stretch;
    }

    [[gnu::always_inline]] void before(Reverb& r, const float* in_left, const float* in_right,
                                       std::size_t m) {
        for (std::size_t i = 0; i < m; ++i) {
            const float x_l = in_left[i];
            const float x_r = in_right[i];
            r.size += r.smooth_coeff * (size - r.size);
            r.damp += r.smooth_coeff * (damp - r.damp);
            // At rest a due re-evaluation finds nothing to redesign.
            if (++r.tick >= reevaluate_period) r.tick = 0;
            r.pre_l.write(std::isfinite(x_l) ? x_l : 0.0f);
            r.pre_r.write(std::isfinite(x_r) ? x_r : 0.0f);
            p_l[i] = r.pre_l.read_within(r.pre_now_read);
            p_r[i] = r.pre_r.read_within(r.pre_now_read);
        }
    }

    [[gnu::always_inline]] void after(const float* in_left, const float* in_right, float* out_left,
                                      float* out_right, std::size_t m) const {
        for (std::size_t i = 0; i < m; ++i) {
            const StereoFrame wet = width_stage(settled_sum(o[i]), width);
            const float x_l = in_left[i];
            const float x_r = in_right[i];
            out_left[i] = x_l + mix * (wet.left - x_l);
            out_right[i] = x_r + mix * (wet.right - x_r);
        }
    }
};

void hall_run_plain(Reverb& r, const float* in_left, const float* in_right, float* out_left,
                    float* out_right, std::size_t n, const FxSettings& s) {
    HallRun run(r, s);
    for (std::size_t start = 0; start < n; start += run.stretch) {
        const std::size_t m = std::min(run.stretch, n - start);
        run.before(r, in_left + start, in_right + start, m);
        hall_step::stretch_plain(r.hall, run.p_l, run.p_r, run.o, m);
        run.after(in_left + start, in_right + start, out_left + start, out_right + start, m);
    }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void hall_run_avx2(Reverb& r, const float* in_left, const float* in_right,
                                           float* out_left, float* out_right, std::size_t n,
                                           const FxSettings& s) {
    HallRun run(r, s);
    for (std::size_t start = 0; start < n; start += run.stretch) {
        const std::size_t m = std::min(run.stretch, n - start);
        run.before(r, in_left + start, in_right + start, m);
        hall_step::stretch_avx2(r.hall, run.p_l, run.p_r, run.o, m);
        run.after(in_left + start, in_right + start, out_left + start, out_right + start, m);
    }
}
#endif

}  // namespace

void reverb_process_run(Reverb& r, const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t n, const FxSettings& s) {
    if (!hall_at_rest(r, s)) {
        for (std::size_t i = 0; i < n; ++i) {
            const StereoFrame y = reverb_process(r, {in_left[i], in_right[i]}, s);
            out_left[i] = y.left;
            out_right[i] = y.right;
        }
        return;
    }
#if defined(__x86_64__)
    if (r.avx2) return hall_run_avx2(r, in_left, in_right, out_left, out_right, n, s);
#endif
    hall_run_plain(r, in_left, in_right, out_left, out_right, n, s);
}

void Reverb::set_simd_path(SimdPath path) {
    avx2 = path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2);
    hall.set_simd_path(path);
    plate.set_simd_path(path);
}

StereoFrame reverb_sample(Reverb& r, float in_l, float in_r, float size, float damp, float width,
                          ReverbType type) {
#if defined(__x86_64__)
    if (r.avx2) return reverb_sample_avx2(r, in_l, in_r, size, damp, width, type);
#endif
    return reverb_sample_plain(r, in_l, in_r, size, damp, width, type);
}

StereoFrame reverb_process(Reverb& r, StereoFrame in, const FxSettings& s) {
    const StereoFrame wet = reverb_sample(r, in.left, in.right, s.reverb_size, s.reverb_damp,
                                          s.reverb_width, s.reverb_type);
    const float mix = s.reverb_mix;
    return {in.left + mix * (wet.left - in.left), in.right + mix * (wet.right - in.right)};
}

}  // namespace tessel
