/*
 * Builds the two pick lists of a modulation slot, one for its source and one for its destination.
 * Both overloads turn the raw index into an enumerator and pass it, with the parameter to edit,
 * through one shared template to the panel pick list.
 */
#include "shell/mod_pick_row.h"

#include <string>

namespace trellis {
namespace {

template <typename T>
toolkit::Element<ParamEdit> enum_pick_list(std::vector<T> options, T selected, Color rgb,
                                           framework::params::Param& param, float width,
                                           float extra_left) {
    // The first callback gives an entry's enumerator number, not its position in `options`, so the
    // list may be reordered or shortened without changing that number.
    return panel_pick_list<T>(
        std::move(options), selected, rgb, param, width, extra_left,
        [](const T& v) { return static_cast<std::size_t>(v); },
        [](const T& v) { return std::string(tessel::fmt(v)); });
}

}  // namespace

toolkit::Element<ParamEdit> mod_pick_row(const std::vector<tessel::ModSource>& options,
                                         std::size_t current, Color rgb,
                                         framework::params::EnumParam& source, float width,
                                         float extra_left) {
    // The range is checked before the cast, so an index at or past the count selects Env1 instead
    // of an invalid enumerator.
    const auto selected = current < tessel::MOD_SOURCE_COUNT
                              ? static_cast<tessel::ModSource>(current)
                              : tessel::ModSource::Env1;
    return enum_pick_list(options, selected, rgb, source, width, extra_left);
}

toolkit::Element<ParamEdit> mod_pick_row(const std::vector<tessel::ModDestination>& options,
                                         std::size_t current, Color rgb, tessel::ModSlot& slot,
                                         float width) {
    const auto selected = current < tessel::MOD_DESTINATION_COUNT
                              ? static_cast<tessel::ModDestination>(current)
                              : tessel::ModDestination::None;
    return enum_pick_list(options, selected, rgb, slot.dst, width, 0.0f);
}

}  // namespace trellis
