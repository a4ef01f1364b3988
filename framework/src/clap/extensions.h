// The extension records an instance offers, looked up by id. Each record's functions find
// their Instance through the clap_plugin they are given, and catch everything.
#pragma once

namespace framework::clap {

// The record for an extension id, or nullptr for one we do not offer ("clap.voice-info"
// is declined on purpose).
[[nodiscard]] const void* find_extension(const char* id);

// Names of the port and configuration the instance reports.
inline constexpr const char* OUTPUT_PORT_NAME = "Output";
inline constexpr const char* NOTE_PORT_NAME = "Note Input";
inline constexpr const char* STEREO_CONFIG_NAME = "Stereo";

}  // namespace framework::clap
