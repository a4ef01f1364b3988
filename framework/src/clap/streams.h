// Whole-buffer reads and writes over the host's state streams, which may move any number
// of bytes per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "clap/clap_ext_extra.h"

namespace framework::clap {

// Writes every byte, looping over partial writes. False on a write error, or when the
// stream stops accepting bytes.
[[nodiscard]] bool write_all(const clap_ostream_t* stream, std::span<const std::uint8_t> bytes);

// Reads up to `size` bytes, as the stream gives them: the count, 0 at the end, negative on
// an error.
[[nodiscard]] std::int64_t read_some(const clap_istream_t* stream, void* buffer,
                                     std::uint64_t size);

}  // namespace framework::clap
