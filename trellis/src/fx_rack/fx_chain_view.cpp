#include "fx_rack/fx_chain_view.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "draw_helpers.h"
#include "elements/live.h"
#include "kept_face.h"
#include "panels/panel_controls.h"
#include "shell/view_helpers.h"
#include "widgets/knob.h"
#include "widgets/power_toggle.h"

namespace trellis {
namespace {

using toolkit::Alignment;
using toolkit::Element;
using toolkit::Length;
using toolkit::mouse::Interaction;
using ContainerStyle = toolkit::container::Style;

using El = Element<FxRackMessage>;

constexpr float MIX_KNOB_DIAMETER = 24.0f;
constexpr float MIX_TEXT_WIDTH = 36.0f;
constexpr float MIX_CAPTION_WIDTH = 68.0f;
constexpr float ROW_RADIUS = 6.0f;
constexpr float TOGGLE_SHADOW_ROOM = 4.0f;

// PANEL_TOP mixed 8 % towards white: the lifted row's lighter top.
constexpr Color LIFTED_TOP{0.21709804f, 0.23152941f, 0.25317648f, 1.0f};
constexpr Color GAP_EDGE = Color::rgb8(10, 11, 12);

toolkit::LinearGradient downwards(Color top, Color bottom) {
    toolkit::LinearGradient g(toolkit::PI);
    g.add_stop(0.0f, top).add_stop(1.0f, bottom);
    return g;
}

toolkit::Border drop_border(bool drop_target, Color accent) {
    return toolkit::Border{drop_target ? accent : Color::TRANSPARENT, drop_target ? 1.0f : 0.0f,
                           toolkit::Radius::all(ROW_RADIUS)};
}

El edits(Element<ParamEdit> e) {
    return std::move(e).map([](ParamEdit edit) { return FxRackMessage(edit); });
}

bool is_on(tessel::FxParams& fx, tessel::FxKind kind) {
    return fx.on_param(kind).modulated_normalized() > 0.5f;
}

std::string mix_text(tessel::FxParams& fx, tessel::FxKind kind) {
    return fx_mix_param(fx, kind).to_text(true);
}

float row_spacing() {
    return std::round(UiScale::get() * 6.0f);
}

// The grip: six square dots in two columns, drawn here rather than taken
// from a system font's braille pattern, so no font lookup runs when the page
// first shows and every machine shows the same dots. Sized and placed as
// that glyph was in a 12 px line of text: 0.73 em wide, dots 0.15 em square
// at 0.15 and 0.44 em across and their bottoms 0.08, 0.36 and 0.63 em above
// the baseline.
constexpr float GRIP_SIZE = 12.0f;
constexpr float GRIP_LINE_HEIGHT = 1.3f;
constexpr float GRIP_EM = 2048.0f;  // the units the dots are given in
constexpr float GRIP_ADVANCE = 1500.0f;
constexpr float GRIP_DOT = 300.0f;
constexpr std::array<float, 2> GRIP_LEFTS = {300.0f, 900.0f};
constexpr std::array<float, 3> GRIP_BOTTOMS = {167.0f, 733.0f, 1300.0f};
// The text line's baseline below its top, from the UI font's ascent and descent.
constexpr float GRIP_ASCENT = 1.005f;
constexpr float GRIP_DESCENT = 0.295f;

class GripDots final : public toolkit::Widget<FxRackMessage> {
  public:
    explicit GripDots(Color colour) : colour_(colour) {}
    toolkit::LengthSize size() const override {
        return {Length::fixed(width()), Length::fixed(height())};
    }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        return toolkit::Node(
            limits.resolve(Length::fixed(width()), Length::fixed(height()), {width(), height()}));
    }
    void draw(toolkit::Tree&, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor, const Rectangle&) override {
        const Rectangle b = layout.bounds();
        const float line = 1.0f * GRIP_SIZE * GRIP_LINE_HEIGHT;
        const float baseline = b.y + (line - (GRIP_ASCENT + GRIP_DESCENT) * GRIP_SIZE) / 2.0f +
                               GRIP_ASCENT * GRIP_SIZE;
        // A glyph's origin lands on a whole device pixel; its dots are placed from there.
        cairo_t* cr = r.painter().context();
        double ox = b.x, oy = baseline;
        cairo_user_to_device(cr, &ox, &oy);
        ox = std::floor(ox + 0.5);
        oy = std::floor(oy + 0.5);
        double ux = 1.0, uy = 0.0;
        cairo_user_to_device_distance(cr, &ux, &uy);
        const double px = std::hypot(ux, uy) * GRIP_SIZE / GRIP_EM;  // device pixels per unit
        for (const float left : GRIP_LEFTS) {
            for (const float bottom : GRIP_BOTTOMS) {
                double x0 = ox + left * px, y0 = oy - (bottom + GRIP_DOT) * px;
                double x1 = ox + (left + GRIP_DOT) * px, y1 = oy - bottom * px;
                cairo_device_to_user(cr, &x0, &y0);
                cairo_device_to_user(cr, &x1, &y1);
                fill_rect(r.painter(),
                          {static_cast<float>(x0), static_cast<float>(y0),
                           static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)},
                          colour_);
            }
        }
    }

