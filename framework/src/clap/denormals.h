// Flush-to-zero and denormals-are-zero for the span of one process call: set on entry,
// the caller's mode restored on exit. A register write, no syscall.
#pragma once

#include <cstdint>

namespace framework::clap {

class ScopedFlushDenormals {
  public:
    ScopedFlushDenormals();
    ~ScopedFlushDenormals();
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

  private:
    std::uint32_t saved_ = 0;
};

// The current FTZ and DAZ bits, for tests (false where the platform has none).
[[nodiscard]] bool flush_denormals_active();

}  // namespace framework::clap
