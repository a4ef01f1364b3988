#include "state.h"

namespace framework {

std::string save_state(params::Params&, std::string_view) { return {}; }
bool load_state(params::Params&, std::string_view) { return false; }
std::string encode_clap_state(std::string_view) { return {}; }
std::optional<std::string> decode_clap_state(const ByteReader&) { return std::nullopt; }
std::optional<std::string> read_to_end(const ByteReader&) { return std::nullopt; }

}  // namespace framework
