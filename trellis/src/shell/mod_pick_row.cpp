#include "shell/mod_pick_row.h"

#include <string>

namespace trellis {
namespace {

constexpr toolkit::Padding PICK_PADDING{4.0f, 8.0f, 4.0f, 8.0f};

template <typename T>
toolkit::PickList<ParamEdit, T> panel_pick_list(std::vector<T> options, T selected, Color rgb,
                                                framework::params::Param& param, float width,
                                                float extra_left) {
    toolkit::Padding padding = PICK_PADDING;
    padding.left += extra_left;
    return toolkit::PickList<ParamEdit, T>(
               std::move(options), selected,
               [&param](T picked) {
                   return pick_list_edit(param, static_cast<std::size_t>(picked));
               },
               [](const T& v) { return std::string(tessel::fmt(v)); })
        .width(toolkit::Length::fixed(width))
        .padding(padding)
        .text_size(PICK_TEXT_SIZE)
        .text_line_height(1.3f)
        .handle_size(PICK_HANDLE_SIZE)
        .style([rgb](toolkit::pick_list::Status s) { return panel_pick_list_style(rgb, s); })
        .menu_style(&panel_menu_style);
}

}  // namespace

toolkit::pick_list::Style panel_pick_list_style(Color rgb, toolkit::pick_list::Status status) {
    using S = toolkit::pick_list::Status;
    Color top = PANEL_TOP;
    Color bottom = PANEL_BOTTOM;
    Color edge = rgb.with_alpha(0.6f);
    switch (status) {
        case S::Active:
            edge = Color::BLACK.with_alpha(0.45f);
            break;
        case S::Hovered:
            top = colour_lerp(PANEL_TOP, Color::WHITE, 0.08f);
            bottom = colour_lerp(PANEL_BOTTOM, Color::WHITE, 0.08f);
            break;
        case S::Opened:
            top = PANEL_BOTTOM;
            bottom = PANEL_TOP;
            break;
    }
    toolkit::LinearGradient face(toolkit::PI);
    face.add_stop(0.0f, colour_lerp(top, Color::WHITE, 0.07f))
        .add_stop(0.12f, top)
        .add_stop(1.0f, bottom);
    return {TEXT, TEXT_MUTED, TEXT_MUTED, face,
            toolkit::Border{edge, 1.0f, toolkit::Radius::all(6.0f)}};
}

toolkit::menu::Style panel_menu_style() {
    toolkit::menu::Style s;
    s.background = Color::rgb8(21, 23, 26);
    s.border = toolkit::Border{WELL_RAISED, 1.0f, toolkit::Radius::all(8.0f)};
    s.text_color = TEXT_SECONDARY;
    s.selected_text_color = TEXT;
    s.selected_background = WELL_RAISED;
    return s;
}

ParamEdit pick_list_edit(framework::params::Param& param, std::size_t index) {
    return ParamEdit::set_once(param, param.preview_normalized(static_cast<double>(index)));
}

toolkit::Element<ParamEdit> mod_pick_row(const std::vector<tessel::ModSource>& options,
                                         std::size_t current, Color rgb,
                                         framework::params::EnumParam& source, float width,
                                         float extra_left) {
    const auto selected = current < tessel::MOD_SOURCE_COUNT
                              ? static_cast<tessel::ModSource>(current)
                              : tessel::ModSource::Env1;
    return panel_pick_list(options, selected, rgb, source, width, extra_left);
}

toolkit::Element<ParamEdit> mod_pick_row(const std::vector<tessel::ModDestination>& options,
                                         std::size_t current, Color rgb, tessel::ModSlot& slot,
                                         float width) {
    const auto selected = current < tessel::MOD_DESTINATION_COUNT
                              ? static_cast<tessel::ModDestination>(current)
                              : tessel::ModDestination::None;
    return panel_pick_list(options, selected, rgb, slot.dst, width, 0.0f);
}

}  // namespace trellis
