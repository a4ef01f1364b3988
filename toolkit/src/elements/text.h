/*
 * Provides two leaf widgets, a block of text and an empty spacer. The text block gathers its
 * settings into one TextSpec that serves both for measuring in layout() and for painting in
 * draw(), so the two agree on font, size and wrapping. The spacer resolves its lengths with no
 * content and paints nothing. Neither uses its tree node, which is why those parameters are
 * unnamed.
 */
#pragma once
// A block of text: measured with the shaping engine, wrapped at the width it
// is given, drawn in its own colour or the colour its container hands down.

#include <optional>
#include <string>

#include "render/renderer.h"
#include "widget/widget.h"

namespace toolkit {

template <typename Message>
class Text final : public Widget<Message> {
  public:
    explicit Text(std::string content) : content_(std::move(content)) {}

    // Sets the text size; the size() without arguments further down answers the layout query for
    // width and height.
    Text&& size(float s) && {
        size_ = s;
        return std::move(*this);
    }
    Text&& line_height(float h) && {
        line_height_ = h;
        return std::move(*this);
    }
    Text&& font(Font f) && {
        font_ = f;
        return std::move(*this);
    }
    Text&& color(Color c) && {
        color_ = c;
        return std::move(*this);
    }
    Text&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Text&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    Text&& align_x(Alignment a) && {
        align_x_ = a;
        return std::move(*this);
    }
    Text&& align_y(Alignment a) && {
        align_y_ = a;
        return std::move(*this);
    }
    // Words wrap at the available width unless turned off.
    Text&& wrapping(bool w) && {
        wrap_ = w;
        return std::move(*this);
    }

    // The fallback for an unset size is applied here, so measuring and painting get the same
    // number.
    [[nodiscard]] TextSpec text_spec() const {
        return {content_, font_, size_.value_or(DEFAULT_TEXT_SIZE), line_height_, align_x_,
                align_y_, wrap_};
    }

    LengthSize size() const override { return {width_, height_}; }
    Node layout(Tree&, const Renderer& r, const Limits& limits) override {
        const Limits l = limits.width(width_).height(height_);
        // Wraps at the maximum left after the widget's own width has been applied, not at the
        // width the parent offered, so a fixed width can also narrow the lines.
        return Node(l.resolve(width_, height_, r.measure_text(text_spec(), l.max().width)));
    }
    void draw(Tree&, Renderer& r, const DrawStyle& style, Layout layout, Cursor,
              const Rectangle&) override {
        // An own colour wins; otherwise the colour arrives with each draw and can change without a
        // new layout.
        r.fill_text(text_spec(), layout.bounds(), color_.value_or(style.text_color));
    }

  private:
    std::string content_;
    std::optional<float> size_;
    float line_height_ = DEFAULT_LINE_HEIGHT;
    Font font_ = DEFAULT_FONT;
    std::optional<Color> color_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Alignment align_x_ = Alignment::Start;
    Alignment align_y_ = Alignment::Start;
    bool wrap_ = true;
};

// Empty space of the given lengths; a filling space pushes its neighbours apart.
template <typename Message>
class Space final : public Widget<Message> {
  public:
    Space(Length width, Length height) : width_(width), height_(height) {}
    // The other length shrinks around empty content, so it comes to 0 unless the limits demand
    // more.
    static Space with_width(Length w) { return {w, Length::shrink()}; }
    static Space with_height(Length h) { return {Length::shrink(), h}; }

    LengthSize size() const override { return {width_, height_}; }
    Node layout(Tree&, const Renderer&, const Limits& limits) override {
        return Node(limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
    }
    void draw(Tree&, Renderer&, const DrawStyle&, Layout, Cursor, const Rectangle&) override {}

  private:
    Length width_;
    Length height_;
};

// Meant for a row: it fills the width and asks for no height of its own.
template <typename Message>
Space<Message> horizontal_space() {
    return Space<Message>(Length::fill(), Length::shrink());
}
// The counterpart for a column, filling the height and asking for no width.
template <typename Message>
Space<Message> vertical_space() {
    return Space<Message>(Length::shrink(), Length::fill());
}

}  // namespace toolkit
