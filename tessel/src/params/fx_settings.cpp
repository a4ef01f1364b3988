#include "params/fx_settings.h"

namespace tessel {

float fx_mix(const FxSettings& settings, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            return settings.fxfilter_mix;
        case FxKind::Distortion:
            return settings.dist_mix;
        case FxKind::Chorus:
            return settings.chorus_mix;
        case FxKind::Flanger:
            return settings.flanger_mix;
        case FxKind::Delay:
            return settings.delay_mix;
        case FxKind::Reverb:
            return settings.reverb_mix;
        case FxKind::EQ:
            return settings.eq_mix;
        case FxKind::Rotary:
            return settings.rotary_mix;
    }
    return 0.0f;
}

bool fx_on_from_settings(const FxSettings& settings, FxKind kind) {
    return fx_mix(settings, kind) > 0.0f;
}

FxOrderWord fx_order_word(std::span<const FxKind, fx_kind_count> order) {
    FxOrderWord word = 0;
    for (std::size_t i = 0; i < fx_kind_count; ++i) {
        word |= static_cast<FxOrderWord>(static_cast<std::uint8_t>(order[i])) << (8 * i);
    }
    return word;
}

}  // namespace tessel
