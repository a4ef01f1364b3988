/*
 * Writes a plug-in's parameters and named texts as one compact JSON record, and moves such records
 * through byte streams. save_state builds the text from the parameter map, then adds the tree's
 * own fields. encode_clap_state puts an eight-byte length in front, which decode_clap_state uses
 * to know where the record ends; read_to_end serves streams without a length and stops at the
 * first empty read. Both readers bound the size by MAX_STATE_BYTES and return nullopt on failure,
 * and neither parses the JSON.
 */
#include "state.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "log.h"
#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"

namespace framework {
namespace {

constexpr std::string_view LOG_TARGET = "framework::state";
// The most one read asks for, and so the most the buffer grows ahead of data that has arrived.
constexpr std::size_t READ_CHUNK = 64 * 1024;

void append_hex4(std::string& out, unsigned value) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u00";
    out += digits[(value >> 4) & 0xf];
    out += digits[value & 0xf];
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Leads 0xc0 and 0xc1 could only start overlong forms, so they are left out here and the final
    // check needs no two-byte case. ASCII also returns 0; the caller handles it first.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Must precede the loop, which reads the continuation bytes without checking bounds.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

// A JSON string; bytes that are not UTF-8 become U+FFFD so the record always parses.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    // JSON forbids raw control characters, so those without a short escape are
                    // written in hex.
                    if (c < 0x20) {
                        append_hex4(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only the bad byte is skipped, so a valid character right after it survives: c3
            // followed by 'A' gives U+FFFD and then 'A'.
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out += '"';
}

void append_float(std::string& out, float value) {
    if (!std::isfinite(value)) {
        // JSON has no NaN or infinity.
        out += "null";
        return;
    }
    // "-0" would read back as the integer 0 and lose its sign.
    if (value == 0.0f && std::signbit(value)) {
        out += "-0.0";
        return;
    }
    std::array<char, 64> buffer{};
    // Without a precision, to_chars writes the shortest text that reads back to the same float,
    // whatever the locale. The buffer is larger than any float needs, so the error code is not
    // checked.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// Wraps the value in an object whose key names its type, such as {"f32":0.5}. The casts rely on
// kind() matching the parameter's real class.
void append_param_value(std::string& out, const params::Param& param) {
    switch (param.kind()) {
        case params::ParamKind::Float:
            out += "{\"f32\":";
            append_float(out, static_cast<const params::FloatParam&>(param).value());
            break;
        case params::ParamKind::Int:
            out += "{\"i32\":";
            out += std::to_string(static_cast<const params::IntParam&>(param).value());
            break;
        case params::ParamKind::Bool:
            out += "{\"bool\":";
            out += static_cast<const params::BoolParam&>(param).value() ? "true" : "false";
            break;
        case params::ParamKind::Enum: {
            const auto& e = static_cast<const params::EnumParam&>(param);
            out += "{\"string\":";
            append_json_string(out, e.variant_id(e.index()));
            // Stored by id rather than index, so the record does not depend on the order of the
            // variants.
            break;
        }
    }
    out += '}';
}

// Only logs and returns false; the readers below ignore the result and return nullopt themselves.
bool fail(std::string_view reason) {
    log::error(LOG_TARGET, std::string("Failed to load state: ") + std::string(reason));
    return false;
}

}  // namespace

std::string save_state(params::Params& params, std::string_view version) {
    // Must outlive the loop below: the sorted list and `previous` point into its entries.
    params::ParamMap map = params.param_map();
    std::vector<const params::ParamMapEntry*> sorted;
    sorted.reserve(map.size());
    for (const auto& entry : map) {
        if (entry.param != nullptr) sorted.push_back(&entry);
    }
    // Sorting makes the output independent of declaration order and puts repeated ids side by
    // side, so comparing with the previous id is enough. It must be stable, or the first
    // declaration would not reliably come first among equals.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->id < b->id; });

    std::string out;
    out.reserve(64 + sorted.size() * 40);
    out += "{\"version\":";
    append_json_string(out, version);
    out += ",\"params\":{";
    const std::string* previous = nullptr;
    bool first = true;
    for (const auto* entry : sorted) {
        // A repeated id would make the record ambiguous; the first declaration wins.
        if (previous != nullptr && *previous == entry->id) continue;
        previous = &entry->id;
        if (!first) out += ',';
        first = false;
        append_json_string(out, entry->id);
        out += ':';
        append_param_value(out, *entry->param);
    }
    out += "},\"fields\":{";
    first = true;
    // The map's keys are unique and ordered, so this loop needs neither sorting nor a duplicate
    // check.
    for (const auto& [name, text] : params.save_fields()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
        append_json_string(out, text);
    }
    out += "}}";
    return out;
}

// The length counts bytes and is stored lowest byte first on any machine: 300 becomes 2c 01 and
// six zeros.
std::string encode_clap_state(std::string_view json) {
    std::string out(8, '\0');
    auto length = static_cast<std::uint64_t>(json.size());
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(length & 0xff);
        length >>= 8;
    }
    out.append(json);
    return out;
}

namespace {

// Fills `size` bytes, following partial reads; false when the stream fails or ends early.
bool read_exact(const ByteReader& read, char* buffer, std::uint64_t size) {
    std::uint64_t done = 0;
    while (done < size) {
        const std::int64_t got = read(buffer + done, size - done);
        // A read of 0 counts as failure, or a stream that has ended would loop forever. A count
        // above the request is refused because it would make size - done wrap around.
        if (got <= 0 || static_cast<std::uint64_t>(got) > size - done) return false;
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

// Reads exactly the header and the announced bytes, leaving anything after them in the stream.
std::optional<std::string> decode_clap_state(const ByteReader& read) {
    if (!read) return std::nullopt;
    std::array<char, 8> header{};
    if (!read_exact(read, header.data(), header.size())) {
        fail("Truncated length");
        return std::nullopt;
    }
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 8; ++i)
        length |= static_cast<std::uint64_t>(static_cast<unsigned char>(header[i])) << (8 * i);
    // Checked before the buffer grows; a length equal to the limit is accepted.
    if (length > MAX_STATE_BYTES) {
        fail("Malformed length");
        return std::nullopt;
    }
    // Grow with what actually arrives, so a large announced length costs nothing up front.
    std::string json;
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. A length of 0 skips the loop and
    // gives an empty string, not nullopt.
    while (json.size() < length) {
        const std::size_t old = json.size();
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, length - old));
        json.resize(old + chunk);
        if (!read_exact(read, json.data() + old, chunk)) {
            fail("Truncated data");
            return std::nullopt;
        }
    }
    return json;
}

std::optional<std::string> read_to_end(const ByteReader& read) {
    if (!read) return std::nullopt;
    std::string text;
    for (;;) {
        const std::size_t old = text.size();
        // Grown by a full chunk for the read, then cut back to what arrived, so a short read
        // leaves no padding in the text.
        text.resize(old + READ_CHUNK);
        const std::int64_t got = read(text.data() + old, READ_CHUNK);
        if (got < 0 || static_cast<std::uint64_t>(got) > READ_CHUNK) {
            fail("stream read error");
            return std::nullopt;
        }
        text.resize(old + static_cast<std::size_t>(got));
        // Tested after the trim so the returned text is exact; an empty stream gives an empty
        // string.
        if (got == 0) return text;
        // Checked after each read, so the buffer can pass the limit by at most one chunk before
        // the stream is refused.
        if (text.size() > MAX_STATE_BYTES) {
            fail("too large");
            return std::nullopt;
        }
    }
}

}  // namespace framework
