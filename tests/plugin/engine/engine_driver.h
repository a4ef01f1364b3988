// A tiny stand-alone driver for the engine tests: press keys, render samples,
// measure what a listener would.
#pragma once

#include <cmath>
#include <vector>

#include "engine/organ_engine.h"

namespace ravelino::testing {

inline constexpr tessel::ContactTiming DEFAULT_TIMING{0.4f, 0.0005f, 0.004f};

inline std::vector<float> render_organ(OrganEngine& engine, const EngineInputs& inputs, int count) {
    std::vector<float> out(static_cast<std::size_t>(count));
    for (float& y : out) y = engine.render_organ(inputs);
    return out;
}

inline double rms(const std::vector<float>& x, std::size_t from = 0) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// Fundamental frequency by normalised autocorrelation: the first lag after
// the correlation drops below zero whose value is the strongest peak, refined
// by a parabola through its neighbours.
inline double pitch_hz(const std::vector<float>& x, double fs, double min_hz = 30.0,
                       double max_hz = 2000.0) {
    const std::size_t min_lag = static_cast<std::size_t>(fs / max_hz);
    const std::size_t max_lag = static_cast<std::size_t>(fs / min_hz);
    const std::size_t n = x.size() - max_lag - 1;
    std::vector<double> r(max_lag + 2, 0.0);
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) energy += double(x[i]) * x[i];
    for (std::size_t lag = min_lag; lag <= max_lag + 1; ++lag) {
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) s += double(x[i]) * x[i + lag];
        r[lag] = s / energy;
    }
    double best = -1.0;
    std::size_t best_lag = min_lag;
    for (std::size_t lag = min_lag + 1; lag <= max_lag; ++lag) {
        if (r[lag] > r[lag - 1] && r[lag] >= r[lag + 1] && r[lag] > best + 0.02) {
            // Prefer the first peak that is nearly as strong as the strongest.
            if (best < 0.0 || r[lag] > best + 0.02) {
                best = r[lag];
                best_lag = lag;
            }
        }
    }
    const double a = r[best_lag - 1], b = r[best_lag], c = r[best_lag + 1];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return fs / (double(best_lag) + shift);
}

}  // namespace ravelino::testing
