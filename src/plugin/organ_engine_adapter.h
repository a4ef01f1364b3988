// The sound-making side of the plug-in as OrganPlugin drives it: key presses and
// releases, reset, and one stereo sample before the output stage. Until the organ
// engine and the effect chain are wired in, it holds no keys and renders silence.
#pragma once

#include <utility>

#include "params/organ_params.h"
#include "plugin/key_slots.h"
#include "plugin/performance_state.h"
#include "synthesis/busbar.h"

namespace ravelino {

class OrganEngineAdapter {
public:
    explicit OrganEngineAdapter(float sample_rate);

    void press_key(const KeySlot& key, const tessel::ContactTiming& timing, float velocity);
    void release_key(const KeySlot& key, const tessel::ContactTiming& timing);
    void release_all_continental(const tessel::ContactTiming& timing);
    void release_all_compact(const tessel::ContactTiming& timing);
    void reset();

    // The organ through the effect slots, before the output gain.
    std::pair<float, float> render(const OrganParams& params, const PerformanceState& performance,
                                   float tempo);

private:
    float sample_rate_;
};

}  // namespace ravelino
