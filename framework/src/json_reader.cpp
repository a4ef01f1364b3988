/*
 * Walks JSON text forward once and turns it into tokens, decoded strings and reduced numbers.
 * ByteSource hands out a window of buffered bytes and refills it when it is used up; JsonReader
 * skips blanks, names the coming value in next() without consuming it, and leaves its bytes to the
 * matching read method. Digit runs may arrive in several pieces, so JsonNumber accumulates them
 * and is only convertible after finish(). Every read method does the same checks when given no
 * output, which is how skip_value() validates what the caller does not want. After a false return
 * the position is somewhere inside the bad value, so reading cannot resume.
 */
#include "json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace framework {
namespace {

constexpr std::size_t CHUNK = 64 * 1024;

// Takes an int so that the -1 for the end of the input can be passed straight in and is no digit.
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Exactly the four blanks JSON allows; std::isspace would let form feeds and vertical tabs through
// as well.
bool is_blank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

void append_byte(CappedText* out, int c) {
    if (out == nullptr) return;
    const char byte = static_cast<char>(c);
    out->append({&byte, 1});
}

// The bytes go out in one append, so the cap keeps or drops an escaped character whole. U+20AC
// takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
void append_utf8(CappedText* out, std::uint32_t code) {
    if (out == nullptr) return;
    char bytes[4];
    std::size_t n = 0;
    if (code < 0x80) {
        bytes[n++] = static_cast<char>(code);
    } else if (code < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (code >> 6));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes[n++] = static_cast<char>(0xE0 | (code >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | (code >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    out->append({bytes, n});
}

// The flag is what tells this U+FFFD from one really written in the text: without it whole() would
// let the string equal a name containing that character.
void append_unpaired_surrogate(CappedText* out) {
    if (out == nullptr) return;
    append_utf8(out, 0xFFFD);
    out->unpaired_surrogate = true;
}

bool is_surrogate(int code) {
    return code >= 0xD800 && code <= 0xDFFF;
}

bool is_low_surrogate(int code) {
    return code >= 0xDC00 && code <= 0xDFFF;
}

}  // namespace

// Stores what still fits and folds the rest into `sticky`. With 798 digits held, "12300" has room
// for two: "12" is kept and the 3 behind it sets the flag, while "12000" would leave it unset.
// `digits` never exceeds MAX_DIGITS, so the subtraction cannot wrap.
void JsonNumber::keep(std::string_view run) {
    const std::size_t room = std::min(run.size(), MAX_DIGITS - digits.size());
    digits.append(run.substr(0, room));
    if (!sticky) sticky = run.find_first_not_of('0', room) != std::string_view::npos;
}

// The exponent grows by the whole run, including digits keep() drops, since they still move the
// decimal point: "1234" becomes 0.1234 with exponent 4.
void JsonNumber::add_integer_digits(std::string_view run) {
    // The reader passes no leading zero here: a lone "0" adds no digit.
    exponent += static_cast<std::int64_t>(run.size());
    keep(run);
}

// Zeros before the first significant digit only lower the exponent: "0.0012" gives digits "12" and
// exponent -2. Once a digit is held, zeros count as digits, so "3.05" gives "305" with exponent 1.
void JsonNumber::add_fraction_digits(std::string_view run) {
    integral = false;
    if (digits.empty()) {
        // A piece made of zeros only yields npos, cut down to its length; `digits` then stays
        // empty and the next piece goes on counting zeros.
        const std::size_t zeros = std::min(run.find_first_not_of('0'), run.size());
        exponent -= static_cast<std::int64_t>(zeros);
        run.remove_prefix(zeros);
    }
    keep(run);
}

// The check comes before each multiplication, so the result stays below ten times the limit and
// cannot overflow 64 bits, however many digits are written.
void JsonNumber::add_exponent_digits(std::string_view run) {
    integral = false;
    for (const char c : run) {
        if (written_exponent_ >= EXPONENT_LIMIT) break;
        written_exponent_ = written_exponent_ * 10 + (c - '0');
    }
}

// Must run once, after the last digit: it adds the written exponent to the one derived from the
// point. For "12e-3" that is 2 - 3 = -1, so 0.12 with exponent -1.
void JsonNumber::finish(bool negative_exponent) {
    exponent += negative_exponent ? -written_exponent_ : written_exponent_;
}

// Writes the reduced number out again as a short text and lets std::from_chars round it: "-12.5"
// is converted from "-0.125e2". The length is bounded whatever the input was, so no allocation is
// needed.
template <std::floating_point T>
std::optional<T> JsonNumber::to() const {
    const T zero = negative ? -T(0) : T(0);
    // No digits means the text held only zeros; "-0.0" keeps its sign.
    if (digits.empty()) return zero;
    // Outside these the value is beyond every float's range, either way.
    constexpr std::int64_t FAR = 400;
    if (exponent > FAR) return std::nullopt;
    if (exponent < -FAR) return zero;
    // "-0.", the digits, the sticky one, "e-400".
    std::array<char, MAX_DIGITS + 16> text{};
    // The longest text is 3 + 800 + 1 + 5 = 809 characters, within the 816 of the array; the range
    // checks above keep the exponent to three digits.
    char* p = text.data();
    if (negative) *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    p = std::copy(digits.begin(), digits.end(), p);
    if (sticky) *p++ = '1';
    *p++ = 'e';
    p = std::to_chars(p, text.data() + text.size(), exponent).ptr;
    T value{};
    // On a range error from_chars leaves `value` untouched and does not say in which direction it
    // failed, so the exponent has to decide that below.
    const auto [end, ec] = std::from_chars(text.data(), p, value);
    if (ec == std::errc{} && end == p) return value;
    // Out of range: past the largest value when there are digits before the point, else
    // below the smallest.
    if (ec == std::errc::result_out_of_range && exponent <= 0) return zero;
    // Too large, as "1e309" is for a double: digit "1", exponent 310.
    return std::nullopt;
}

// The template's body is visible only here, so these are the two types other sources can link
// against.
template std::optional<float> JsonNumber::to<float>() const;
template std::optional<double> JsonNumber::to<double>() const;

// Goes by how the number was written: "1.0" and "1e3" are refused although their values are whole,
// and "-0" is 0.
std::optional<std::int32_t> JsonNumber::to_i32() const {
    if (!integral) return std::nullopt;
    if (digits.empty()) return 0;
    // Ten digits at most, all of them kept.
    if (exponent > 10) return std::nullopt;
    std::int64_t magnitude = 0;
    // `digits` holds neither sign nor point, and for an integral number the exponent is the digit
    // count, so at most ten digits are parsed and they fit 64 bits.
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Compared in 64 bits after the sign is applied, so -2147483648 passes while +2147483648 does
    // not.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The text is not copied and must outlive the source. Counting all of it as consumed makes
// position() start at 0, since it subtracts what is still unread.
ByteSource::ByteSource(std::string_view text)
    : pos_(text.data()), end_(text.data() + text.size()), consumed_(text.size()) {}

// Keeps a pointer to `read`, so the function object must outlive the source.
ByteSource::ByteSource(const ByteReader& read, std::uint64_t limit, bool exact)
    : read_(&read), buffer_(CHUNK), limit_(limit), exact_(exact) {
    // An empty window makes the first peek() or window() fetch the first chunk.
    pos_ = end_ = buffer_.data();
}

// Overwrites the buffer, so it may only run once the window is used up, and views taken from
// window() end here. When it returns false the window stays empty, which callers see as the end of
// input; failure() tells a real end from an error. A recorded failure is final.
bool ByteSource::refill() {
    if (read_ == nullptr || !*read_ || failure_ != Failure::None) return false;
    // With an exact length the reader is never asked for bytes past it, so whatever follows in the
    // stream stays unread.
    if (exact_ && consumed_ == limit_) return false;
    // Without an exact length, one byte past the limit is asked for to notice a longer stream.
    const std::uint64_t left = exact_ ? limit_ - consumed_ : limit_ + 1 - consumed_;
    // With a limit of 10 and ten bytes consumed, one more is requested: getting it means TooLarge,
    // getting none is a normal end.
    const std::uint64_t want = std::min<std::uint64_t>(buffer_.size(), left);
    const std::int64_t got = (*read_)(buffer_.data(), want);
    // A count above what was asked for would put `end_` beyond the bytes requested, so it is
    // treated as an error too.
    if (got < 0 || static_cast<std::uint64_t>(got) > want) {
        failure_ = Failure::ReadError;
        return false;
    }
    if (got == 0) {
        if (exact_) failure_ = Failure::Truncated;
        return false;
    }
    consumed_ += static_cast<std::uint64_t>(got);
    if (!exact_ && consumed_ > limit_) {
        failure_ = Failure::TooLarge;
        return false;
    }
    pos_ = buffer_.data();
    end_ = pos_ + got;
    return true;
}

// Holds a reference: the source must outlive the reader and moves along with it.
JsonReader::JsonReader(ByteSource& source, int max_depth) : in_(source), max_depth_(max_depth) {}

// Only acts at position 0, so it has to come before any other read. The mark is EF BB BF; a first
// byte of EF commits to it, because no JSON value starts with that byte.
bool JsonReader::skip_byte_order_mark() {
    if (in_.position() != 0 || in_.peek() != 0xEF) return true;
    in_.get();
    return in_.get() == 0xBB && in_.get() == 0xBF;
}

JsonReader::Token JsonReader::next() {
    for (;;) {
        // Most values follow their separator directly: the loop is short and inline.
        const std::string_view window = in_.window();
        std::size_t blank = 0;
        while (blank < window.size() && is_blank(window[blank])) ++blank;
        in_.skip(blank);
        // The blanks ran to the end of the buffer, so the next window() refills it and the search
        // goes on.
        if (blank == window.size() && !window.empty()) continue;
        // Without the cast a byte of 0xFF would turn into -1 where char is signed and pass for the
        // end of the input.
        const int c = window.empty() ? -1 : static_cast<unsigned char>(window[blank]);
        switch (c) {
            case '{':
                return Token::ObjectStart;
            case '[':
                return Token::ArrayStart;
            case '"':
                return Token::String;
            case 't':
                return Token::True;
            case 'f':
                return Token::False;
            case 'n':
                return Token::Null;
            case -1:
                return Token::End;
            default:
                // Only the first byte is judged: a lone "-" is announced as a number and refused
                // by read_number().
                return c == '-' || is_digit(c) ? Token::Number : Token::Invalid;
        }
    }
}

bool JsonReader::accept(char c) {
    // As next(), without telling what the byte starts: separators come between every two
    // values.
    for (;;) {
        const std::string_view window = in_.window();
        std::size_t blank = 0;
        while (blank < window.size() && is_blank(window[blank])) ++blank;
        in_.skip(blank);
        if (blank < window.size()) {
            // The blanks are gone but the byte stays, so the caller can try another separator, as
            // skip_value() does with ',' and then the closing bracket.
            if (window[blank] != c) return false;
            in_.skip(1);
            return true;
        }
        if (window.empty()) return false;
    }
}

// The depth is raised even when the answer is false, and `too_deep_` stays set, so a caller can
// tell this from malformed input afterwards.
bool JsonReader::enter() {
    if (++depth_ > max_depth_) {
        too_deep_ = true;
        return false;
    }
    return true;
}

// Consumes both quotes. A text over the cap is still read and checked to its closing quote and
// returns true; only `too_long` tells.
bool JsonReader::read_string(CappedText* out) {
    if (in_.get() != '"') return false;
    for (;;) {
        const std::string_view window = in_.window();
        if (window.empty()) return false;
        // Plain ASCII runs are taken whole; anything else is looked at byte by byte.
        std::size_t i = 0;
        while (i < window.size()) {
            const auto b = static_cast<unsigned char>(window[i]);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
            ++i;
        }
        // Copied out now, because the view is lost once a later read refills the buffer.
        if (out != nullptr) out->append(window.substr(0, i));
        in_.skip(i);
        if (i == window.size()) continue;
        const int b = in_.get();
        if (b == '"') return true;
        if (b == '\\') {
            if (!read_escape(out)) return false;
        } else if (b < 0x20 || !read_multibyte(b, out)) {
            return false;
        }
    }
}

// Four hex digits in either case, or -1 for any other byte or the end of the input: "00e9" runs
// through 0, 0, 14 to 233.
int JsonReader::read_hex4() {
    int value = 0;
    for (int k = 0; k < 4; ++k) {
        const int c = in_.get();
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool JsonReader::read_escape(CappedText* out) {
    int c = in_.get();
    if (c != 'u') return read_short_escape(c, out);
    int code = read_hex4();
    for (;;) {
        if (code < 0) return false;
        if (!is_surrogate(code)) {
            append_utf8(out, static_cast<std::uint32_t>(code));
            return true;
        }
        // A high surrogate pairs with a low one escaped right after it; any other half is
        // unpaired, and what follows it is read for itself.
        if (is_low_surrogate(code) || in_.peek() != '\\') {
            append_unpaired_surrogate(out);
            return true;
        }
        // skip() checks no bounds; peek() has just shown that this byte is buffered.
        in_.skip(1);
        c = in_.get();
        if (c != 'u') {
            append_unpaired_surrogate(out);
            return read_short_escape(c, out);
        }
        const int next = read_hex4();
        if (next >= 0 && is_low_surrogate(next)) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_utf8(out, 0x10000u + ((static_cast<std::uint32_t>(code) - 0xD800u) << 10) +
                                 (static_cast<std::uint32_t>(next) - 0xDC00u));
            return true;
        }
        if (next >= 0) append_unpaired_surrogate(out);
        // A failed read_hex4() is carried over as -1 and ends the loop at its top.
        code = next;
    }
}

bool JsonReader::read_short_escape(int c, CappedText* out) {
    switch (c) {
        case '"':
        case '\\':
        case '/':
            append_byte(out, c);
            return true;
        case 'b':
            append_byte(out, '\b');
            return true;
        case 'f':
            append_byte(out, '\f');
            return true;
        case 'n':
            append_byte(out, '\n');
            return true;
        case 'r':
            append_byte(out, '\r');
            return true;
        case 't':
            append_byte(out, '\t');
            return true;
        default:
            return false;
    }
}

// The narrowed ranges do the checking: E0 needs A0 or more and F0 needs 90 or more, else the form
// is overlong; ED stops at 9F, before the surrogates; F4 stops at 8F, at U+10FFFF. Bytes are
// appended as they are checked, so after false `out` holds a partial character.
bool JsonReader::read_multibyte(int lead, CappedText* out) {
    // The well-formed UTF-8 sequences: no overlong forms, no surrogates, nothing past
    // U+10FFFF. The first continuation byte's range depends on the lead byte.
    int continuations = 0;
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead == 0xE0) {
        continuations = 2;
        low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        continuations = 2;
    } else if (lead == 0xED) {
        continuations = 2;
        high = 0x9F;
    } else if (lead == 0xF0) {
        continuations = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        continuations = 3;
    } else if (lead == 0xF4) {
        continuations = 3;
        high = 0x8F;
    } else {
        return false;
    }
    append_byte(out, lead);
    for (int k = 0; k < continuations; ++k) {
        const int c = in_.get();
        // The -1 of an input that ends inside the character is below `low` and fails here too.
        if (c < low || c > high) return false;
        append_byte(out, c);
        // Only the first continuation byte has a special range.
        low = 0x80;
        high = 0xBF;
    }
    return true;
}

template <class Take>
bool JsonReader::read_digits(Take take) {
    bool any = false;
    for (;;) {
        const std::string_view window = in_.window();
        std::size_t n = 0;
        while (n < window.size() && is_digit(static_cast<unsigned char>(window[n]))) ++n;
        if (n > 0) {
            take(window.substr(0, n));
            in_.skip(n);
            any = true;
        }
        // A run may go on in the next buffer.
        if (n == 0 || n < window.size()) return any;
    }
}

// Follows the JSON grammar: a digit is required before the point, after it and after the exponent
// mark, so ".5", "1." and "1e" fail. What comes after the number is left for the caller's next
// accept() to refuse.
bool JsonReader::read_number(JsonNumber* out) {
    const auto taking = [out](void (JsonNumber::*add)(std::string_view)) {
        return [out, add](std::string_view run) {
            if (out != nullptr) (out->*add)(run);
        };
    };
    if (out != nullptr) out->clear();
    if (in_.peek() == '-') {
        in_.skip(1);
        if (out != nullptr) out->negative = true;
    }
    // A leading zero stands alone: "01" reads as 0 and leaves the 1 behind. It adds no digit,
    // which add_fraction_digits() relies on for "0.0012".
    if (in_.peek() == '0') {
        in_.skip(1);
    } else if (!read_digits(taking(&JsonNumber::add_integer_digits))) {
        return false;
    }
    if (in_.peek() == '.') {
        in_.skip(1);
        if (!read_digits(taking(&JsonNumber::add_fraction_digits))) return false;
    }
    bool negative_exponent = false;
    if (in_.peek() == 'e' || in_.peek() == 'E') {
        in_.skip(1);
        if (out != nullptr) out->integral = false;
        if (in_.peek() == '+' || in_.peek() == '-') negative_exponent = in_.get() == '-';
        if (!read_digits(taking(&JsonNumber::add_exponent_digits))) return false;
    }
    if (out != nullptr) out->finish(negative_exponent);
    return true;
}

// next() has seen only the first letter, so the whole word is compared here, from that letter on.
bool JsonReader::read_literal(Token literal) {
    std::string_view word;
    switch (literal) {
        case Token::True:
            word = "true";
            break;
        case Token::False:
            word = "false";
            break;
        case Token::Null:
            word = "null";
            break;
        default:
            return false;
    }
    for (const char c : word) {
        if (in_.get() != static_cast<unsigned char>(c)) return false;
    }
    return true;
}

// Recurses only into arrays and objects, each of which passes enter() first, so `max_depth_` also
// bounds the call stack.
bool JsonReader::skip_value() {
    const Token token = next();
    switch (token) {
        case Token::String:
            return read_string(nullptr);
        case Token::Number:
            return read_number(nullptr);
        case Token::True:
        case Token::False:
        case Token::Null:
            return read_literal(token);
        case Token::ObjectStart: {
            in_.skip(1);
            if (!enter()) return false;
            if (accept('}')) break;
            do {
                // After a comma another key is required, so {"a":1,} fails here; in an array, the
                // closing bracket after a comma makes the nested skip_value() fail.
                if (next() != Token::String || !read_string(nullptr) || !accept(':') ||
                    !skip_value()) {
                    return false;
                }
            } while (accept(','));
            if (!accept('}')) return false;
            break;
        }
        case Token::ArrayStart: {
            in_.skip(1);
            if (!enter()) return false;
            if (accept(']')) break;
            do {
                if (!skip_value()) return false;
            } while (accept(','));
            if (!accept(']')) return false;
            break;
        }
        case Token::End:
        case Token::Invalid:
            return false;
    }
    // Reached only by a closed array or object, matching its enter(); the other values return
    // above.
    leave();
    return true;
}

}  // namespace framework