  private:
    static float width() { return GRIP_ADVANCE / GRIP_EM * GRIP_SIZE; }
    static float height() { return 1.0f * GRIP_SIZE * GRIP_LINE_HEIGHT; }
    Color colour_;
};

El grip(Color colour) {
    return toolkit::Container<FxRackMessage>(El(GripDots(colour)))
        .height(Length::fixed(FX_ROW_HEIGHT))
        .center_y();
}

// The place of the row being dragged: the row's outline, so the drop target
// stays visible and the pointer can still enter it.
// Its outline lies in the chain's ground.
El gap(std::size_t slot) {
    return toolkit::MouseArea<FxRackMessage>(
               toolkit::Container<FxRackMessage>(
                   toolkit::Space<FxRackMessage>(Length::fill(), Length::fixed(FX_ROW_HEIGHT)))
                   .width(Length::fill())
                   .height(Length::fixed(FX_ROW_HEIGHT)))
        .on_enter(fx_rack::HoverSlot{slot})
        .on_exit(fx_rack::LeaveSlot{slot})
        .interaction(Interaction::Grabbing);
}

// The mix's knob and text, built again together when the text changes while
// the page's view is kept (the host moving the mix): one area holds the
// knob's own face square and the text, so the chain's kept face is repaired
// and the window drawn once for both.
El live_mix(tessel::FxParams& fx, tessel::FxKind kind, bool on, Color accent) {
    FloatParam& mix = fx_mix_param(fx, kind);
    return toolkit::Live<FxRackMessage>(
               [&mix] { return std::uint64_t{std::bit_cast<std::uint32_t>(mix.normalized())}; },
               [&fx, kind, on, accent, scale = UiScale::get()] {
                   const UiScale::Scope under(scale);
                   return El(toolkit::Row<FxRackMessage>()
                                 .push(edits(Knob(fx_mix_param(fx, kind), MIX_KNOB_DIAMETER)
                                                 .colour(accent)
                                                 .disabled(!on)))
                                 .push(toolkit::Text<FxRackMessage>(mix_text(fx, kind))
                                           .font(GEIST_MONO)
                                           .size(11.0f)
                                           .line_height(1.3f)
                                           .color(on ? TEXT_SECONDARY : TEXT_DIM)
                                           .width(Length::fixed(MIX_TEXT_WIDTH))
                                           .align_x(Alignment::End)
                                           .wrapping(false))
                                 .spacing(row_spacing())
                                 .align_items(Alignment::Center));
               })
        // The knob asks for its face square, a pixel past its box.
        .outset(1.0f);
}

El row_frame(El row, ContainerStyle style) {
    return toolkit::Container<FxRackMessage>(std::move(row))
        .width(Length::fill())
        .height(Length::fixed(FX_ROW_HEIGHT))
        .padding(toolkit::Padding::symmetric(0.0f, 8.0f))
        .center_y()
        .style(style);
}

}  // namespace

