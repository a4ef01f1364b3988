// A global operator new/delete for the integration tests that counts the allocations made
// on a thread while it is marked as inside process. The plug-in library is dlopened into
// this program, so its allocations come through here as well.
#pragma once

#include <cstdint>

namespace host_tests {

void enter_process();
void leave_process();
// Allocations counted so far, on any thread, while inside process.
[[nodiscard]] std::uint64_t allocations_in_process();

}  // namespace host_tests
