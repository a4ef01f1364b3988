// Restoring a hostile state: a well-formed record just under the 268,435,456-byte limit whose
// params hold a quarter of a million members no parameter has (long ids, text values), then
// the instrument's own values. It is read from a stream the way a host hands it over, into
// the real parameter tree. Reported: the time of one load and the peak memory it allocates
// ("peak_extra_MiB"). Targets: at most 2 s and 64 MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "params/organ_params.h"
#include "state.h"

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void* counted_alloc(std::size_t size) {
    // The size sits in front of the block so that delete can count it back.
    auto* block = static_cast<std::max_align_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::int64_t now = live_bytes += static_cast<std::int64_t>(size);
    std::int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block + 1;
}

void counted_free(void* p) {
    if (p == nullptr) return;
    auto* block = static_cast<std::max_align_t*>(p) - 1;
    live_bytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

constexpr std::size_t MEMBERS = 250'000;
constexpr std::size_t ID_LENGTH = 500;
constexpr std::size_t TEXT_LENGTH = 500;

// The hostile record, CLAP-framed.
std::string hostile_state(ravelino::OrganParams& params) {
    const std::string own = framework::save_state(params, "0.1.0");
    const std::size_t own_params = own.find("\"params\":{") + 10;
    std::string json = own.substr(0, own_params);
    json.reserve(MEMBERS * (ID_LENGTH + TEXT_LENGTH + 24) + own.size());
    const std::string text(TEXT_LENGTH, 'q');
    for (std::size_t i = 0; i < MEMBERS; ++i) {
        std::string id = "future_" + std::to_string(i) + "_";
        id.resize(ID_LENGTH, 'z');
        json += '"' + id + "\":{\"string\":\"" + text + "\"},";
    }
    json += own.substr(own_params);
    return framework::encode_clap_state(json);
}

void BM_HostileStateLoad(benchmark::State& state) {
    ravelino::OrganParams params;
    const std::string bytes = hostile_state(params);
    std::int64_t worst = 0;
    for (auto _ : state) {
        std::size_t position = 0;
        const framework::ByteReader read = [&](void* buffer, std::uint64_t size) {
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - position);
            std::memcpy(buffer, bytes.data() + position, n);
            position += n;
            return static_cast<std::int64_t>(n);
        };
        const std::int64_t before = live_bytes.load();
        peak_bytes = before;
        const auto record = framework::read_clap_state(params, read);
        if (!record) {
            state.SkipWithError("the record was refused");
            break;
        }
        record->apply(params);
        worst = std::max(worst, peak_bytes.load() - before);
    }
    state.counters["input_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peak_extra_MiB"] = static_cast<double>(worst) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_HostileStateLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}
