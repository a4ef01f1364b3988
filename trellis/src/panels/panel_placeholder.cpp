/*
 * A leaf widget that paints a plot background with one centred caption, and the factory that wraps
 * it as an element; it publishes no edits and keeps only its caption and two lengths.
 */
#include "panels/panel_placeholder.h"

#include "draw_helpers.h"
#include "shell/view_helpers.h"
#include "theme.h"

namespace trellis {
namespace {

using toolkit::Length;

class PlotStandIn final : public toolkit::Widget<ParamEdit> {
  public:
    PlotStandIn(std::string caption, Length width, Length height)
        : caption_(std::move(caption)), width_(width), height_(height) {}
    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        // The content size handed over is zero, so the caption is never measured: the box follows
        // from the two lengths and the limits alone, however long the text is.
        return toolkit::Node(limits.width(width_).height(height_).resolve(width_, height_, {0, 0}));
    }
    void draw(toolkit::Tree&, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor, const toolkit::Rectangle&) override {
        const toolkit::Rectangle b = layout.bounds();
        plot_background(r.painter(), b);
        // The anchor is the middle of the box: with x 10 and width 200 the caption centres on 110.
        draw_text(r.painter(), caption_, GEIST_MONO, TextAlign::Centre, TEXT_DIM, 9.0f,
                  b.x + b.width / 2.0f, b.y + b.height / 2.0f, b);
    }

  private:
    std::string caption_;
    Length width_;
    Length height_;
};

}  // namespace

toolkit::Element<ParamEdit> plot_stand_in(std::string caption) {
    return PlotStandIn(std::move(caption), Length::fill(), Length::fill());
}

}  // namespace trellis
