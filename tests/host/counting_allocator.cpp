/*
 * Backs the global operators new and delete with the C allocator and counts requests made by a
 * thread between enter_process and leave_process. The forms of new defined here share allocate,
 * which reads a per-thread flag and adds to one counter for all threads. That total is never
 * reset, so compare readings taken before and after the work of interest.
 */
#include "host/counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace host_tests {

namespace {
// A flag, not a depth: after nested enters, the first leave ends counting on that thread.
thread_local bool in_process = false;
std::atomic<std::uint64_t> counted{0};

// Returns null on failure and leaves it to the caller to throw or pass it on. The count goes up
// before the attempt, so failed requests are included.
void* allocate(std::size_t size, std::size_t alignment) {
    if (in_process) counted.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the callers would take for exhausted memory.
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
        // 128.
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded);
    } else {
        p = std::malloc(size);
    }
    return p;
}
}  // namespace

void enter_process() {
    in_process = true;
}
void leave_process() {
    in_process = false;
}
std::uint64_t allocations_in_process() {
    return counted.load();
}

}  // namespace host_tests

// Visible by default, so the dlopened plug-in binds its operator new to these.
#define HOST_TESTS_EXPORT __attribute__((visibility("default")))

HOST_TESTS_EXPORT void* operator new(std::size_t size) {
    if (void* p = host_tests::allocate(size, 0)) return p;
    throw std::bad_alloc();
}
HOST_TESTS_EXPORT void* operator new[](std::size_t size) {
    if (void* p = host_tests::allocate(size, 0)) return p;
    throw std::bad_alloc();
}
HOST_TESTS_EXPORT void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = host_tests::allocate(size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
HOST_TESTS_EXPORT void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = host_tests::allocate(size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
HOST_TESTS_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return host_tests::allocate(size, 0);
}
HOST_TESTS_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return host_tests::allocate(size, 0);
}
// Memory from malloc and aligned_alloc both goes back through free, so the deletes below can
// ignore size and alignment.
HOST_TESTS_EXPORT void operator delete(void* p) noexcept {
    std::free(p);
}
HOST_TESTS_EXPORT void operator delete[](void* p) noexcept {
    std::free(p);
}
HOST_TESTS_EXPORT void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
HOST_TESTS_EXPORT void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
HOST_TESTS_EXPORT void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
HOST_TESTS_EXPORT void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
HOST_TESTS_EXPORT void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
HOST_TESTS_EXPORT void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
