/*
 * Converts parameter values to display text and typed text back to values. Number printing goes
 * through format_fixed and number reading through parse_float, except that parse_int tries an
 * exact integer first. The v2s and s2v functions return closures that hold at most a digit count,
 * so they share no state. Parsers trim, peel units off the end, and answer nullopt for text they
 * refuse.
 */
#include "params/formatters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace framework::params {
namespace {

// Bounds the output of format_fixed: the largest double has 309 digits before the point, so with
// sign, point and 30 decimals it needs 341 characters and fits the 400-byte buffer.
constexpr int MAX_DIGITS = 30;
// Equals -100 dB, since 20·log10(1e-5) = -100, which matches the cut-off in db_to_gain.
constexpr float SILENCE_GAIN = 1e-5f;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Removes `suffix` (any case) from the end of `text`, if present.
bool strip_suffix_icase(std::string_view& text, std::string_view suffix) {
    // Without this check the unsigned subtraction below would wrap and substr would throw.
    if (text.size() < suffix.size()) return false;
    if (!iequals(text.substr(text.size() - suffix.size()), suffix)) return false;
    text.remove_suffix(suffix.size());
    return true;
}

// A "-" followed only by zeros and a point is a negative zero in print: drop the sign.
void drop_negative_zero(std::string& text) {
    if (text.empty() || text[0] != '-') return;
    // With two digits, -0.004 prints as "-0.00" and loses its sign here, while "-0.01" keeps it.
    if (std::all_of(text.begin() + 1, text.end(), [](char c) { return c == '0' || c == '.'; })) {
        text.erase(0, 1);
    }
}

template <class T>
std::string format_fixed(T value, int digits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    digits = std::clamp(digits, 0, MAX_DIGITS);
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, digits);
    if (result.ec != std::errc{}) return "NaN";
    std::string text(buffer.data(), result.ptr);
    drop_negative_zero(text);
    return text;
}

