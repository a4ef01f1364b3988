// The resting test that lets a block reuse one settings snapshot: it must see
// a change of any smoothed effect control, and clear again once the glide lands.
#include <gtest/gtest.h>

#include <memory>

#include "effects/chain.h"
#include "params/float_param.h"

namespace tessel {
namespace {

namespace fp = framework::params;

TEST(FxSmoothersResting, EverySmoothedControlCountsUntilItsGlideLands) {
    auto params = std::make_unique<FxParams>(FxSettings{}, default_fx_order_word);
    const fp::ParamMap map = fx_chain_param_map(*params);
    fp::set_sample_rate(map, 48000.0f);
    ASSERT_TRUE(fx_smoothers_resting(*params));

    int smoothed = 0;
    for (const fp::ParamMapEntry& entry : map) {
        if (entry.param->kind() != fp::ParamKind::Float) continue;
        auto& param = static_cast<fp::FloatParam&>(*entry.param);
        if (param.smoothed.glide_steps() == 0) continue;
        ++smoothed;
        const float before = param.value();
        param.set_value(param.unnormalize(param.normalize(before) < 0.5f ? 0.9f : 0.1f));
        ASSERT_NE(param.value(), before) << entry.id;
        EXPECT_FALSE(fx_smoothers_resting(*params)) << entry.id;

        FxSettings last = fx_settings_snapshot(*params, 120.0f);
        for (int n = 0; n < param.smoothed.glide_steps() && !fx_smoothers_resting(*params); ++n) {
            last = fx_settings_snapshot(*params, 120.0f);
        }
        EXPECT_TRUE(fx_smoothers_resting(*params)) << entry.id;
        EXPECT_EQ(fx_settings_snapshot(*params, 120.0f), last) << entry.id;
    }
    EXPECT_GE(smoothed, 40);  // the map did hand out the smoothed controls
}

}  // namespace
}  // namespace tessel
