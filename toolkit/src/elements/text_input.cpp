/*
 * Turns byte offsets into pixel widths and back by measuring prefixes of the value, so drawing and
 * hit-testing agree on where each character boundary lies.
 */
#include "elements/text_input.h"

#include <cmath>

namespace toolkit::text_input {

float prefix_width(const Renderer& r, const TextSpec& text_spec, std::string_view value,
                   std::size_t bytes) {
    TextSpec prefix = text_spec;
    prefix.content = value.substr(0, std::min(bytes, value.size()));
    return r.measure_text(prefix).width;
}

std::size_t index_at(const Renderer& r, const TextSpec& text_spec, std::string_view value, float x) {
    std::size_t best = 0;
    float best_distance = std::fabs(x);
    for (std::size_t i = text_editing::next_boundary(value, 0); i <= value.size();
         i = text_editing::next_boundary(value, i)) {
        const float d = std::fabs(prefix_width(r, text_spec, value, i) - x);
        // Strict comparison, so an x exactly midway between two boundaries keeps the earlier one.
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
        // The loop condition still holds at the end.
        if (i == value.size()) break;
    }
    return best;
}

}  // namespace toolkit::text_input