// The exact decimal reading of a rounded text (for the Hz/kHz threshold).
double reread(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Semitones above C within one octave, or -1 for a letter that names no note; b is B natural, 11.
int semitone_of(char letter) {
    switch (lower(letter)) {
        case 'c':
            return 0;
        case 'd':
            return 2;
        case 'e':
            return 4;
        case 'f':
            return 5;
        case 'g':
            return 7;
        case 'a':
            return 9;
        case 'b':
            return 11;
        default:
            return -1;
    }
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string format_rounded(float value, int digits) {
    return format_fixed(value, digits);
}
std::string format_rounded(double value, int digits) {
    return format_fixed(value, digits);
}

std::optional<float> parse_float(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // "+-1" is no number.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    float value = 0.0f;
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars leaves value untouched on a range error. "1e39" is read as a double and narrows
    // to infinity at the end of this block; "1e-50" narrows to 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond float: let the double reading decide between infinity and zero.
        double wide = 0.0;
        result = std::from_chars(first, last, wide, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            // Beyond double too: a negative exponent means a vanishing value, else a huge one.
            const auto e = text.find_first_of("eE");
            const bool tiny =
                e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
            const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            wide = text.front() == '-' ? -magnitude : magnitude;
            // The end pointer already stands behind the number despite the range error, so
            // clearing the code leaves the trailing-text check below in force.
            result.ec = std::errc{};
        }
        value = static_cast<float>(wide);
    }
    if (result.ec != std::errc{} || result.ptr != last) return std::nullopt;
    return value;
}

std::optional<std::int32_t> parse_int(std::string_view text) {
    text = trim(text);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::int32_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Plain integers return here at full precision; through float, 16777217 would become 16777216.
    if (result.ec == std::errc{} && result.ptr == digits.data() + digits.size()) return value;
    // Handles decimals, exponents and integers beyond 32 bits: "2.5" gives 3, "3000000000"
    // saturates to 2147483647, and infinity or NaN is refused.
    const auto wide = parse_float(text);
    if (!wide || !std::isfinite(*wide)) return std::nullopt;
    const double rounded = std::round(static_cast<double>(*wide));
    if (rounded <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

FloatToString v2s_rounded(int digits) {
    return [digits](float value) { return format_rounded(value, digits); };
}

float db_to_gain(float db) {
    return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

float gain_to_db(float gain) {
    // The threshold keeps zero, negative and NaN gains away from log10; they read -100 dB.
    return gain > SILENCE_GAIN ? 20.0f * std::log10(gain) : -100.0f;
}

FloatToString v2s_gain_to_db(int digits) {
    return [digits](float gain) {
        if (!(gain >= SILENCE_GAIN)) return std::string("-inf");
        return format_rounded(20.0f * std::log10(gain), digits);
    };
}

StringToFloat s2v_db_to_gain() {
    return [](std::string_view text) -> std::optional<float> {
        std::string_view t = trim(text);
        strip_suffix_icase(t, "db");
        t = trim(t);
        if (iequals(t, "-inf")) return 0.0f;
        const auto db = parse_float(t);
        // NaN has to be refused here, since db_to_gain would turn it into silence.
        if (!db || std::isnan(*db)) return std::nullopt;
        return db_to_gain(*db);
    };
}

FloatToString v2s_hz_then_khz(int digits) {
    return [digits](float hz) {
        std::string text = format_rounded(hz, digits);
        // The threshold looks at the printed number, so the unit fits what is shown: with one
        // digit, 999.96 prints as "1000.0" and becomes "1.0 kHz" instead of "1000.0 Hz". Infinity
        // and NaN keep Hz.
        if (!std::isfinite(hz) || reread(text) < 1000.0) return text + " Hz";
        return format_rounded(hz / 1000.0f, std::max(digits, 1)) + " kHz";
    };
}

// Reads from left to right: letter, optional accidental, octave, optional cents. An accidental may
// push the semitone outside 0..11, which carries into the neighbouring octave: "Cb4" gives -1 and
// so MIDI 59, the same as B3.
std::optional<float> parse_note_name(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty()) return std::nullopt;
    int semitone = semitone_of(t.front());
    if (semitone < 0) return std::nullopt;
    t.remove_prefix(1);
    if (!t.empty() && t.front() == '#') {
        ++semitone;
        t.remove_prefix(1);
    } else if (starts_with(t, "\u266F")) {
        ++semitone;
        t.remove_prefix(3);
    } else if (starts_with(t, "\u266D")) {
        --semitone;
        t.remove_prefix(3);
    } else if (t.size() >= 2 && t.front() == 'b' && (t[1] == '-' || (t[1] >= '0' && t[1] <= '9'))) {
        --semitone;
        t.remove_prefix(1);
    }
    // The octave: an optional minus and one or two digits.
    bool negative = false;
    // A minus here belongs to the octave: "A-1" is octave -1, whereas in "A4-12" the minus comes
    // after the octave and starts the cents.
    if (!t.empty() && t.front() == '-') {
        negative = true;
        t.remove_prefix(1);
    }
    int octave = 0;
    std::size_t octave_digits = 0;
    // Stops after two digits, so "A440" reads octave 44 and is then refused for the leftover 0.
    while (octave_digits < t.size() && octave_digits < 2 && t[octave_digits] >= '0' &&
           t[octave_digits] <= '9') {
        octave = octave * 10 + (t[octave_digits] - '0');
        ++octave_digits;
    }
    if (octave_digits == 0) return std::nullopt;
    if (negative) octave = -octave;
    t.remove_prefix(octave_digits);

    // Optional cents: a signed number (unsigned only after a space), then "ct"/"cent(s)".
    double cents = 0.0;
    // Noted before trimming, because the space is what tells "A4 50" (50 cents) from stray digits.
    const bool spaced = !t.empty() && is_space(t.front());
    t = trim(t);
    if (!t.empty() && t.front() == ',') t = trim(t.substr(1));
    if (!t.empty()) {
        if (!spaced && t.front() != '+' && t.front() != '-') return std::nullopt;
        for (const std::string_view unit : {"cents", "cent", "ct"}) {
            if (strip_suffix_icase(t, unit)) break;
        }
        const auto c = parse_float(t);
        if (!c || !std::isfinite(*c)) return std::nullopt;
        cents = *c;
    }
    // C-1 is MIDI 0 and A4 is (4 + 1) * 12 + 9 = 69, which gives 440 Hz. "A4 +50" adds half a
    // semitone, about 452.9 Hz.
    const double midi = (octave + 1) * 12.0 + semitone;
    const double hz = 440.0 * std::exp2((midi - 69.0 + cents / 100.0) / 12.0);
    return static_cast<float>(hz);
}

StringToFloat s2v_hz_then_khz() {
    return [](std::string_view text) -> std::optional<float> {
        std::string_view t = trim(text);
        // Trying notes first cannot swallow a number, as a note starts with a letter from a to g.
        if (const auto note = parse_note_name(t)) return note;
        strip_suffix_icase(t, "hz");
        t = trim(t);
        float scale = 1.0f;
        // "1.5 kHz" has become "1.5 k" by now; removing the k sets the scale and gives 1500.
        if (strip_suffix_icase(t, "k")) scale = 1000.0f;
        const auto value = parse_float(t);
        if (!value || std::isnan(*value)) return std::nullopt;
        return *value * scale;
    };
}

std::string bool_to_text(bool value) {
    return value ? "On" : "Off";
}

// Other text, such as "2" or an empty one, gives nullopt rather than false.
std::optional<bool> text_to_bool(std::string_view text) {
    const std::string_view t = trim(text);
    for (std::string_view on : {"on", "true", "yes", "1"}) {
        if (iequals(t, on)) return true;
    }
    for (std::string_view off : {"off", "false", "no", "0"}) {
        if (iequals(t, off)) return false;
    }
    return std::nullopt;
}

}  // namespace framework::params
