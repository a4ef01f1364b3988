// The editor window's frame as built today: a header row with the product
// name at the left and the scope at the right, on the shell background. The
// background is the colour the window clears each frame to (the runtime's
// background), not a quad over the whole window, so a frame pays for one
// fill of its pixels, not two. The name sits in a cached layer, so a frame
// that only moves the scope blits it instead of shaping the text again. The
// view is built with the window's UI scale in effect (scaled_root_view).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "elements/elements.h"
#include "osc_buffer.h"
#include "shell/scope_view.h"
#include "theme.h"

namespace trellis {

inline constexpr Color SHELL_BACKGROUND = Color::rgb8(8, 9, 10);
inline constexpr const char* PRODUCT_NAME = "Ravelino";
inline constexpr float HEADER_HEIGHT = 44.0f;
inline constexpr float SCOPE_WIDTH = 112.0f;
inline constexpr float SCOPE_HEIGHT = 32.0f;
inline constexpr toolkit::Font GEIST_SEMIBOLD{"Geist", toolkit::Weight::Semibold};

// A filling element whose content is built for the size it is given, with
// UiScale set to fit_ui_scale of that size against the design size.
template <typename Message>
toolkit::Element<Message> scaled_root_view(std::function<toolkit::Element<Message>()> build,
                                           toolkit::Size design = {DESIGN_WIDTH, DESIGN_HEIGHT}) {
    return toolkit::Responsive<Message>([build = std::move(build), design](toolkit::Size size) {
        const UiScale::Scope scale(
            fit_ui_scale(size.width, size.height, design.width, design.height));
        return build();
    });
}

template <typename Message>
toolkit::Element<Message> product_name() {
    return toolkit::Cached<Message>(0, toolkit::Text<Message>(PRODUCT_NAME)
                                           .font(GEIST_SEMIBOLD)
                                           .size(16.0f)
                                           .line_height(1.3f)
                                           .color(TEXT)
                                           .wrapping(false));
}

template <typename Message>
toolkit::Element<Message> header_scope(std::shared_ptr<const tessel::OscBuffer> buffer) {
    return ScopeView<Message>(toolkit::Length::fixed(SCOPE_WIDTH),
                              toolkit::Length::fixed(SCOPE_HEIGHT), std::move(buffer), ACCENT);
}

// The header row: 44 high, ui_px - 3 at the sides, ui_px between children.
template <typename Message>
toolkit::Element<Message> header_row(std::vector<toolkit::Element<Message>> children) {
    const float side = ui_px() - 3.0f;
    return toolkit::Row<Message>(std::move(children))
        .height(toolkit::Length::fixed(HEADER_HEIGHT))
        .padding(toolkit::Padding{0.0f, side, 0.0f, side})
        .spacing(ui_px())
        .align_items(toolkit::Alignment::Center);
}

// The window column (header first); the runtime clears to SHELL_BACKGROUND.
template <typename Message>
toolkit::Element<Message> shell_frame(std::vector<toolkit::Element<Message>> rows) {
    toolkit::container::Style background;
    background.text_color = TEXT;
    return toolkit::Container<Message>(toolkit::Column<Message>(std::move(rows))
                                           .padding(toolkit::Padding{0.0f, 3.0f, 3.0f, 3.0f})
                                           .spacing(3.0f)
                                           .width(toolkit::Length::fill())
                                           .height(toolkit::Length::fill()))
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fill())
        .style(background);
}

// Until the pages arrive: the product name and the scope on the background.
template <typename Message>
toolkit::Element<Message> skeleton_view(std::shared_ptr<const tessel::OscBuffer> buffer) {
    std::vector<toolkit::Element<Message>> header;
    header.push_back(product_name<Message>());
    header.push_back(toolkit::horizontal_space<Message>());
    header.push_back(header_scope<Message>(std::move(buffer)));
    std::vector<toolkit::Element<Message>> rows;
    rows.push_back(header_row<Message>(std::move(header)));
    return shell_frame<Message>(std::move(rows));
}

}  // namespace trellis
