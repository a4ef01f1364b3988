// Rendering a note list through a hosted plug-in, and 32-bit float WAV files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin_host.h"

namespace ravelino::host {

struct PlayedNote {
    double start_seconds = 0.0;
    int note = 60;
    double duration_seconds = 1.0;
};

// "start_s:note:dur_s,..." (spaces allowed around items); nullopt with `error` on bad text.
[[nodiscard]] std::optional<std::vector<PlayedNote>> parse_note_list(std::string_view text,
                                                                   std::string& error);

struct RenderSettings {
    double sample_rate = 48000.0;
    std::uint32_t block = 256;
    double seconds = 3.0;
    double velocity = 0.8;
    std::uint32_t channels = 2;
};

// Activates the plug-in, plays the notes at their sample offsets block by block and
// returns the channels. nullopt with `error` when activation or a block fails.
[[nodiscard]] std::optional<std::vector<std::vector<float>>> render_notes(
    HostedPlugin& plugin, const std::vector<PlayedNote>& notes, const RenderSettings& settings,
    std::string& error);

// Writes a 32-bit IEEE float WAV with the channels interleaved.
bool write_wav_f32(const std::string& path, const std::vector<std::vector<float>>& channels,
                   std::uint32_t sample_rate, std::string& error);

struct WavData {
    std::uint32_t sample_rate = 0;
    std::vector<std::vector<float>> channels;
};
// Reads back what write_wav_f32 writes (32-bit float PCM only).
[[nodiscard]] std::optional<WavData> read_wav_f32(const std::string& path, std::string& error);

}  // namespace ravelino::host
