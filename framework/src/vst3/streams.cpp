#include "vst3/streams.h"

#include <algorithm>
#include <limits>

#include "state.h"

namespace framework::vst3 {

using namespace Steinberg;

bool write_all(IBStream* stream, std::span<const std::uint8_t> bytes) {
    if (stream == nullptr) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto chunk = static_cast<int32>(std::min<std::size_t>(
            bytes.size() - done, static_cast<std::size_t>(std::numeric_limits<int32>::max())));
        int32 written = 0;
        // The interface takes a non-const buffer although it only reads from it.
        const tresult result =
            stream->write(const_cast<std::uint8_t*>(bytes.data() + done), chunk, &written);
        if (result != kResultOk || written <= 0 || written > chunk) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::int64_t read_some(IBStream* stream, void* buffer, std::uint64_t size) {
    if (stream == nullptr) return -1;
    const auto chunk =
        static_cast<int32>(std::min<std::uint64_t>(size, std::numeric_limits<int32>::max()));
    int32 got = 0;
    const tresult result = stream->read(buffer, chunk, &got);
    if (got < 0 || got > chunk) return -1;
    // Streams differ in what they answer at the end; a failure with nothing read ends it.
    static_cast<void>(result);
    return got;
}

}  // namespace framework::vst3
