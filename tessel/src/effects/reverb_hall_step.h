// The Hall design's sample step over eight lanes (lane k is line k and
// oscillator k), for reverb_hall.cpp only. The arithmetic is written once on
// the compiler's vector extension, whose lanes round as the scalar operations
// do; each form of the step supplies only the ring reads, one slot lane per
// value: a loop of loads in the plain form, gathers in the AVX2 form. Every
// function is inlined into its caller.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effects/fast_math.h"
#include "effects/fx_lanes.h"
#include "effects/reverb_hall.h"

namespace tessel::hall_step {

using V8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using U8 = std::uint32_t __attribute__((vector_size(32)));

inline constexpr float inv_sqrt8 = 0.35355338f;
inline constexpr std::uint32_t sign_bit = 0x80000000u;

using fast::load8;
using fast::store8;

[[gnu::always_inline]] inline U8 load8(const std::uint32_t* p) {
    U8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// flush_denormal per lane, by the magnitude's bits: adding the least normal
// exponent carries infinities and NaNs into the sign bit and leaves zeros and
// subnormals below twice the least normal, so one signed compare keeps
// exactly the normal numbers.
[[gnu::always_inline]] inline V8 flush8(V8 x) {
    const U8 magnitude = reinterpret_cast<U8>(x) & 0x7fffffffu;
    const I8 keep = reinterpret_cast<I8>(magnitude + 0x00800000u) > 0x00ffffff;
    return reinterpret_cast<V8>(reinterpret_cast<I8>(x) & keep);
}

// flush8 on four lanes.
[[gnu::always_inline]] inline lanes::Lanes flush4(lanes::Lanes x) {
    const lanes::Words magnitude = reinterpret_cast<lanes::Words>(x) & 0x7fffffffu;
    const lanes::Mask keep = reinterpret_cast<lanes::Mask>(magnitude + 0x00800000u) > 0x00ffffff;
    return reinterpret_cast<lanes::Lanes>(reinterpret_cast<lanes::Mask>(x) & keep);
}

// x with the sign of the lanes in flip turned over: a + flip_sign(b) is a − b
// there, exactly (a subtraction is the addition of the negated operand).
[[gnu::always_inline]] inline V8 flip_sign(V8 x, U8 flip) {
    return reinterpret_cast<V8>(reinterpret_cast<U8>(x) ^ flip);
}

// Divides each oscillator's (x, y) by its length: once in 4096 samples, out
// of the step's way.
[[gnu::cold, gnu::noinline]] void renormalise(HallLfoBank& lfo);

// Slots the lines' ring keeps in front: the cubic read's three older taps.
inline constexpr std::uint32_t line_guard = 3;

// What the step reads, worked out before any ring is read: the storage
// lanes of the diffusers' taps and of the oldest of every line's four cubic
// taps (the newer ones lie 8, 16 and 24 places after it), and the lines'
// fractional read positions.
struct Fetch {
    U8 diffuser_index;
    U8 tap_index;
    V8 frac;
};

// The rings' values at a Fetch's indices.
struct Reads {
    V8 diffused;
    V8 taps[4];
};

// Advances the oscillators and works out the reads of the step at write
// count `written`.
[[gnu::always_inline]] inline Fetch fetch(HallReverb& h, std::uint32_t written_now) {
    HallLfoBank& lfo = h.lfo;
    const V8 x = load8(lfo.x.data());
    const V8 y = load8(lfo.y.data());
    const V8 c = load8(lfo.cos_step.data());
    const V8 s = load8(lfo.sin_step.data());
    V8 nx = x * c + y * s;
    V8 ny = y * c - x * s;
    if (++lfo.renorm_count >= quad_lfo_renorm_period) {
        lfo.renorm_count = 0;
        store8(lfo.x.data(), nx);
        store8(lfo.y.data(), ny);
        renormalise(lfo);
        nx = load8(lfo.x.data());
        ny = load8(lfo.y.data());
    }
    store8(lfo.x.data(), nx);
    store8(lfo.y.data(), ny);

    constexpr U8 lane{0, 1, 2, 3, 4, 5, 6, 7};
    const U8 written = U8{} + written_now;
    Fetch f;
    f.diffuser_index =
        (((written - load8(h.diffuser_delay.data())) & h.diffusers.mask) << 3) + lane;

    // The ring has room for the swing, so the read stays within the line's
    // length; the mask only keeps the slot within the ring.
    const V8 pos = nx * h.mod_depth + load8(h.length_f.data()) - 1.0f;
    const I8 whole = __builtin_convertvector(pos, I8);
    f.frac = pos - __builtin_convertvector(whole, V8);
    const U8 newest = (written - reinterpret_cast<U8>(whole)) & h.lines.mask;
    // Stored at slot newest is the sample line_guard writes older: the oldest tap.
    f.tap_index = (newest << 3) + lane;
    return f;
}

// What the diffusers and the lines' reads give one step.
struct Diffused {
    V8 read;         // the lines' cubic reads
    lanes::Lanes d;  // the diffused input, left and right
};

// The step at write count `written` on the values read: the diffusers (and
// their writes) and the cubic reads.
[[gnu::always_inline]] inline Diffused diffuse(HallReverb& h, float x_left, float x_right,
                                               const Fetch& f, const Reads& in,
                                               std::uint32_t written) {
    // The left and right diffusers i side by side (lanes 2i and 2i + 1 of the
    // read), in series.
    float* const diffuser_slot = h.diffusers.data() + ((written & h.diffusers.mask) << 3);
    const lanes::Lanes coeff = lanes::all(h.diffuser_coeff);
    lanes::Lanes d = lanes::pair(x_left, x_right);
    const V8 db = in.diffused;
    const lanes::Lanes b[4] = {
        __builtin_shufflevector(db, db, 0, 1, 0, 1), __builtin_shufflevector(db, db, 2, 3, 2, 3),
        __builtin_shufflevector(db, db, 4, 5, 4, 5), __builtin_shufflevector(db, db, 6, 7, 6, 7)};
    for (int i = 0; i < 4; ++i) {
        const lanes::Lanes v = d + coeff * b[i];
        lanes::store_pair(diffuser_slot + 2 * i, flush4(v));
        d = b[i] - coeff * v;
    }

    // delay_read_cubic_within's Lagrange sum, lane by lane.
    const V8 r = f.frac;
    const V8 rp1 = r + 1.0f;
    const V8 rm1 = r - 1.0f;
    const V8 rm2 = r - 2.0f;
    constexpr float sixth = 1.0f / 6.0f;
    const V8 read = -r * rm1 * rm2 * sixth * in.taps[0] + rp1 * rm1 * rm2 * 0.5f * in.taps[1] -
                    rp1 * r * rm2 * 0.5f * in.taps[2] + rp1 * r * rm1 * sixth * in.taps[3];
    return {read, d};
}

// The rest of the step at write count `written`: damping (from and into
// damp_state), the Hadamard mix and the lines' writes.
[[gnu::always_inline]] inline StereoFrame mix_lines(HallReverb& h, const Diffused& in,
                                                    V8& damp_state, std::uint32_t written) {
    const V8 read = in.read;
    const lanes::Lanes d = in.d;
    const HallLoopLanes& loop = h.loop;
    const V8 damp =
        flush8(load8(loop.rest_pole.data()) * read + load8(loop.pole.data()) * damp_state);
    damp_state = damp;
    const V8 o = (load8(loop.rest_bright.data()) * damp + load8(loop.bright.data()) * read) *
                 load8(loop.gain.data());

    // Hadamard mix in three butterfly passes: lane pairs, pairs of pairs,
    // halves. Each lane adds its partner or subtracts it.
    constexpr U8 odd{0, sign_bit, 0, sign_bit, 0, sign_bit, 0, sign_bit};
    constexpr U8 upper_pair{0, 0, sign_bit, sign_bit, 0, 0, sign_bit, sign_bit};
    constexpr U8 upper_half{0, 0, 0, 0, sign_bit, sign_bit, sign_bit, sign_bit};
    const V8 p = __builtin_shufflevector(o, o, 0, 0, 2, 2, 4, 4, 6, 6) +
                 flip_sign(__builtin_shufflevector(o, o, 1, 1, 3, 3, 5, 5, 7, 7), odd);
    const V8 q = __builtin_shufflevector(p, p, 0, 1, 0, 1, 4, 5, 4, 5) +
                 flip_sign(__builtin_shufflevector(p, p, 2, 3, 2, 3, 6, 7, 6, 7), upper_pair);
    const V8 m = __builtin_shufflevector(q, q, 0, 1, 2, 3, 0, 1, 2, 3) +
                 flip_sign(__builtin_shufflevector(q, q, 4, 5, 6, 7, 4, 5, 6, 7), upper_half);

    // Lines 0..3 take the left diffused input, lines 4..7 the right.
    const lanes::Lanes half_d = d * 0.5f;
    const V8 feed = __builtin_shufflevector(half_d, half_d, 0, 0, 0, 0, 1, 1, 1, 1);
    const V8 scaled = m * inv_sqrt8;
    const V8 to_lines = flush8(scaled + feed);
    const std::uint32_t slot = written & h.lines.mask;
    store8(h.lines.data() + ((slot + line_guard) << 3), to_lines);
    if (slot > h.lines.mask - line_guard)
        store8(h.lines.data() + ((slot - h.lines.mask - 1 + line_guard) << 3), to_lines);

    return {scaled[1] * h.out_gain, scaled[2] * h.out_gain};
}

// The rest of the step on the values read.
[[gnu::always_inline]] inline StereoFrame finish(HallReverb& h, float x_left, float x_right,
                                                 const Fetch& f, const Reads& in) {
    const Diffused dif = diffuse(h, x_left, x_right, f, in, h.written);
    V8 damp_state = load8(h.damp_state.data());
    const StereoFrame out = mix_lines(h, dif, damp_state, h.written);
    store8(h.damp_state.data(), damp_state);
    ++h.written;
    return out;
}

[[gnu::always_inline]] inline Reads reads_plain(const HallReverb& hall, const Fetch& f) {
    Reads in;
    const float* const diffusers = hall.diffusers.data();
    const float* const lines = hall.lines.data();
    for (int k = 0; k < 8; ++k) in.diffused[k] = diffusers[f.diffuser_index[k]];
    for (std::uint32_t j = 0; j < 4; ++j) {
        for (int k = 0; k < 8; ++k) in.taps[j][k] = lines[f.tap_index[k] + 8 * (line_guard - j)];
    }
    return in;
}

[[gnu::always_inline]] inline StereoFrame body_plain(HallReverb& hall, float x_left,
                                                     float x_right) {
    const Fetch f = fetch(hall, hall.written);
    return finish(hall, x_left, x_right, f, reads_plain(hall, f));
}

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline Reads reads_avx2(const HallReverb& hall,
                                                                    const Fetch& f) {
    Reads in;
    in.diffused =
        _mm256_i32gather_ps(hall.diffusers.data(), reinterpret_cast<__m256i>(f.diffuser_index), 4);
    for (std::uint32_t j = 0; j < 4; ++j) {
        in.taps[j] = _mm256_i32gather_ps(hall.lines.data() + 8 * (line_guard - j),
                                         reinterpret_cast<__m256i>(f.tap_index), 4);
    }
    return in;
}

[[gnu::target("avx2"), gnu::always_inline]] inline StereoFrame body_avx2(HallReverb& hall,
                                                                         float x_left,
                                                                         float x_right) {
    const Fetch f = fetch(hall, hall.written);
    return finish(hall, x_left, x_right, f, reads_avx2(hall, f));
}
#endif

// Steps over a stretch of at most hall.run_stretch samples (inputs in x_left
// and x_right, outputs into out): first the oscillators, reads and diffusers
// of every step (the first pass, into dif), then the damping, mixes and
// writes of every step (the second). No read of the stretch reaches a line or
// diffuser slot written in it, so the values are those of step after step,
// and the first pass, free of any chain from step to step but the
// oscillators', overlaps from sample to sample.
inline constexpr std::size_t longest_stretch = 64;

[[gnu::always_inline]] inline void second_pass(HallReverb& hall, const Diffused* dif,
                                               StereoFrame* out, std::size_t n) {
    const std::uint32_t first = hall.written;
    V8 damp_state = load8(hall.damp_state.data());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = mix_lines(hall, dif[i], damp_state, first + static_cast<std::uint32_t>(i));
    store8(hall.damp_state.data(), damp_state);
    hall.written = first + static_cast<std::uint32_t>(n);
}

[[gnu::always_inline]] inline void stretch_plain(HallReverb& hall, const float* x_left,
                                                 const float* x_right, StereoFrame* out,
                                                 std::size_t n) {
    Diffused dif[longest_stretch];
    for (std::size_t i = 0; i < n; ++i) {
        const auto w = hall.written + static_cast<std::uint32_t>(i);
        const Fetch f = fetch(hall, w);
        dif[i] = diffuse(hall, x_left[i], x_right[i], f, reads_plain(hall, f), w);
    }
    second_pass(hall, dif, out, n);
}

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline void stretch_avx2(
    HallReverb& hall, const float* x_left, const float* x_right, StereoFrame* out, std::size_t n) {
    Diffused dif[longest_stretch];
    for (std::size_t i = 0; i < n; ++i) {
        const auto w = hall.written + static_cast<std::uint32_t>(i);
        const Fetch f = fetch(hall, w);
        dif[i] = diffuse(hall, x_left[i], x_right[i], f, reads_avx2(hall, f), w);
    }
    second_pass(hall, dif, out, n);
}
#endif

}  // namespace tessel::hall_step
