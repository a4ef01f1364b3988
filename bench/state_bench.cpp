// Saving and restoring the plug-in state for a tree of 150 parameters (the organ's size):
// the JSON writer, the validating reader and the CLAP framing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "params/params.h"
#include "state.h"

namespace {

using namespace framework::params;

// Parameters in a repeating pattern of five: two floats, an int, a bool and an enum, which makes
// 60, 30, 30 and 30 of them. params_ owns them, and ids_ holds the id of each at the same index.
class BenchParams : public Params {
  public:
    BenchParams() {
        // Static storage keeps these views valid for the whole run, whatever the enum parameters
        // keep of them.
        static constexpr std::array<std::string_view, 4> ids{"lp", "hp", "bp", "notch"};
        static constexpr std::array<std::string_view, 4> names{"Lowpass", "Highpass", "Bandpass",
                                                               "Notch"};
        for (int i = 0; i < 150; ++i) {
            const std::string id = "param_" + std::to_string(i);
            switch (i % 5) {
                case 0:
                case 1:
                    // The defaults stay inside their ranges: the largest float is 0.37 * 6 = 2.22
                    // of 8, the ints use i % 16 for 0 to 15, and the enums use i % 4 for four
                    // choices.
                    params_.push_back(std::make_unique<FloatParam>(
                        FloatParam(id, 0.37f * static_cast<float>(i % 7),
                                   FloatRange::skewed(0.0f, 8.0f, 0.5f))
                            .with_smoother(Smoothing::linear(20.0f))));
                    break;
                case 2:
                    params_.push_back(
                        std::make_unique<IntParam>(id, i % 16, IntRange::linear(0, 15)));
                    break;
                case 3:
                    params_.push_back(std::make_unique<BoolParam>(id, i % 2 == 0));
                    break;
                default:
                    params_.push_back(std::make_unique<EnumParam>(id, i % 4, ids, names));
                    break;
            }
            // Added in the same pass as the parameter, because param_map pairs the two vectors by
            // index.
            ids_.push_back(id);
        }
    }

    // The map holds plain pointers to parameters that this object still owns, so it must not be
    // used after the object is gone.
    ParamMap param_map() override {
        ParamMap map;
        map.reserve(params_.size());
        for (std::size_t i = 0; i < params_.size(); ++i)
            map.push_back({ids_[i], params_[i].get(), "Bench"});
        return map;
    }

  private:
    std::vector<std::unique_ptr<Param>> params_;
    std::vector<std::string> ids_;
};

void BM_SaveState(benchmark::State& state) {
    BenchParams params;
    for (auto _ : state) {
        std::string json = framework::save_state(params, "0.1.0");
        benchmark::DoNotOptimize(json.data());
    }
}
BENCHMARK(BM_SaveState);

void BM_LoadState(benchmark::State& state) {
    BenchParams params;
    // Saved once, outside the timing, from the same tree, so the ids in the text match those being
    // loaded.
    const std::string json = framework::save_state(params, "0.1.0");
    state.SetBytesProcessed(0);
    for (auto _ : state) {
        const bool ok = framework::load_state(params, json);
        benchmark::DoNotOptimize(ok);
    }
    // The iteration count is final only after the loop; times the text's length it gives the
    // throughput in bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_LoadState);

void BM_ClapStateRoundTrip(benchmark::State& state) {
    BenchParams params;
    for (auto _ : state) {
        const std::string framed =
            framework::encode_clap_state(framework::save_state(params, "0.1.0"));
        // Restarts with each framed string. The reader below copies at most what is left and
        // returns 0 once everything has been read.
        std::size_t position = 0;
        const auto json =
            framework::decode_clap_state([&](void* buffer, std::uint64_t size) -> std::int64_t {
                const std::size_t n =
                    std::min<std::size_t>(static_cast<std::size_t>(size), framed.size() - position);
                std::memcpy(buffer, framed.data() + position, n);
                position += n;
                return static_cast<std::int64_t>(n);
            });
        // An empty result from decoding stops here, before it is dereferenced.
        const bool ok = json && framework::load_state(params, *json);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_ClapStateRoundTrip);

}  // namespace
