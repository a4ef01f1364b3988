// The parameter base: what the wrappers, the saved state and the editor need of any host
// parameter, whatever its kind. Values live in atomics, so every getter and setter here is
// safe from any thread; the texts and conversions are locale-free. Concrete kinds:
// FloatParam, IntParam, BoolParam and EnumParam.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace framework::params {

// The values match ParamWrite's kind numbers (0 float, 1 integer, 2 boolean, 3 enumerated).
enum class ParamKind : std::uint8_t { Float = 0, Int = 1, Bool = 2, Enum = 3 };

enum class ParamFlags : std::uint32_t {
    None = 0,
    NonAutomatable = 1u << 0,  // the host may not record or play automation for it
    Hidden = 1u << 1,          // kept out of the host's parameter lists
};
[[nodiscard]] constexpr ParamFlags operator|(ParamFlags a, ParamFlags b) {
    return static_cast<ParamFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
[[nodiscard]] constexpr bool has_flag(ParamFlags flags, ParamFlags flag) {
    return (static_cast<std::uint32_t>(flags) & static_cast<std::uint32_t>(flag)) != 0;
}

class Param {
  public:
    virtual ~Param() = default;
    Param& operator=(const Param&) = delete;
    Param& operator=(Param&&) = delete;

    [[nodiscard]] virtual ParamKind kind() const = 0;
    [[nodiscard]] const std::string& name() const { return name_; }
    // Appended to value texts where units are shown (host texts); may be empty.
    [[nodiscard]] const std::string& unit() const { return unit_; }
    [[nodiscard]] ParamFlags flags() const { return flags_; }
    [[nodiscard]] bool is_automatable() const {
        return !has_flag(flags_, ParamFlags::NonAutomatable);
    }
    [[nodiscard]] bool is_hidden() const { return has_flag(flags_, ParamFlags::Hidden); }
    // 0 for a continuous parameter; otherwise the number of steps between min and max
    // (a boolean 1, an integer or enumerated parameter max - min, a stepped float its steps).
    [[nodiscard]] virtual std::uint32_t step_count() const = 0;

    // Normalized 0..1 value; any thread.
    [[nodiscard]] virtual float normalized() const = 0;
    [[nodiscard]] virtual float default_normalized() const = 0;
    // Stores a normalized value: clamped to 0..1 (NaN gives the default), converted to plain
    // and snapped where the parameter is stepped. normalized() then reads the value the
    // stored plain value maps to, so a saved state restores it bit for bit. Any thread,
    // lock-free.
    virtual void set_normalized(float normalized) = 0;

    // Plain values as the host sees them (doubles, as CLAP passes them).
    [[nodiscard]] virtual double plain() const = 0;
    [[nodiscard]] virtual double default_plain() const = 0;
    [[nodiscard]] virtual double min_plain() const = 0;
    [[nodiscard]] virtual double max_plain() const = 0;
    // Stores a plain value: NaN gives the default, +-infinity and out-of-range values clamp
    // to the range's ends; integer kinds round to the nearest value. Any thread, lock-free.
    virtual void set_plain(double plain) = 0;
    // Resets the value to the default.
    void reset_to_default() { set_normalized(default_normalized()); }

    // Conversions that touch no state: what a value would become, with the same clamping,
    // snapping and NaN rule as the setters.
    [[nodiscard]] virtual float preview_normalized(double plain) const = 0;
    [[nodiscard]] virtual double preview_plain(float normalized) const = 0;

    // The value text of a normalized value, with the unit appended when asked.
    [[nodiscard]] virtual std::string normalized_to_text(float normalized,
                                                         bool include_unit) const = 0;
    // The normalized value of a typed text, or nullopt when the text is refused.
    [[nodiscard]] virtual std::optional<float> text_to_normalized(std::string_view text) const = 0;
    // The value text of the current value.
    [[nodiscard]] std::string to_text(bool include_unit) const {
        return normalized_to_text(normalized(), include_unit);
    }

    // Host modulation (CLAP): a normalized offset on top of the value; the value itself is
    // unchanged. The modulated value is clamped to 0..1.
    void set_modulation_offset(float normalized_offset);
    [[nodiscard]] float modulation_offset() const {
        return modulation_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] float modulated_normalized() const;

    // Smoothing hooks the wrapper calls on activation and reset; no-ops for unsmoothed kinds.
    virtual void set_sample_rate(float /*sample_rate*/) {}
    virtual void reset_smoother() {}

    // A counter that every value write of this parameter bumps, after the value is stored.
    // A tree points all its parameters at one counter, so the audio thread notices a write
    // from another thread (the editor, a preset) with one load per sample. Set at build time.
    void count_writes_in(std::atomic<std::uint32_t>* counter) { writes_ = counter; }

  protected:
    Param(std::string name, std::string unit, ParamFlags flags)
        : name_(std::move(name)), unit_(std::move(unit)), flags_(flags) {}
    // Parameters are built once and then shared; moving is meant for construction only.
    Param(Param&& other) noexcept
        : name_(std::move(other.name_)),
          unit_(std::move(other.unit_)),
          flags_(other.flags_),
          modulation_(other.modulation_.load(std::memory_order_relaxed)),
          writes_(other.writes_) {}

    // Release order: whoever sees the new count also sees the value stored before it.
    void note_write() {
        if (writes_ != nullptr) writes_->fetch_add(1, std::memory_order_release);
    }

    std::string name_;
    std::string unit_;
    ParamFlags flags_;
    std::atomic<float> modulation_{0.0f};
    std::atomic<std::uint32_t>* writes_ = nullptr;
};

// The flag builders every kind shares, returning the concrete kind so that builder
// calls chain: FloatParam(...).with_unit(" Hz").non_automatable().
template <class Kind>
class ParamWithFlags : public Param {
public:
    Kind&& with_flags(ParamFlags flags) && { return std::move(with_flags(flags)); }
    Kind& with_flags(ParamFlags flags) & {
        flags_ = flags_ | flags;
        return static_cast<Kind&>(*this);
    }
    Kind&& non_automatable() && { return std::move(with_flags(ParamFlags::NonAutomatable)); }
    Kind& non_automatable() & { return with_flags(ParamFlags::NonAutomatable); }
    Kind&& hidden() && { return std::move(with_flags(ParamFlags::Hidden)); }
    Kind& hidden() & { return with_flags(ParamFlags::Hidden); }

protected:
    ParamWithFlags(std::string name, std::string unit, ParamFlags flags)
        : Param(std::move(name), std::move(unit), flags) {}
    ParamWithFlags(ParamWithFlags&& other) noexcept : Param(std::move(other)) {}
};

}  // namespace framework::params
