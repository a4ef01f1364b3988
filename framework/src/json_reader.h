// A validating JSON reader that walks a text once, front to back, from memory or from a
// stream read in chunks, and builds nothing: the caller asks for the next token and keeps
// what it needs. It accepts exactly RFC 8259 JSON (UTF-8 checked inside strings, escapes
// checked and surrogate pairs joined, an optional byte order mark at the very start), so a
// saved state of any size is read in one pass with memory that does not grow with the text.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// Reads up to `size` bytes into `buffer`; returns how many were read (possibly fewer, 0 at
// the end of the stream) or a negative number on error.
using ByteReader = std::function<std::int64_t(void* buffer, std::uint64_t size)>;

// The bytes a reader walks: a text in memory, or a stream of at most `limit` bytes (with
// `exact`, of exactly `limit` bytes: ending early is a failure).
class ByteSource {
  public:
    enum class Failure : std::uint8_t { None, ReadError, Truncated, TooLarge };

    explicit ByteSource(std::string_view text);
    ByteSource(const ByteReader& read, std::uint64_t limit, bool exact);

    // The next byte (0..255), or -1 at the end of the input (or after a failure).
    int peek() {
        if (pos_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(*pos_);
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    // The bytes buffered from the current position on (empty at the end); skip() moves on.
    [[nodiscard]] std::string_view window() {
        if (pos_ == end_) refill();
        return {pos_, static_cast<std::size_t>(end_ - pos_)};
    }
    void skip(std::size_t n) { pos_ += n; }
    [[nodiscard]] std::uint64_t position() const {
        return consumed_ - static_cast<std::uint64_t>(end_ - pos_);
    }
    [[nodiscard]] Failure failure() const { return failure_; }

  private:
    bool refill();

    const ByteReader* read_ = nullptr;
    std::vector<char> buffer_;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    std::uint64_t consumed_ = 0;  // bytes taken into the buffer so far
    std::uint64_t limit_ = 0;
    bool exact_ = false;
    Failure failure_ = Failure::None;
};

// Texts kept from the input, up to a length: a longer one is only checked, and flagged. An
// escape of half a surrogate pair with no other half is well-formed JSON but no Unicode
// text: it is decoded as U+FFFD and flagged too.
struct CappedText {
    std::string text{};
    std::size_t cap = 0;
    bool too_long = false;
    bool unpaired_surrogate = false;

    void clear() {
        text.clear();
        too_long = false;
        unpaired_surrogate = false;
    }
    // The whole string, and a Unicode text: the only kind that can equal a name.
    [[nodiscard]] bool whole() const { return !too_long && !unpaired_surrogate; }
    void append(std::string_view part) {
        if (too_long) return;
        if (text.size() + part.size() > cap) {
            too_long = true;
            return;
        }
        text.append(part);
    }
};

// A number reduced to what decides its value, whatever the length of its text: its sign, its
// significant digits (from the first non-zero one, at most MAX_DIGITS of them), whether a
// non-zero digit follows those, and the decimal exponent that makes the value
// 0.d1d2d3... × 10^exponent.
struct JsonNumber {
    // Rounding a decimal to the nearest binary float is decided by where it lies against the
    // points half-way between neighbouring floats (and the floats themselves). Each such point
    // is an odd number times a power of two, whose decimal expansion ends: at most 768
    // significant digits for a double ((2^54 - 1) · 2^-1075, the longest), 113 for a float.
    // A number that agrees with such a point on its first MAX_DIGITS digits lies above it
    // exactly when a later digit is non-zero, so those digits and one sticky digit standing
    // for the rest round as the whole text does.
    static constexpr std::size_t MAX_DIGITS = 800;
    // Written exponents saturate here, far beyond any float's range and any text's length.
    static constexpr std::int64_t EXPONENT_LIMIT = 1'000'000'000'000;

    std::string digits;
    bool negative = false;
    bool sticky = false;   // a non-zero digit was dropped after `digits`
    bool integral = true;  // written with neither a fraction nor an exponent
    std::int64_t exponent = 0;

    void clear() { *this = JsonNumber{}; }
    // The value correctly rounded (to nearest, ties to even); nullopt when it rounds past the
    // largest finite value. A value too small for the type is zero of the number's sign.
    template <std::floating_point T>
    [[nodiscard]] std::optional<T> to() const;
    // The value when it was written as an integer within the 32-bit range.
    [[nodiscard]] std::optional<std::int32_t> to_i32() const;

    // Building one from the text's runs of digits, in order.
    void add_integer_digits(std::string_view run);
    void add_fraction_digits(std::string_view run);
    void add_exponent_digits(std::string_view run);
    void finish(bool negative_exponent);

  private:
    void keep(std::string_view run);
    std::int64_t written_exponent_ = 0;
};

extern template std::optional<float> JsonNumber::to<float>() const;
extern template std::optional<double> JsonNumber::to<double>() const;

class JsonReader {
  public:
    enum class Token : std::uint8_t {
        ObjectStart,
        ArrayStart,
        String,
        Number,
        True,
        False,
        Null,
        End,      // the end of the input
        Invalid,  // a byte no value starts with
    };

    // `max_depth`: the deepest nesting of arrays and objects accepted.
    JsonReader(ByteSource& source, int max_depth);

    // Skips a byte order mark at the very start of the input; false for a broken one.
    [[nodiscard]] bool skip_byte_order_mark();
    // Skips white space and says what comes next, without consuming it.
    [[nodiscard]] Token next();
    // Skips white space; true and consumes it when the next byte is `c`.
    [[nodiscard]] bool accept(char c);

    // Each reads what next() announced; false on malformed input. A string is decoded
    // (escapes resolved) into `out` when given, a number reduced into `out` when given.
    [[nodiscard]] bool read_string(CappedText* out);
    [[nodiscard]] bool read_number(JsonNumber* out);
    [[nodiscard]] bool read_literal(Token literal);
    // Reads and discards one whole value, checking it.
    [[nodiscard]] bool skip_value();

    // Object and array nesting: enter when reading "{" or "[" (false when too deep), leave
    // after the closing bracket.
    [[nodiscard]] bool enter();
    void leave() { --depth_; }
    [[nodiscard]] bool too_deep() const { return too_deep_; }

  private:
    [[nodiscard]] bool read_escape(CappedText* out);
    [[nodiscard]] bool read_short_escape(int c, CappedText* out);
    [[nodiscard]] bool read_multibyte(int lead, CappedText* out);
    // Reads a run of digits, handing `take` each buffered piece; false when there is none.
    template <class Take>
    [[nodiscard]] bool read_digits(Take take);
    [[nodiscard]] int read_hex4();

    ByteSource& in_;
    int max_depth_;
    int depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace framework