tessel::FxKind fx_selected_kind(const FxRackState& state) {
    return state.selected_kind < tessel::fx_kind_count
               ? static_cast<tessel::FxKind>(state.selected_kind)
               : tessel::FxKind::Reverb;
}

float fx_lifted_row_top(float pointer_y) {
    return std::max(pointer_y - FX_ROW_HEIGHT / 2.0f, 0.0f);
}

std::uint64_t fx_chain_key(const FxRackState& state, tessel::FxParams& fx) {
    std::uint64_t hash = 1469598103934665603ull;
    auto add = [&hash](std::uint64_t v) {
        for (int byte = 0; byte < 8; ++byte)
            hash = (hash ^ ((v >> (8 * byte)) & 0xFFu)) * 1099511628211ull;
    };
    auto add_float = [&add](float v) { add(std::bit_cast<std::uint32_t>(v)); };
    add(state.selected_kind);
    add(state.grabbed_kind);
    // The row under the pointer and the pointer show only while a row is lifted.
    if (state.dragging()) {
        add(state.hovered_slot ? *state.hovered_slot + 1 : 0);
        add_float(state.pointer_y);
    }
    for (const float c : {state.accent.r, state.accent.g, state.accent.b, state.accent.a})
        add_float(c);
    add_float(UiScale::get());
    add(tessel::fx_chain_order(fx));
    for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) {
        const auto kind = static_cast<tessel::FxKind>(k);
        const auto& mix = fx_mix_param(fx, kind);
        add_float(fx.on_param(kind).modulated_normalized());
        add_float(mix.normalized());
        add_float(mix.modulated_normalized());
    }
    return hash;
}

