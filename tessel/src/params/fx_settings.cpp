/*
 * Derives an effect's default on state from its mix, and packs a chain order into the word that
 * fx_order_slot reads back.
 */
#include "params/fx_settings.h"

namespace tessel {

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
