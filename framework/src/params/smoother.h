// Per-sample smoothing of a float parameter towards its current value. The target is an
// atomic written from any thread (the parameter's plain value); everything else here is
// audio-thread state: next() notices a new target and recomputes its step, without
// allocating or locking.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace framework::params {

// How a smoothed value travels to a new target, and in how many milliseconds.
struct Smoothing {
    enum class Style : std::uint8_t {
        None,         // jumps to the target
        Linear,       // a straight line, reaching the target after the time
        Logarithmic,  // equal multiplicative steps, reaching the target after the time
        Exponential,  // a one-pole glide within 1e-4 of the distance after the time, then exact
    };
    Style style = Style::None;
    float ms = 0.0f;

    static constexpr Smoothing none() { return {Style::None, 0.0f}; }
    static constexpr Smoothing linear(float ms) { return {Style::Linear, ms}; }
    static constexpr Smoothing logarithmic(float ms) { return {Style::Logarithmic, ms}; }
    static constexpr Smoothing exponential(float ms) { return {Style::Exponential, ms}; }
};

class Smoother {
  public:
    explicit Smoother(Smoothing smoothing = Smoothing::none());

    // Points the smoother at the atomic it follows and jumps to its value. Not thread-safe:
    // done by the owning parameter when it is built or moved.
    void bind(const std::atomic<float>* target);

    // Changes the style (at build time); jumps to the target.
    void set_smoothing(Smoothing smoothing);

    // Recomputes the step count for a new rate; the glide in progress, if any, restarts
    // from the current value. Called by the wrapper on activation (not on the audio thread
    // while processing).
    void set_sample_rate(float sample_rate);
    // Jumps to the target: no glide in progress afterwards.
    void reset_to_target();

    // Audio thread: the next smoothed value. At rest on an unchanged target
    // this is the current value, answered inline.
    float next() {
        if (steps_left_ <= 0 && !(load_target() != glide_target_)) return current();
        return next_moving();
    }
    // Audio thread: fills `out` with consecutive next() values.
    void next_block(std::span<float> out);

    // The last value next() returned (or the target after a reset); any thread.
    [[nodiscard]] float current() const { return current_.load(std::memory_order_relaxed); }
    [[nodiscard]] bool is_smoothing() const { return steps_left_ > 0; }
    [[nodiscard]] std::int32_t steps_left() const { return steps_left_; }
    // Samples a complete glide takes at the current rate (0 without smoothing).
    [[nodiscard]] std::int32_t glide_steps() const { return glide_steps_; }
    [[nodiscard]] Smoothing smoothing() const { return smoothing_; }

  private:
    [[nodiscard]] float load_target() const {
        return target_ != nullptr ? target_->load(std::memory_order_relaxed) : glide_target_;
    }
    float next_moving();
    void start_glide(float target);

    Smoothing smoothing_;
    const std::atomic<float>* target_ = nullptr;
    std::atomic<float> current_{0.0f};
    float glide_target_ = 0.0f;
    float step_ = 0.0f;  // increment, ratio or one-pole coefficient, by style
    float sample_rate_ = 44100.0f;
    std::int32_t glide_steps_ = 0;
    std::int32_t steps_left_ = 0;
};

}  // namespace framework::params