namespace {

class ValueDigest {
  public:
    ValueDigest& add(const framework::params::Param& p) {
        add(std::bit_cast<std::uint32_t>(p.normalized()));
        return add(std::bit_cast<std::uint32_t>(p.modulated_normalized()));
    }
    ValueDigest& add(std::uint64_t v) {
        hash_ = (hash_ ^ v) * 1099511628211ull;
        return *this;
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

}  // namespace

namespace {

// The parameters the section key of effect `kind` digests, in order.
std::vector<const framework::params::Param*> section_key_params(
    tessel::FxKind kind, tessel::FxParams& fx,
    const std::vector<const framework::params::Param*>& followed) {
    // The title's toggle follows the on switch by itself; the panel shows it nowhere.
    const framework::params::Param* on = &fx.on_param(kind);
    std::vector<const framework::params::Param*> out;
    for (const framework::params::Param* p : fx_effect_params(fx, kind)) {
        if (p->kind() == framework::params::ParamKind::Float || p == on) continue;
        if (std::find(followed.begin(), followed.end(), p) == followed.end()) out.push_back(p);
    }
    return out;
}

std::uint64_t digest(const std::vector<const framework::params::Param*>& params) {
    ValueDigest d;
    for (const framework::params::Param* p : params) d.add(*p);
    return d.value();
}

}  // namespace

std::uint64_t fx_effect_section_key(const FxRackState& state, tessel::FxParams& fx,
                                    const std::vector<const framework::params::Param*>& followed) {
    return digest(section_key_params(fx_selected_kind(state), fx, followed));
}

FxEffectSectionKey::FxEffectSectionKey(const FxRackState& state, tessel::FxParams& fx,
                                       std::vector<const framework::params::Param*> followed)
    : kind_(fx_selected_kind(state)),
      followed_(std::move(followed)),
      digested_(section_key_params(kind_, fx, followed_)) {}

std::uint64_t FxEffectSectionKey::operator()(const FxRackState& state, tessel::FxParams& fx) const {
    if (fx_selected_kind(state) != kind_) return fx_effect_section_key(state, fx, followed_);
    return digest(digested_);
}

ContainerStyle fx_row_style(bool selected, bool drop_target, Color accent) {
    ContainerStyle s;
    s.border = drop_border(drop_target, accent);
    if (selected) {
        s.background = downwards(PANEL_TOP, PANEL_BOTTOM);
        s.shadow = toolkit::Shadow{Color::BLACK.with_alpha(0.45f), {0.0f, 1.0f}, 2.0f};
    } else {
        s.background = Color::BLACK.with_alpha(0.18f);
    }
    return s;
}

ContainerStyle fx_gap_style(bool drop_target, Color accent) {
    ContainerStyle s;
    s.background = Color::BLACK.with_alpha(0.3f);
    s.border =
        toolkit::Border{drop_target ? accent : GAP_EDGE, 1.0f, toolkit::Radius::all(ROW_RADIUS)};
    return s;
}

ContainerStyle fx_lifted_row_style(Color accent) {
    ContainerStyle s;
    s.background = downwards(LIFTED_TOP, PANEL_BOTTOM);
    s.border = toolkit::Border{accent.with_alpha(0.6f), 1.0f, toolkit::Radius::all(ROW_RADIUS)};
    s.shadow = toolkit::Shadow{Color::BLACK.with_alpha(0.45f), {0.0f, 4.0f}, 10.0f};
    return s;
}

El fx_rack_rows(const FxRackState& state, std::size_t slot, tessel::FxKind kind,
                tessel::FxParams& fx) {
    const auto k = static_cast<std::uint8_t>(kind);
    const bool on = is_on(fx, kind);
    if (state.grabbed_kind == k) return gap(slot);

    auto row = toolkit::Row<FxRackMessage>()
                   .push(toolkit::MouseArea<FxRackMessage>(grip(TEXT_DIM))
                             .on_press(fx_rack::Grab{k})
                             .interaction(Interaction::Grabbing))
                   .push(edits(PowerToggle(fx.on_param(kind), state.accent)))
                   .push(toolkit::Text<FxRackMessage>(std::string(tessel::fx_kind_name(kind)))
                             .size(12.0f)
                             .line_height(1.3f)
                             .color(on ? TEXT : TEXT_DIM)
                             .width(Length::fill())
                             .wrapping(false))
                   .push(live_mix(fx, kind, on, state.accent))
                   .spacing(row_spacing())
                   .align_items(Alignment::Center);
    // The row's face lies in the chain's ground.
    return toolkit::MouseArea<FxRackMessage>(row_frame(std::move(row), ContainerStyle{}))
        .on_press(fx_rack::Select{k})
        .on_enter(fx_rack::HoverSlot{slot})
        .on_exit(fx_rack::LeaveSlot{slot})
        .interaction(Interaction::Pointer);
}

El fx_dragged_row(const FxRackState& state, tessel::FxKind kind, tessel::FxParams& fx) {
    auto row = toolkit::Row<FxRackMessage>()
                   .push(grip(TEXT_SECONDARY))
                   .push(toolkit::Text<FxRackMessage>(std::string(tessel::fx_kind_name(kind)))
                             .size(12.0f)
                             .line_height(1.3f)
                             .color(TEXT)
                             .width(Length::fill())
                             .wrapping(false))
                   .push(toolkit::Text<FxRackMessage>(mix_text(fx, kind))
                             .font(GEIST_MONO)
                             .size(11.0f)
                             .line_height(1.3f)
                             .color(TEXT_SECONDARY)
                             .wrapping(false))
                   .spacing(row_spacing())
                   .align_items(Alignment::Center);
    return row_frame(std::move(row), fx_lifted_row_style(state.accent));
}

namespace {

// A row that builds itself again, alone, when the host switches its effect
// on or off while the page's view is kept: the chain's kept face has the
// row's area drawn again, not the whole chain. The area is the row's own:
// the faces and the selected row's shadow lie in the chain's ground, which
// is blitted whole under it, and the row's widgets, the raised toggle's
// shadow too, draw inside it. An area reaching into the next rows would
// cut their toggles' shadows, which a row drawn there does not draw.
El live_row(const FxRackState& state, std::size_t slot, tessel::FxKind kind, tessel::FxParams& fx) {
    tessel::FxParams* params = &fx;
    return toolkit::Live<FxRackMessage>(
        [params, kind] { return std::uint64_t{is_on(*params, kind)}; },
        [state, slot, kind, params, scale = UiScale::get()] {
            const UiScale::Scope under(scale);
            return fx_rack_rows(state, slot, kind, *params);
        });
}

// The look of the row face in chain slot `slot`: the gap's outline while
// its effect is dragged, else the row's face, lifted when selected, outlined
// in the accent where a dragged row would drop.
ContainerStyle slot_face_style(const FxRackState& state, std::size_t slot, tessel::FxKind kind) {
    const auto k = static_cast<std::uint8_t>(kind);
    const bool drop_target =
        state.hovered_slot == slot && state.dragging() && state.grabbed_kind != k;
    if (state.grabbed_kind == k) return fx_gap_style(drop_target, state.accent);
    return fx_row_style(state.selected_kind == k, drop_target, state.accent);
}

// The strip's contents as the chain's title strip shows them.
El strip_row() {
    return toolkit::Row<FxRackMessage>()
        .push(mono_caption<FxRackMessage>("Chain"))
        .push(toolkit::horizontal_space<FxRackMessage>())
        .push(toolkit::Text<FxRackMessage>("Mix")
                  .size(11.0f)
                  .line_height(1.3f)
                  .color(TEXT_MUTED)
                  .width(Length::fixed(MIX_CAPTION_WIDTH))
                  .wrapping(false))
        .spacing(ui_px_6())
        .align_items(Alignment::Center);
}

// The chain's backgrounds: the panel's shaded face and the rows' faces (or
// a dragged row's gap), laid out as the chain lays out its widgets. What
// lies over them (the title strip, the rows' widgets, the hint, a lifted
// row) is drawn over the kept ground, so a row's part the host moves is
// repaired without filling the faces beneath it anew.
El chain_ground(const FxRackState& state, tessel::FxParams& fx, FaceKey& key) {
    const tessel::FxOrderWord order = tessel::fx_chain_order(fx);
    toolkit::Column<FxRackMessage> faces;
    for (std::size_t slot = 0; slot < tessel::fx_kind_count; ++slot) {
        const ContainerStyle style =
            slot_face_style(state, slot, tessel::fx_order_slot(order, slot));
        key.add(style.background ? std::uint64_t{1} : std::uint64_t{0});
        if (style.background) {
            if (const auto* colour = std::get_if<Color>(&*style.background)) {
                for (const float c : {colour->r, colour->g, colour->b, colour->a}) key.add(c);
            } else {
                key.add(std::uint64_t{2});
            }
        }
        for (const float c : {style.border.color.r, style.border.color.g, style.border.color.b,
                              style.border.color.a, style.border.width, style.shadow.color.a})
            key.add(c);
        faces.push(row_frame(toolkit::Space<FxRackMessage>(Length::fill(), Length::fill()), style));
    }
    return toolkit::Container<FxRackMessage>(
               toolkit::Column<FxRackMessage>()
                   .push(Unseen<FxRackMessage>(title_strip<FxRackMessage>(strip_row())))
                   .push(toolkit::Container<FxRackMessage>(std::move(faces)
                                                               .spacing(FX_ROW_SPACING)
                                                               .width(Length::fill())
                                                               .height(Length::fill()))
                             .padding(ui_px_8())))
        .style(panel_style())
        .width(Length::fixed(FX_CHAIN_WIDTH))
        .height(Length::fill());
}

}  // namespace

El fx_chain_section(const FxRackState& state, tessel::FxParams& fx) {
    const tessel::FxOrderWord order = tessel::fx_chain_order(fx);
    toolkit::Column<FxRackMessage> rows;
    for (std::size_t slot = 0; slot < tessel::fx_kind_count; ++slot) {
        rows.push(live_row(state, slot, tessel::fx_order_slot(order, slot), fx));
    }
    rows.push(toolkit::vertical_space<FxRackMessage>());
    rows.push(toolkit::Text<FxRackMessage>("Drag a grip to reorder")
                  .size(11.0f)
                  .line_height(1.3f)
                  .color(TEXT_DIM));

    auto stack = toolkit::Stack<FxRackMessage>()
                     .push(std::move(rows)
                               .spacing(FX_ROW_SPACING)
                               .width(Length::fill())
                               .height(Length::fill()))
                     .width(Length::fill())
                     .height(Length::fill());
    if (state.dragging() && state.grabbed_kind < tessel::fx_kind_count) {
        const auto grabbed = static_cast<tessel::FxKind>(state.grabbed_kind);
        stack.push(
            toolkit::Container<FxRackMessage>(fx_dragged_row(state, grabbed, fx))
                .width(Length::fill())
                .padding(toolkit::Padding{fx_lifted_row_top(state.pointer_y), 0.0f, 0.0f, 0.0f}));
    }
    El body = toolkit::MouseArea<FxRackMessage>(std::move(stack)).on_move([](toolkit::Point p) {
        return rack_pointer_message(p.y);
    });

    FaceKey ground_key("fx chain ground");
    ground_key.add(UiScale::get());
    El ground = chain_ground(state, fx, ground_key);
    ContainerStyle over;
    over.text_color = panel_style().text_color;
    // Drawn once and blitted until what it shows changes, and kept for the
    // next time the page shows the same chain; the knobs and toggles ask for
    // their own redraws on hover and drags.
    return Kept<FxRackMessage>(
        FaceKey("fx chain").add(fx_chain_key(state, fx)).value(),
        toolkit::Stack<FxRackMessage>()
            .push(Kept<FxRackMessage>(ground_key.value(), std::move(ground)))
            .push(
                toolkit::Container<FxRackMessage>(
                    toolkit::Column<FxRackMessage>()
                        .push(title_strip<FxRackMessage>(strip_row()))
                        .push(
                            toolkit::Container<FxRackMessage>(std::move(body)).padding(ui_px_8())))
                    .style(over)
                    .width(Length::fixed(FX_CHAIN_WIDTH))
                    .height(Length::fill()))
            .width(Length::fixed(FX_CHAIN_WIDTH))
            .height(Length::fill()));
}

Element<ParamEdit> fx_effect_section(const FxRackState& state, tessel::FxParams& fx,
                                     const FxPanelInputs& inputs) {
    const tessel::FxKind kind = fx_selected_kind(state);
    std::optional<std::array<float, 2>> phases;
    if (fx.rotor_phases.size() >= 2) {
        phases = std::array<float, 2>{fx.rotor_phases.get(0), fx.rotor_phases.get(1)};
    }
    const FxPanelInputs panel_inputs{inputs.modulation, phases, inputs.bpm};
    // The toggle alone follows the host moving the switch.
    tessel::FxParams* params = &fx;
    Element<ParamEdit> toggle =
        toolkit::Live<ParamEdit>([params, kind] { return std::uint64_t{is_on(*params, kind)}; },
                                 [params, kind, accent = state.accent] {
                                     return Element<ParamEdit>(
                                         PowerToggle(params->on_param(kind), accent).compact(true));
                                 })
            // The raised box's shadow, which the pushed box has not, reaches past it.
            .outset(TOGGLE_SHADOW_ROOM);
    // The panel's shaded face lies under everything else and changes only
    // with its size: it is kept, and the panel is laid over it unshaded.
    ContainerStyle face_style = panel_style();
    ContainerStyle over_style;
    over_style.text_color = face_style.text_color;
    Element<ParamEdit> face = Kept<ParamEdit>(
        FaceKey("fx panel face").add(UiScale::get()).value(),
        toolkit::Container<ParamEdit>(toolkit::Space<ParamEdit>(Length::fill(), Length::fill()))
            .width(Length::fill())
            .height(Length::fill())
            .style(face_style));
    return toolkit::Stack<ParamEdit>()
        .push(std::move(face))
        .push(titled_panel<ParamEdit>(std::string(tessel::fx_kind_name(kind)), std::nullopt,
                                      std::move(toggle),
                                      fx_rack_view(kind, fx, state.accent, panel_inputs))
                  .style(over_style)
                  .width(Length::fill())
                  .height(Length::fill()))
        .width(Length::fill())
        .height(Length::fill());
}

}  // namespace trellis
