// The plain record of every effect value a sound carries, and the effect
// enumerations with their saved-state ids, display names and preset-text
// identifiers. Nothing here knows the parameter machinery: the preset code,
// the effects and the editor all read these tables directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessel {

enum class FilterMode : std::uint8_t { Lowpass = 0, Highpass = 1, Bandpass = 2, Notch = 3 };
enum class DistShape : std::uint8_t { Soft = 0, Hard = 1, Fold = 2 };
enum class LfoShape : std::uint8_t { Sine = 0, Triangle = 1 };
enum class DelayType : std::uint8_t { Digital = 0, PingPong = 1, Tape = 2, Bbd = 3 };
enum class ReverbType : std::uint8_t { Room = 0, Hall = 1, Plate = 2 };
enum class RotarySpeed : std::uint8_t { Stop = 0, Slow = 1, Fast = 2 };

// Index 0 means "not synced"; 1..12 are note lengths from 4/1 down to 1/32.
enum class SyncDivision : std::uint8_t {
    Off = 0,
    Whole4 = 1,
    Whole2 = 2,
    Whole = 3,
    Half = 4,
    Quarter = 5,
    QuarterTriplet = 6,
    EighthDotted = 7,
    Eighth = 8,
    EighthTriplet = 9,
    Sixteenth = 10,
    SixteenthTriplet = 11,
    ThirtySecond = 12,
};

// The eight effects; every per-effect array of the chain is indexed by this.
enum class FxKind : std::uint8_t {
    Filter = 0,
    Distortion = 1,
    Chorus = 2,
    Flanger = 3,
    Delay = 4,
    Reverb = 5,
    EQ = 6,
    Rotary = 7,
};

inline constexpr std::size_t fx_kind_count = 8;

// One variant of an effect enumeration: saved-state id, display name and the
// identifier written into preset text (empty where the enumeration has none).
struct EnumVariant {
    std::string_view id;
    std::string_view name;
    std::string_view ident;
};

inline constexpr std::array<EnumVariant, 4> filter_mode_variants{{
    {"lp", "Lowpass", "Lowpass"},
    {"hp", "Highpass", "Highpass"},
    {"bp", "Bandpass", "Bandpass"},
    {"notch", "Notch", "Notch"},
}};

inline constexpr std::array<EnumVariant, 3> dist_shape_variants{{
    {"soft", "Soft", "Soft"},
    {"hard", "Hard", "Hard"},
    {"fold", "Fold", "Fold"},
}};

inline constexpr std::array<EnumVariant, 2> lfo_shape_variants{{
    {"sine", "Sine", "Sine"},
    {"tri", "Triangle", "Triangle"},
}};

inline constexpr std::array<EnumVariant, 4> delay_type_variants{{
    {"digital", "Digital", "Digital"},
    {"pingpong", "Ping-Pong", "PingPong"},
    {"tape", "Tape", "Tape"},
    {"bbd", "BBD", "Bbd"},
}};

inline constexpr std::array<EnumVariant, 3> reverb_type_variants{{
    {"room", "Room", "Room"},
    {"hall", "Hall", "Hall"},
    {"plate", "Plate", "Plate"},
}};

inline constexpr std::array<EnumVariant, 3> rotary_speed_variants{{
    {"stop", "Stop", "Stop"},
    {"slow", "Slow", "Slow"},
    {"fast", "Fast", "Fast"},
}};

inline constexpr std::array<EnumVariant, 13> sync_division_variants{{
    {"off", "Hz", ""},
    {"4", "4/1", ""},
    {"2", "2/1", ""},
    {"1", "1/1", ""},
    {"1_2", "1/2", ""},
    {"1_4", "1/4", ""},
    {"1_4t", "1/4T", ""},
    {"1_8d", "1/8D", ""},
    {"1_8", "1/8", ""},
    {"1_8t", "1/8T", ""},
    {"1_16", "1/16", ""},
    {"1_16t", "1/16T", ""},
    {"1_32", "1/32", ""},
}};

// FxKind carries display names only.
inline constexpr std::array<std::string_view, fx_kind_count> fx_kind_names{
    "Filter", "Distortion", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"};

// The variant table of an enumeration, by type.
template <typename E>
[[nodiscard]] constexpr std::span<const EnumVariant> enum_variants();
template <>
constexpr std::span<const EnumVariant> enum_variants<FilterMode>() {
    return filter_mode_variants;
}
template <>
constexpr std::span<const EnumVariant> enum_variants<DistShape>() {
    return dist_shape_variants;
}
template <>
constexpr std::span<const EnumVariant> enum_variants<LfoShape>() {
    return lfo_shape_variants;
}
template <>
constexpr std::span<const EnumVariant> enum_variants<DelayType>() {
    return delay_type_variants;
}
template <>
constexpr std::span<const EnumVariant> enum_variants<ReverbType>() {
    return reverb_type_variants;
}
template <>
constexpr std::span<const EnumVariant> enum_variants<RotarySpeed>() {
    return rotary_speed_variants;
}
template <>
constexpr std::span<const EnumVariant> enum_variants<SyncDivision>() {
    return sync_division_variants;
}

// Out-of-range values read as variant 0, as the audio path and editor do.
template <typename E>
[[nodiscard]] constexpr const EnumVariant& enum_variant(E value) {
    const auto table = enum_variants<E>();
    const auto index = static_cast<std::size_t>(value);
    return index < table.size() ? table[index] : table[0];
}
template <typename E>
[[nodiscard]] constexpr std::string_view variant_id(E value) {
    return enum_variant(value).id;
}
template <typename E>
[[nodiscard]] constexpr std::string_view variant_name(E value) {
    return enum_variant(value).name;
}
template <typename E>
[[nodiscard]] constexpr std::string_view variant_ident(E value) {
    return enum_variant(value).ident;
}

// Exact (case-sensitive) lookups; nothing for an unknown or empty text.
template <typename E>
[[nodiscard]] constexpr std::optional<E> enum_from_id(std::string_view id) {
    const auto table = enum_variants<E>();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id == id) return static_cast<E>(i);
    }
    return std::nullopt;
}
template <typename E>
[[nodiscard]] constexpr std::optional<E> enum_from_ident(std::string_view ident) {
    const auto table = enum_variants<E>();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].ident.empty() && table[i].ident == ident) return static_cast<E>(i);
    }
    return std::nullopt;
}

