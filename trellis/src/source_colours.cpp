/*
 * Looks up a modulation source's colour, and combines the source's polarity with a route's flip.
 */
#include "source_colours.h"

#include <algorithm>
#include <cstddef>

namespace trellis {

Color source_colour(tessel::ModSource source) {
    const auto i = static_cast<std::size_t>(source);
    return i < SOURCE_COLOURS.size() ? SOURCE_COLOURS[i] : SOURCE_COLOURS[0];
}

bool is_bipolar_source(tessel::ModSource source) {
    return std::find(BIPOLAR_SOURCES.begin(), BIPOLAR_SOURCES.end(), source) !=
           BIPOLAR_SOURCES.end();
}

bool swings_both_ways(tessel::ModSource source, bool flip) {
    // Not-equal acts as exclusive or: a flipped Lfo1 gives true != true, so one way.
    return flip != is_bipolar_source(source);
}

}  // namespace trellis
