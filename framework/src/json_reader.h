// A validating JSON reader that walks a text once, front to back, from memory or from a
// stream read in chunks, and builds nothing: the caller asks for the next token and keeps
// what it needs. It accepts exactly RFC 8259 JSON (UTF-8 checked inside strings, escapes
// and surrogate pairs checked, an optional byte order mark at the very start), so a saved
// state of any size is read in one pass with memory that does not grow with the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Texts kept from the input, up to a length: a longer one is only checked, and flagged.
struct CappedText {
    std::string text;
    std::size_t cap = 0;
    bool too_long = false;

    void clear() {
        text.clear();
        too_long = false;
    }
    void append(std::string_view part) {
        if (too_long) return;
        if (text.size() + part.size() > cap) {
            too_long = true;
            return;
        }
        text.append(part);
    }
};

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
    // (escapes resolved) into `out` when given; a number's text is kept, with `integral`
    // telling whether it had neither fraction nor exponent.
    [[nodiscard]] bool read_string(CappedText* out);
    [[nodiscard]] bool read_number(CappedText* out, bool* integral);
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
    [[nodiscard]] bool read_multibyte(int lead, CappedText* out);
    [[nodiscard]] bool read_digits(CappedText* out);
    [[nodiscard]] int read_hex4();

    ByteSource& in_;
    int max_depth_;
    int depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace framework
