// The saved plug-in state: one compact JSON record of every parameter value by id, plus the
// persisted fields of the parameter tree. Writing is deterministic (saving twice gives the
// same bytes); reading is total: malformed input changes nothing and reports failure.
//
// {"version":"0.1.0","params":{"gain":{"f32":1},"model":{"string":"continental"},...},"fields":{}}
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"
#include "params/params.h"

namespace framework {

// The largest state text accepted, in bytes.
inline constexpr std::uint64_t MAX_STATE_BYTES = 268'435'456;
// Deeper JSON than this is refused.
inline constexpr int MAX_STATE_DEPTH = 64;

// The JSON record: "version", then "params" sorted by id, each {"f32":x} (null when not
// finite), {"i32":n}, {"bool":b} or {"string":"variant id"}, then "fields".
[[nodiscard]] std::string save_state(params::Params& params, std::string_view version);

// A record read and checked but not yet applied: the parameter values it sets and the
// persisted fields the tree restores. Reading keeps only the members of known parameter ids
// and the fields of names the tree restores, so its size follows the parameter set, not the
// text.
class StateRecord {
  public:
    // Sets the values, then hands the fields to restore_fields. Main thread.
    void apply(params::Params& params) const;

  private:
    friend class StateRecordBuilder;
    struct Assignment {
        params::Param* param;
        params::ParamKind kind;
        float f32 = 0.0f;
        std::int32_t i32 = 0;  // the integer, or the enum index
        bool boolean = false;
    };
    std::vector<Assignment> assignments_;
    std::map<std::string, std::string> fields_;
};

// Reads a JSON record in one pass, without building a tree. The record is refused (nullopt,
// with the reason logged) when it is not JSON, nests deeper than MAX_STATE_DEPTH, exceeds
// MAX_STATE_BYTES, or its top level is not an object with a text "version", an object
// "params" and, when present, an object "fields" of texts. In every object the last member
// of a name counts; a field that is not a text may be replaced by a later text of its name
// only within a small budget of such names, and not when its name has an unpaired surrogate
// escape. Within "params" a member is skipped (logged at debug level) when its id names no
// parameter, whatever its value, or when its value does not fit the parameter: not an
// object of exactly one kind, a kind other than the parameter's, null, a number out of the
// kind's range or an unknown variant id. Numbers of any length are correctly rounded; one
// too small for a float is zero. A string with an unpaired surrogate escape names nothing
// and is no variant id or field text, so only its member is skipped.
[[nodiscard]] std::optional<StateRecord> read_state(params::Params& params, std::string_view json);
// The same from a stream: CLAP framing (an 8-byte little-endian length, then that many bytes
// of JSON, see decode_clap_state for the failures of the framing), or the JSON alone up to the
// end of the stream (VST3). The text is read in chunks and never held whole.
[[nodiscard]] std::optional<StateRecord> read_clap_state(params::Params& params,
                                                         const ByteReader& read);
[[nodiscard]] std::optional<StateRecord> read_state_to_end(params::Params& params,
                                                           const ByteReader& read);

// read_state, then apply: false (nothing changed) when the record is refused. Main thread.
[[nodiscard]] bool load_state(params::Params& params, std::string_view json);

// CLAP framing: an 8-byte little-endian length, then the JSON text.
[[nodiscard]] std::string encode_clap_state(std::string_view json);

// Reads one CLAP-framed state from a reader that may return partial reads. nullopt when the
// stream fails or ends early, or when the length exceeds MAX_STATE_BYTES (logged as
// "Failed to load state: Malformed length").
[[nodiscard]] std::optional<std::string> decode_clap_state(const ByteReader& read);

// Reads a whole stream (VST3 carries the JSON alone, to the stream's end); nullopt on a read
// error or when it grows past MAX_STATE_BYTES.
[[nodiscard]] std::optional<std::string> read_to_end(const ByteReader& read);

}  // namespace framework
