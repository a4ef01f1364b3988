// The rocker tab of a combo organ: an indicator dot, a coloured tab whose
// upper and lower halves swap shades when it is down, and a caption of one or
// more lines under it. A press switches its boolean parameter at once (a
// whole gesture); an inactive tab is drawn faded and ignores input.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "param_edit.h"
#include "params/bool_param.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/param_binding.h"
#include "widgets/widget_reaction.h"

namespace trellis {

using framework::params::BoolParam;

inline constexpr float VOICE_TAB_WIDTH = 52.0f;

// Lines of a caption: the line breaks plus one (an empty caption is one line).
[[nodiscard]] std::size_t caption_lines(std::string_view caption);
[[nodiscard]] toolkit::Size voice_tab_size(std::string_view caption);

struct VoiceTabState {
    bool hovered = false;
    std::optional<bool> drawn_on;  // the parameter's state at the last draw
};

class VoiceTab final : public toolkit::Widget<ParamEdit> {
  public:
    VoiceTab(BoolParam& param, std::string caption, Color face)
        : param_(&param), caption_(std::move(caption)), face_(face) {}

    VoiceTab& inactive(bool i) {
        inactive_ = i;
        return *this;
    }

    [[nodiscard]] BoolParam& param() const { return *param_; }
    [[nodiscard]] const std::string& caption() const { return caption_; }
    [[nodiscard]] Color face() const { return face_; }
    [[nodiscard]] bool is_inactive() const { return inactive_; }
    [[nodiscard]] bool is_on() const { return param_->normalized() > 0.5f; }

    toolkit::LengthSize size() const override;
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&, const toolkit::Limits&) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor, const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<VoiceTabState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<VoiceTabState>();
    }
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& e, toolkit::Layout layout,
                             toolkit::Cursor cursor, toolkit::Renderer&, toolkit::Clipboard&,
                             toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) override;
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree&, toolkit::Layout layout,
                                                  toolkit::Cursor cursor, const toolkit::Rectangle&,
                                                  const toolkit::Renderer&) const override;

  private:
    BoolParam* param_;
    std::string caption_;
    Color face_;
    bool inactive_ = false;
};

WidgetReaction voice_tab_update(VoiceTabState& state, const VoiceTab& tab,
                                const toolkit::Rectangle& bounds, toolkit::mouse::Cursor cursor,
                                const toolkit::Event& e, EditList& out);

void draw_voice_tab(toolkit::Painter& p, const VoiceTab& tab, const VoiceTabState& state,
                    const toolkit::Rectangle& bounds);

}  // namespace trellis
