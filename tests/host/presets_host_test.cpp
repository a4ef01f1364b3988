// Factory sounds loaded the way the editor loads them — each entry of a preset's
// parameter-write list sent to the host parameter interface of the real library — and
// rendered: every sound must play, and none may sound like Init.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/host_fixture.h"
#include "params/organ_params.h"
#include "presets/preset_params.h"

namespace host_tests {
namespace {

namespace fp = framework::params;

class PresetsThroughClap : public RavelinoClap {
protected:
    // The write list of a factory sound as host parameter events: floats travel
    // normalized, the stepped kinds as plain values.
    std::vector<HostEvent> preset_events(std::size_t index) {
        ravelino::OrganParams reference;
        std::map<const fp::Param*, std::string> ids;
        for (const auto& e : reference.param_map()) ids[e.param] = e.id;
        const auto sound = tessel::preset_data(tessel::factory_preset(index));
        std::vector<HostEvent> events;
        for (const auto& w : tessel::preset_param_writes(sound, reference.preset_targets(),
                                                         static_cast<std::uint8_t>(index))) {
            const auto it = ids.find(w.param);
            EXPECT_NE(it, ids.end());
            if (it == ids.end()) continue;
            const double value = w.param->kind() == fp::ParamKind::Float
                                     ? static_cast<double>(w.normalized)
                                     : w.param->preview_plain(w.normalized);
            events.push_back(HostEvent::param(0, fnv1a(it->second), value));
        }
        return events;
    }

    // A chord held for a while, after the sound was loaded.
    Channels play(std::size_t index) {
        plugin->flush(preset_events(index));
        std::vector<std::vector<HostEvent>> blocks(120);
        blocks[0] = {HostEvent::note_on(0, 48), HostEvent::note_on(0, 60), HostEvent::note_on(0, 67)};
        return render_blocks(256, blocks);
    }
};

double distance(const Channels& a, const Channels& b) {
    double sum = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < a[c].size(); ++i) sum += std::fabs(a[c][i] - b[c][i]);
    }
    return sum;
}

TEST_F(PresetsThroughClap, EveryFactorySoundPlaysAndDiffersFromInit) {
    const Channels init = play(0);
    ASSERT_TRUE(all_finite(init));
    ASSERT_GT(peak(init), 1e-3f);
    for (std::size_t i = 1; i < tessel::factory_preset_count; ++i) {
        plugin.reset();
        std::string error;
        plugin = ravelino::host::HostedPlugin::create(*library, "", error);
        ASSERT_NE(plugin, nullptr) << error;
        const Channels sound = play(i);
        EXPECT_TRUE(all_finite(sound)) << i;
        EXPECT_GT(peak(sound), 1e-3f) << i;
        EXPECT_GT(distance(sound, init), 1e-3) << tessel::preset_display_name(tessel::factory_preset(i));
    }
}

}  // namespace
}  // namespace host_tests
