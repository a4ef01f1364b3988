// Restoring hostile states: well-formed records of about 255 MB (the limit is 268,435,456
// bytes) built to be costly in one way each, then the instrument's own values. Each is read
// from a stream the way a host hands it over, into the real parameter tree. Reported: the time
// of one load and the peak memory it allocates ("peak_extra_MiB"). Target for every shape: at
// most 2 s and 64 MiB.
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

constexpr std::size_t HOSTILE_BYTES = 255'000'000;

// A record of the tree's own values with `members` put in front of them inside "params" and
// `top` as the last top-level member, CLAP-framed.
std::string framed(ravelino::OrganParams& params, const std::string& members,
                   const std::string& top) {
    const std::string own = framework::save_state(params, "0.1.0");
    const std::size_t own_params = own.find("\"params\":{") + 10;
    std::string json;
    json.reserve(own.size() + members.size() + top.size() + 2);
    json += own.substr(0, own_params);
    json += members;
    json += own.substr(own_params, own.size() - own_params - 1);
    if (!top.empty()) json += "," + top;
    json += '}';
    return framework::encode_clap_state(json);
}

// Members no parameter has, with long ids and text values.
std::string unknown_members(ravelino::OrganParams& params) {
    constexpr std::size_t ID_LENGTH = 500;
    const std::string text(500, 'q');
    std::string members;
    members.reserve(HOSTILE_BYTES + 1024);
    for (std::size_t i = 0; members.size() < HOSTILE_BYTES; ++i) {
        std::string id = "future_" + std::to_string(i) + "_";
        id.resize(ID_LENGTH, 'z');
        members += '"' + id + "\":{\"string\":\"" + text + "\"},";
    }
    return framed(params, members, "");
}

// One field whose text fills the record.
std::string one_long_field(ravelino::OrganParams& params) {
    return framed(params, "", "\"fields\":{\"notes\":\"" + std::string(HOSTILE_BYTES, 'f') + "\"}");
}

// Small fields filling the record: some sixteen million names of a few bytes, one-byte texts.
std::string many_fields(ravelino::OrganParams& params) {
    std::string top = "\"fields\":{";
    top.reserve(HOSTILE_BYTES + 1024);
    for (std::size_t i = 0; top.size() < HOSTILE_BYTES; ++i) {
        if (i != 0) top += ',';
        top += "\"f" + std::to_string(i) + "\":\"x\"";
    }
    top += '}';
    return framed(params, "", top);
}

// One field's name over and over, each time first not a text, then a text that replaces it.
std::string replaced_fields(ravelino::OrganParams& params) {
    std::string top = "\"fields\":{";
    top.reserve(HOSTILE_BYTES + 1024);
    while (top.size() < HOSTILE_BYTES) top += "\"f\":0,\"f\":\"x\",";
    top.back() = '}';
    return framed(params, "", top);
}

// The value of a parameter the tree has, written with a quarter of a billion digits.
std::string long_number(ravelino::OrganParams& params) {
    std::string members = "\"click\":{\"f32\":0.";
    members.append(HOSTILE_BYTES, '3');
    members += "},";
    return framed(params, members, "");
}

// A text of escapes, each a character of two UTF-8 bytes, in a member no parameter has.
std::string escaped_text(ravelino::OrganParams& params) {
    std::string members = "\"nope\":\"";
    members.reserve(HOSTILE_BYTES + 16);
    while (members.size() < HOSTILE_BYTES) members += "\\u00e9";
    members += "\",";
    return framed(params, members, "");
}

// An array of the smallest values, one value per two bytes.
std::string small_values(ravelino::OrganParams& params) {
    std::string members = "\"nope\":[0";
    members.reserve(HOSTILE_BYTES + 16);
    while (members.size() < HOSTILE_BYTES) members += ",0";
    members += "],";
    return framed(params, members, "");
}

void BM_HostileStateLoad(benchmark::State& state,
                         std::string (*hostile_state)(ravelino::OrganParams&)) {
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
BENCHMARK_CAPTURE(BM_HostileStateLoad, unknown_members, unknown_members)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileStateLoad, one_long_field, one_long_field)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileStateLoad, many_fields, many_fields)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileStateLoad, replaced_fields, replaced_fields)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileStateLoad, long_number, long_number)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileStateLoad, escaped_text, escaped_text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HostileStateLoad, small_values, small_values)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
