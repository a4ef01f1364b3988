// Whole-buffer transfers over the host's IBStream, which may move fewer bytes per call than
// asked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vst3/sdk.h"

namespace framework::vst3 {

// Writes every byte, looping over partial writes. False on an error or when the stream stops
// taking bytes.
[[nodiscard]] bool write_all(Steinberg::IBStream* stream, std::span<const std::uint8_t> bytes);

// Reads up to `size` bytes: the count, 0 at the end of the stream. A failing read counts as
// the end, so what was read before it is judged as it stands.
[[nodiscard]] std::int64_t read_some(Steinberg::IBStream* stream, void* buffer, std::uint64_t size);

}  // namespace framework::vst3