[[nodiscard]] constexpr std::string_view fx_kind_name(FxKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < fx_kind_count ? fx_kind_names[index] : std::string_view{};
}

// Every effect value of a sound, in plain parameter units. A default-built
// record is the Init sound's. It carries no on/off switches (an effect is on
// when its mix is above 0), no sync choices, pre-delay, order or pad axes.
struct FxSettings {
    float dist_drive = 1.0f;
    float dist_tone = 0.5f;
    float dist_mix = 0.0f;
    DistShape dist_shape = DistShape::Soft;
    float dist_bias = 0.0f;
    float dist_low_cut = 20.0f;
    float dist_presence = 0.0f;
    float dist_xover = 150.0f;
    float dist_keep = 0.0f;
    float chorus_rate = 0.6f;
    float chorus_depth = 4.0f;
    float chorus_delay = 12.0f;
    float chorus_mix = 0.0f;
    std::uint8_t chorus_voices = 2;
    float chorus_spread = 1.0f;
    LfoShape chorus_shape = LfoShape::Sine;
    float chorus_phase = 90.0f;
    float chorus_tone = 20000.0f;
    float chorus_drift = 0.0f;
    float delay_time = 0.3f;
    float delay_feedback = 0.35f;
    float delay_mix = 0.0f;
    DelayType delay_type = DelayType::Digital;
    float delay_low_cut = 20.0f;
    float delay_high_cut = 20000.0f;
    float reverb_size = 0.6f;
    float reverb_damp = 0.5f;
    float reverb_width = 0.8f;
    float reverb_mix = 0.1f;
    ReverbType reverb_type = ReverbType::Room;
    float flanger_rate = 0.25f;
    float flanger_depth = 2.0f;
    float flanger_delay = 3.0f;
    float flanger_feedback = 0.5f;
    float flanger_mix = 0.0f;
    LfoShape flanger_shape = LfoShape::Sine;
    float flanger_phase = 180.0f;
    float flanger_damp = 20000.0f;
    FilterMode fxfilter_mode = FilterMode::Lowpass;
    float fxfilter_cutoff = 2000.0f;
    float fxfilter_res = 0.2f;
    float fxfilter_mix = 0.0f;
    float eq_low_cut = 20.0f;
    float eq_low_freq = 120.0f;
    float eq_low_gain = 0.0f;
    float eq_mid_freq = 1000.0f;
    float eq_mid_gain = 0.0f;
    float eq_mid_q = 1.0f;
    float eq_high_freq = 6000.0f;
    float eq_high_gain = 0.0f;
    float eq_high_cut = 20000.0f;
    float eq_mix = 0.0f;
    RotarySpeed rotary_speed = RotarySpeed::Slow;
    std::uint8_t rotary_brake = 0;
    float rotary_distance = 0.6f;
    float rotary_spread = 120.0f;
    float rotary_balance = 0.0f;
    float rotary_mix = 0.0f;

    friend bool operator==(const FxSettings&, const FxSettings&) = default;
};

// The mix field of an effect (the distortion's too, though its slot has no gate).
[[nodiscard]] inline float fx_mix(const FxSettings& settings, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            return settings.fxfilter_mix;
        case FxKind::Distortion:
            return settings.dist_mix;
        case FxKind::Chorus:
            return settings.chorus_mix;
        case FxKind::Flanger:
            return settings.flanger_mix;
        case FxKind::Delay:
            return settings.delay_mix;
        case FxKind::Reverb:
            return settings.reverb_mix;
        case FxKind::EQ:
            return settings.eq_mix;
        case FxKind::Rotary:
            return settings.rotary_mix;
    }
    return 0.0f;
}

// Whether a sound's record turns the effect on: mix above 0 (NaN is not).
[[nodiscard]] bool fx_on_from_settings(const FxSettings& settings, FxKind kind);

// The chain order word: byte i (least significant first) holds the FxKind of
// chain slot i + 1.
using FxOrderWord = std::uint64_t;

// Filter, Distortion, EQ, Chorus, Flanger, Delay, Rotary, Reverb.
inline constexpr FxOrderWord default_fx_order_word = 0x0507040302060100ull;

[[nodiscard]] constexpr FxKind fx_order_slot(FxOrderWord word, std::size_t slot) {
    return static_cast<FxKind>((word >> (8 * (slot & 7))) & 0xffu);
}

[[nodiscard]] FxOrderWord fx_order_word(std::span<const FxKind, fx_kind_count> order);

}  // namespace tessel
