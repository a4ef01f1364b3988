// The key-zone bar: a 24-pixel strip above the on-screen keyboard, over the
// same note range and laid out key for key like it, showing which keys reach
// which manual as labelled zones, each with its note range and an optional
// note or warning. It only shows: no zone is bound to anything, so it
// publishes nothing and captures nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/keyboard.h"

namespace trellis {

// "C4" for 60, "C#4" for 61, "C-1" for 0.
[[nodiscard]] std::string note_name(unsigned note);

struct Zone {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    std::string label;
    std::optional<Color> colour;  // tints the felt strip under the zone
    std::optional<std::string> sub_label;
    bool out_of_range = false;  // the sub-label is a warning, drawn in ACCENT

    Zone&& with_colour(Color c) && {
        colour = c;
        return std::move(*this);
    }
    Zone&& with_sub_label(std::string text) && {
        sub_label = std::move(text);
        return std::move(*this);
    }
    Zone&& with_out_of_range(bool flag) && {
        out_of_range = flag;
        return std::move(*this);
    }
    friend bool operator==(const Zone&, const Zone&) = default;
};

// A zone over low..high (ordered), no colour, no sub-label.
[[nodiscard]] Zone zone_new(std::uint8_t low, std::uint8_t high, std::string label);

inline constexpr float ZONE_ROW_HEIGHT = 24.0f;

struct ZoneBar {
    std::vector<Zone> zones;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    float row_height = ZONE_ROW_HEIGHT;
    friend bool operator==(const ZoneBar&, const ZoneBar&) = default;
};

// An empty bar over low..high (ordered).
[[nodiscard]] ZoneBar zone_bar_new(std::uint8_t low, std::uint8_t high);
[[nodiscard]] ZoneBar zone_bar_push(ZoneBar bar, Zone zone);

// The bar's keys over a width, as the keyboard lays them out.
[[nodiscard]] KeyGeometry zone_bar_geometry(const ZoneBar& bar, const Rectangle& bounds);
// Where the key of note n begins: between it and the key below when either is
// a black key (the middle of their overlap), else its left edge.
[[nodiscard]] float zone_key_x(const KeyGeometry& g, int note);

struct ZoneSpan {
    float left = 0.0f;
    float right = 0.0f;
};
// A zone's extent, 2 pixels inside its key boundaries except at the bar's ends.
[[nodiscard]] ZoneSpan zone_span(const KeyGeometry& g, const Zone& zone);
// The felt strip a coloured zone tints, clamped to the bar.
[[nodiscard]] ZoneSpan zone_felt_span(const KeyGeometry& g, const Zone& zone);
// The zone colour moved towards its grey, then towards the felt.
[[nodiscard]] Color zone_felt_tint(Color colour);

void zone_bar_draw(toolkit::Painter& p, const ZoneBar& bar, const Rectangle& bounds);

template <typename Message>
class ZoneBarView final : public toolkit::Widget<Message> {
  public:
    explicit ZoneBarView(ZoneBar bar) : bar_(std::move(bar)) {}

    toolkit::LengthSize size() const override {
        return {toolkit::Length::fill(), toolkit::Length::fixed(bar_.row_height)};
    }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        const auto [w, h] = size();
        return toolkit::Node(limits.width(w).height(h).resolve(w, h, {0.0f, 0.0f}));
    }
    void draw(toolkit::Tree&, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor, const Rectangle& viewport) override {
        const Rectangle bounds = layout.bounds();
        if (!bounds.intersects(viewport)) return;
        zone_bar_draw(r.painter(), bar_, bounds);
    }

  private:
    ZoneBar bar_;
};

}  // namespace trellis
