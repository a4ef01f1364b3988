// The saved plug-in state: one compact JSON record of every parameter value by id, plus the
// persisted fields of the parameter tree. Writing is deterministic (saving twice gives the
// same bytes); reading is total: malformed input changes nothing and reports failure.
//
// {"version":"0.1.0","params":{"gain":{"f32":1},"model":{"string":"continental"},...},"fields":{}}
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "params/params.h"

namespace framework {

// The largest state text accepted, in bytes.
inline constexpr std::uint64_t MAX_STATE_BYTES = 268'435'456;
// Deeper JSON than this is refused before parsing.
inline constexpr int MAX_STATE_DEPTH = 64;

// The JSON record: "version", then "params" sorted by id, each {"f32":x} (null when not
// finite), {"i32":n}, {"bool":b} or {"string":"variant id"}, then "fields".
[[nodiscard]] std::string save_state(params::Params& params, std::string_view version);

// Applies a JSON record. The whole text is validated first; when it is not a record of that
// shape (or exceeds the size or depth limits) nothing changes and the result is false.
// Within a valid record a member whose id matches no parameter, whose kind does not match
// the parameter, whose enum id is unknown or whose value is null is skipped. The fields go
// to restore_fields. Main thread.
[[nodiscard]] bool load_state(params::Params& params, std::string_view json);

// CLAP framing: an 8-byte little-endian length, then the JSON text.
[[nodiscard]] std::string encode_clap_state(std::string_view json);

// Reads up to `size` bytes into `buffer`; returns how many were read (possibly fewer, 0 at
// the end of the stream) or a negative number on error.
using ByteReader = std::function<std::int64_t(void* buffer, std::uint64_t size)>;

// Reads one CLAP-framed state from a reader that may return partial reads. nullopt when the
// stream fails or ends early, or when the length exceeds MAX_STATE_BYTES (logged as
// "Failed to load state: Malformed length").
[[nodiscard]] std::optional<std::string> decode_clap_state(const ByteReader& read);

// Reads a whole stream (VST3 carries the JSON alone, to the stream's end); nullopt on a read
// error or when it grows past MAX_STATE_BYTES.
[[nodiscard]] std::optional<std::string> read_to_end(const ByteReader& read);

}  // namespace framework
