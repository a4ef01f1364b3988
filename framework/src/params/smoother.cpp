#include "params/smoother.h"

#include <cmath>

namespace framework::params {
namespace {

// Exponential glides cover all but this share of the distance in their time.
constexpr float EXPONENTIAL_REMAINDER = 1e-4f;

std::int32_t steps_for(Smoothing smoothing, float sample_rate) {
    if (smoothing.style == Smoothing::Style::None) return 0;
    const double steps = std::round(static_cast<double>(smoothing.ms) / 1000.0 * sample_rate);
    if (!(steps > 0.0)) return 0;
    if (steps > 1e9) return 1'000'000'000;
    return static_cast<std::int32_t>(steps);
}

}  // namespace

Smoother::Smoother(Smoothing smoothing) : smoothing_(smoothing) {
    glide_steps_ = steps_for(smoothing_, sample_rate_);
}

void Smoother::bind(const std::atomic<float>* target) {
    target_ = target;
    reset_to_target();
}

void Smoother::set_smoothing(Smoothing smoothing) {
    smoothing_ = smoothing;
    glide_steps_ = steps_for(smoothing_, sample_rate_);
    reset_to_target();
}

void Smoother::set_sample_rate(float sample_rate) {
    if (sample_rate > 0.0f && std::isfinite(sample_rate)) sample_rate_ = sample_rate;
    glide_steps_ = steps_for(smoothing_, sample_rate_);
    if (steps_left_ > 0) start_glide(glide_target_);
}

void Smoother::reset_to_target() {
    glide_target_ = load_target();
    current_.store(glide_target_, std::memory_order_relaxed);
    steps_left_ = 0;
}

void Smoother::start_glide(float target) {
    glide_target_ = target;
    const float from = current();
    steps_left_ = glide_steps_;
    if (steps_left_ == 0 || !std::isfinite(from) || !std::isfinite(target)) {
        current_.store(target, std::memory_order_relaxed);
        steps_left_ = 0;
        return;
    }
    const auto n = static_cast<float>(steps_left_);
    switch (smoothing_.style) {
        case Smoothing::Style::None:
            break;
        case Smoothing::Style::Linear:
            step_ = (target - from) / n;
            break;
        case Smoothing::Style::Logarithmic:
            // Multiplicative steps need both ends on the same side of zero; otherwise jump.
            if (!(from / target > 0.0f)) {
                current_.store(target, std::memory_order_relaxed);
                steps_left_ = 0;
                return;
            }
            step_ = static_cast<float>(
                std::pow(static_cast<double>(target) / from, 1.0 / static_cast<double>(n)));
            break;
        case Smoothing::Style::Exponential:
            step_ = std::pow(EXPONENTIAL_REMAINDER, 1.0f / n);
            break;
    }
}

float Smoother::next_moving() {
    const float target = load_target();
    // A different bit pattern is a new target; NaN never arrives (parameters sanitise it).
    if (target != glide_target_) start_glide(target);
    if (steps_left_ <= 0) return current();
    --steps_left_;
    float value = glide_target_;
    if (steps_left_ > 0) {
        const float c = current();
        switch (smoothing_.style) {
            case Smoothing::Style::None:
                break;
            case Smoothing::Style::Linear:
                value = c + step_;
                break;
            case Smoothing::Style::Logarithmic:
                value = c * step_;
                break;
            case Smoothing::Style::Exponential:
                value = glide_target_ + (c - glide_target_) * step_;
                break;
        }
        // Rounding accumulated over thousands of float steps can carry a glide past its
        // target, and so past the parameter's range; it stops at the target instead.
        if (c == glide_target_ || (c < glide_target_) != (value < glide_target_)) value = glide_target_;
    }
    current_.store(value, std::memory_order_relaxed);
    return value;
}

void Smoother::next_block(std::span<float> out) {
    for (float& v : out) v = next();
}

}  // namespace framework::params
