#include "plugin/organ_engine_adapter.h"

namespace ravelino {

OrganEngineAdapter::OrganEngineAdapter(float sample_rate) : sample_rate_(sample_rate) {}

void OrganEngineAdapter::press_key(const KeySlot&, const tessel::ContactTiming&, float) {}
void OrganEngineAdapter::release_key(const KeySlot&, const tessel::ContactTiming&) {}
void OrganEngineAdapter::release_all_continental(const tessel::ContactTiming&) {}
void OrganEngineAdapter::release_all_compact(const tessel::ContactTiming&) {}
void OrganEngineAdapter::reset() {}

std::pair<float, float> OrganEngineAdapter::render(const OrganParams&, const PerformanceState&,
                                                   float) {
    return {0.0f, 0.0f};
}

}  // namespace ravelino
