// The five-band equaliser (low cut, low shelf, mid peak, high shelf, high cut),
// each band a double-precision biquad per channel that fades in and out over
// 10 ms, and the biquad designs it shares with the distortion's presence
// shelf, the rotary's horn filter and the editor's curves. The designs and
// `eq_response_db` are pure and callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/delay.h"
#include "params/fx_settings.h"

namespace tessel {

// The input of a design. Only the peak uses q; only the shelves and the peak
// use gain_db.
struct EqBand {
    static constexpr std::int32_t Off = -1;
    static constexpr std::int32_t HighPass = 0;
    static constexpr std::int32_t LowShelf = 1;
    static constexpr std::int32_t Peak = 2;
    static constexpr std::int32_t HighShelf = 3;
    static constexpr std::int32_t LowPass = 4;

    std::int32_t type = Off;
    float frequency = 0.0f;
    float gain_db = 0.0f;
    float q = 0.0f;

    friend bool operator==(const EqBand&, const EqBand&) = default;
};

// Normalised so that a0 = 1: y = b0·x + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
struct BiquadCoeffs {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    friend bool operator==(const BiquadCoeffs&, const BiquadCoeffs&) = default;
};

// The nine equaliser values, in the order the editor passes them.
struct EqValues {
    float low_cut = 20.0f;     // Hz, 20 = off
    float low_freq = 120.0f;   // Hz
    float low_gain = 0.0f;     // dB
    float mid_freq = 1000.0f;  // Hz
    float mid_gain = 0.0f;     // dB
    float mid_q = 1.0f;
    float high_freq = 6000.0f;  // Hz
    float high_gain = 0.0f;     // dB
    float high_cut = 20000.0f;  // Hz, 20000 = off

    friend bool operator==(const EqValues&, const EqValues&) = default;
};

[[nodiscard]] EqValues eq_values(const FxSettings& settings);

// The five bands the values ask for, in band order; type Off where a band is off.
[[nodiscard]] std::array<EqBand, 5> eq_bands(const EqValues& values);

// Cookbook forms (slope-1 shelves, peak, Butterworth high- and low-pass). The
// frequency is clamped to 10..0.49·fs; where that range is empty the upper
// bound wins. Always yields coefficients.
[[nodiscard]] BiquadCoeffs biquad_design(const EqBand& band, float fs);

// Second-order shelf matched to the analogue prototype at three points; nothing
// when the match has no real solution.
[[nodiscard]] std::optional<BiquadCoeffs> matched_shelf_design(bool high, float frequency,
                                                               float gain_db, float fs);

// The equaliser's design of a band: matched shelves, peak and low-pass, the
// cookbook high-pass; the cookbook form of the same band when a matched design
// fails or is not finite.
[[nodiscard]] BiquadCoeffs eq_band_design(const EqBand& band, float fs);

// |H(e^jω)|² at `freq_hz`, in double precision.
[[nodiscard]] double biquad_magnitude_sq(const BiquadCoeffs& c, double freq_hz, double fs);

// Magnitude of the equaliser in dB at `freq_hz` (mix and fades ignored); 0 when
// every band is off.
[[nodiscard]] double eq_response_db(const EqValues& values, float freq_hz, float fs);

class Equalizer {
  public:
    explicit Equalizer(float fs);

    // Every band unset with zero memory; the next step designs afresh.
    void reset();

    [[nodiscard]] StereoFrame process(StereoFrame in, const EqValues& values, float mix);
    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings) {
        return process(in, eq_values(settings), settings.eq_mix);
    }
    // n samples with the same values and mix: what process gives sample after
    // sample, worked out band after band over the run.
    void process_run(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::size_t n, const EqValues& values, float mix);

  private:
    struct Band {
        EqBand design{};
        BiquadCoeffs coeffs{0.0, 0.0, 0.0, 0.0, 0.0};
        // The two filter states, left channel first in each pair, so that
        // both channels step together.
        alignas(16) std::array<double, 2> s1{};
        alignas(16) std::array<double, 2> s2{};
        double fade = 0.0;
        bool switching_off = false;
    };

    void update_designs(const EqValues& values);
    static double run_biquad(const BiquadCoeffs& c, double& s1, double& s2, double x);
#if defined(__SSE2__)
    static __m128d run_band_pair(Band& band, __m128d x);
    // Band `band` over a run of stereo pairs in place.
    void run_band_run(Band& band, __m128d* x, std::size_t n) const;
    // Every band of `live` (the first `N`) fully in, over a run.
    template <std::size_t N>
    static void run_steady_bands(const std::array<Band*, 5>& live, const float* in_left,
                                 const float* in_right, float* out_left, float* out_right,
                                 std::size_t n, double mix);
#endif
    // The band's fade step of one sample: false when the band went off and
    // was cleared (it then passes its input).
    [[nodiscard]] bool step_fade(Band& band) const;
    static void clear(Band& band);

    bool cache_valid_ = false;
    EqValues cached_values_{};
    std::array<Band, 5> bands_{};
    double fade_step_;
    float sample_rate_;
};

}  // namespace tessel
