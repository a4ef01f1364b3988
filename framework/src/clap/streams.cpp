#include "clap/streams.h"

namespace framework::clap {

namespace {
// A stream that accepts nothing again and again is broken; give up instead of spinning.
constexpr int MAX_EMPTY_WRITES = 64;
}  // namespace

bool write_all(const clap_ostream_t* stream, std::span<const std::uint8_t> bytes) {
    if (stream == nullptr || stream->write == nullptr) return false;
    std::size_t done = 0;
    int empty_writes = 0;
    while (done < bytes.size()) {
        const std::int64_t written =
            stream->write(stream, bytes.data() + done, bytes.size() - done);
        if (written < 0) return false;
        if (written == 0) {
            if (++empty_writes > MAX_EMPTY_WRITES) return false;
            continue;
        }
        if (static_cast<std::uint64_t>(written) > bytes.size() - done) return false;
        done += static_cast<std::size_t>(written);
        empty_writes = 0;
    }
    return true;
}

std::int64_t read_some(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
    if (stream == nullptr || stream->read == nullptr) return -1;
    const std::int64_t got = stream->read(stream, buffer, size);
    // A stream claiming more bytes than asked for is broken.
    if (got > 0 && static_cast<std::uint64_t>(got) > size) return -1;
    return got;
}

}  // namespace framework::clap
