/*
 * Builds the editor's modulation section as a tree of toolkit elements. modulation_section lays
 * the status line and two slot rows over a background kept as pixels, and both layers go through
 * section() so that they line up. slot_row splits a row into three live parts; when the hash of
 * the parameters a part shows moves, that part reads a fresh SlotRowLook and is built again alone.
 * Parameter widgets send ParamEdit, which edits() turns into ModulationMessage, and the right
 * column is mapped to ShellMessage at the end. The live parts hold references to the gui and its
 * slots, which must outlive the view.
 */
#include "editor/mod_section.h"

#if RAVELINO_EDITOR

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "draw_helpers.h"
#include "elements/live.h"
#include "elements/stack.h"
#include "kept_face.h"
#include "shell/mod_pick_row.h"
#include "shell/view_helpers.h"
#include "source_colours.h"
#include "widgets/hslider.h"
#include "widgets/power_toggle.h"

namespace ravelino {
namespace {

using toolkit::Alignment;
using toolkit::Element;
using toolkit::Length;

// The captions, the status line, the slot rows and the ground's strips share this height. The
// strips lie under the slot rows just because both layers add up the same heights, so a row that
// took another one would slide off its strip.
constexpr float ROW_HEIGHT = 24.0f;
constexpr float DOT_SIZE = 8.0f;
constexpr float SOURCE_WIDTH = 87.0f;
constexpr float SOURCE_EXTRA_LEFT = 3.0f;
constexpr float TARGET_WIDTH = 150.0f;
constexpr float CAP_WIDTH = 3.0f;
constexpr float AMOUNT_TEXT_WIDTH = 56.0f;
// How far the parts' shadows reach above and below them: the lit dot's
// glow, the buttons' lift, the slider handle's shadow. Across, each stays in
// its part.
constexpr float SHADOW_ROOM = 6.0f;

// Lifts a parameter widget's edits into the section's message type, so that it can stand in one
// row with buttons that send other messages, such as ClearSlot.
Element<ModulationMessage> edits(Element<ParamEdit> e) {
    return std::move(e).map([](ParamEdit edit) { return ModulationMessage(edit); });
}

// A hint above a slot row's button.
Element<ModulationMessage> tip_above(Element<ModulationMessage> content, std::string text) {
    return toolkit::Tooltip<ModulationMessage>(
               std::move(content), trellis::tooltip_box<ModulationMessage>(std::move(text)),
               toolkit::tooltip::Position::Top)
        .gap(0.0f)
        .padding(5.0f)
        .snap_within_viewport(true);
}

// A slot's button whose pixels at rest are kept per look (`look` names all
// it shows) and shared by both slots' rows, so a part the host moves blits
// it instead of filling its face, border and shadow anew.
Element<ModulationMessage> kept_button(trellis::FaceKey look, Element<ModulationMessage> button) {
    // The UI scale joins the key because pixels kept at one scale do not fit another. `look` is a
    // copy, so the caller's key stays as it was. Whatever changes a button's face must be in its
    // key: two buttons with equal keys are taken to look the same.
    return trellis::Kept<ModulationMessage>(look.add(trellis::UiScale::get()).value(),
                                            std::move(button))
        .outset(SHADOW_ROOM);
}

// The key holds no slot state, as the face is the same for both slots; `index` goes into the
// message alone and so needs no place in the key.
Element<ModulationMessage> clear_button(std::size_t index) {
    return kept_button(trellis::FaceKey("slot clear button"),
                       toolkit::Button<ModulationMessage>(toolkit::Text<ModulationMessage>("\u00d7")
                                                              .font(trellis::GEIST)
                                                              .size(12.0f)
                                                              .line_height(1.3f))
                           .padding(toolkit::Padding::symmetric(0.0f, 6.0f))
                           .style(&trellis::ghost_button_style)
                           .on_press(ModulationMessage(ClearSlot{index})));
}

// The press carries the opposite of the state seen when the dot was built, not a toggle worked out
// at the click. The row's first live part therefore has slot.byp in its key, so that a dot built
// for the old state is replaced.
Element<ModulationMessage> bypass_dot(tessel::ModSlot& slot, const SlotRowLook& look) {
    Element<ModulationMessage> dot =
        toolkit::Container<ModulationMessage>(
            toolkit::Space<ModulationMessage>(Length::fixed(DOT_SIZE), Length::fixed(DOT_SIZE)))
            .width(Length::fixed(DOT_SIZE))
            .height(Length::fixed(DOT_SIZE))
            .style(trellis::swatch_style(look.colour, look.bypassed));
    // The name keeps these faces apart from the other buttons' keys. The flag and the four colour
    // channels are what swatch_style is given, so they settle the dot's look. While a slot is
    // bypassed its colour is TEXT_DIM whatever the source, so a change of source then leaves the
    // key, and the kept pixels, as they are.
    trellis::FaceKey key("slot bypass dot");
    key.add(std::uint64_t{look.bypassed});
    for (const float c : {look.colour.r, look.colour.g, look.colour.b, look.colour.a}) key.add(c);
    return tip_above(kept_button(key, toolkit::Button<ModulationMessage>(std::move(dot))
                                          .padding(4.0f)
                                          .style(&trellis::outline_button_style)
                                          .on_press(ModulationMessage(ParamEdit::set_once(
                                              slot.byp, look.bypassed ? 0.0f : 1.0f)))),
                     look.bypass_tip);
}

// The press flips slot.flip from look.flipped, not from the sign shown, since the sign depends on
// the source as well as on the flag. The key digests the sign's bytes, as the sign is what the
// face shows; the style is passed `true` in both states and adds nothing to tell apart.
Element<ModulationMessage> polarity_button(tessel::ModSlot& slot, const SlotRowLook& look) {
    trellis::FaceKey key("slot polarity button");
    for (const char c : look.polarity) key.add(static_cast<std::uint64_t>(c));
    return tip_above(
        kept_button(
            key,
            toolkit::Button<ModulationMessage>(toolkit::Text<ModulationMessage>(look.polarity)
                                                   .font(trellis::GEIST_MONO)
                                                   .size(11.0f)
                                                   .line_height(1.3f))
                .padding(toolkit::Padding::symmetric(0.0f, 5.0f))
                .style([](trellis::ButtonStatus s) { return trellis::tab_button_style(true, s); })
                .on_press(
                    ModulationMessage(ParamEdit::set_once(slot.flip, look.flipped ? 0.0f : 1.0f)))),
        look.polarity_tip);
}

Element<ModulationMessage> source_selector(RavelinoGui& gui, tessel::ModSlot& slot,
                                           const SlotRowLook& look) {
    // The picker comes first and the coloured cap after it, at its right. The cap fills the height
    // it is given and takes look.colour, so it dims with the slot when that is bypassed.
    return toolkit::Row<ModulationMessage>()
        .push(edits(trellis::mod_pick_row(gui.mod_sources, static_cast<std::size_t>(look.source),
                                          gui.accent, slot.src, SOURCE_WIDTH, SOURCE_EXTRA_LEFT)))
        .push(toolkit::Container<ModulationMessage>(
                  toolkit::Space<ModulationMessage>(Length::fixed(CAP_WIDTH), Length::fill()))
                  .width(Length::fixed(CAP_WIDTH))
                  .height(Length::fill())
                  .style(trellis::left_cap_style(look.colour)));
}

Element<ModulationMessage> target_selector(RavelinoGui& gui, tessel::ModSlot& slot,
                                           const SlotRowLook& look) {
    // The list starts at 1, as slot_row_look reads index 0 as no target. Positions in it are thus
    // one below the enum's numbers: destination 3 lies at targets[2], while the current target is
    // handed on as its own number, 3.
    std::vector<tessel::ModDestination> targets;
    for (std::size_t d = 1; d < tessel::MOD_DESTINATION_COUNT; ++d)
        targets.push_back(static_cast<tessel::ModDestination>(d));
    return edits(trellis::mod_pick_row(targets, static_cast<std::size_t>(look.destination),
                                       gui.accent, slot, TARGET_WIDTH));
}

}  // namespace

// Works out the colours, signs and texts of a row in one place, so that its parts agree. It is
// called again at each rebuild of a live part and keeps nothing between calls.
SlotRowLook slot_row_look(const tessel::ModSlot& slot) {
    SlotRowLook look;
    const int src = slot.src.index();
    const int dst = slot.dst.index();
    // An index outside 0 to MOD_SOURCE_COUNT - 1 falls back to Env1, so the enum value used for
    // the colour and the picker below names a listed source. An index of -1, for one, gives Env1.
    look.source = src >= 0 && src < static_cast<int>(tessel::MOD_SOURCE_COUNT)
                      ? static_cast<tessel::ModSource>(src)
                      : tessel::ModSource::Env1;
    // The lower bound is 1 here, not 0: index 0 and anything out of range both end as None.
    look.destination = dst >= 1 && dst < static_cast<int>(tessel::MOD_DESTINATION_COUNT)
                           ? static_cast<tessel::ModDestination>(dst)
                           : tessel::ModDestination::None;
    look.bypassed = slot.byp.value();
    look.flipped = slot.flip.value();
    // Bypass wins over the source's colour. The dot, the cap and the slider take their dimming
    // from this one field, and the amount's text from amount_colour below.
    look.colour = look.bypassed ? trellis::TEXT_DIM : trellis::source_colour(look.source);
    const bool both = trellis::swings_both_ways(look.source, look.flipped);
    look.polarity = both ? "\u00b1" : "+";
    look.polarity_tip =
        both ? "Swings both ways: click for one way" : "Swings one way: click for both";
    look.bypass_tip = look.bypassed ? "Bypassed: click to turn on" : "On: click to bypass";
    // These two targets have their amount spelled as a switch point. rotary_target() below tests
    // for the same two, and the amount part's key relies on that, so a target added here must be
    // added there too.
    const bool rotary = look.destination == tessel::ModDestination::FxRotarySpeed ||
                        look.destination == tessel::ModDestination::FxRotaryBrake;
    look.amount = tessel::mod_amount_text(
        rotary ? tessel::ModAmountKind::SwitchPoint : tessel::ModAmountKind::Plain,
        slot.amt.value());
    look.amount_colour = look.bypassed ? trellis::TEXT_DIM : trellis::TEXT;
    return look;
}

namespace {

// A digest of the slot's parameters a part of its row shows.
class SlotKey {
  public:
    // Both the plain and the modulated value go in, so the digest moves when the parameter itself
    // is set and also when modulation alone shifts it. The floats are taken by their bits, with no
    // rounding: the smallest change counts.
    SlotKey& add(const framework::params::Param& p) {
        add(std::bit_cast<std::uint32_t>(p.normalized()));
        return add(std::bit_cast<std::uint32_t>(p.modulated_normalized()));
    }
    // Mixing by exclusive or and then multiplying makes the order of the adds count, so the same
    // parameters must be added in the same order each time. The product wraps at 64 bits, which
    // unsigned arithmetic allows.
    SlotKey& add(std::uint64_t v) {
        hash_ = (hash_ ^ v) * 1099511628211ull;
        return *this;
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

// A part of a slot's row, built again alone when what `key` digests moves
// while the page's view is kept (the host automating the slot): the
// modulation section's kept face has that part's area drawn again, not the
// row's.
template <typename Key, typename Part>
Element<ModulationMessage> live_part(tessel::ModSlot& slot, Key key, Part part) {
    // `key` is called again and again while the view is kept, so it should stay cheap. The slot is
    // held by reference, so that key and part read its present values, and the look is worked out
    // anew at each rebuild. The UI scale, in contrast, is captured by value now.
    return toolkit::Live<ModulationMessage>([&slot, key] { return key(slot); },
                                            [&slot, part, scale = trellis::UiScale::get()] {
                                                // A rebuild may run when the view's scale is no
                                                // longer the one in force. This sets the captured
                                                // scale until the part has been built; without it
                                                // the part's spacings could differ from those of the
                                                // row around it.
                                                const trellis::UiScale::Scope under(scale);
                                                return part(slot, slot_row_look(slot));
                                            })
        .outset(0.0f, SHADOW_ROOM);
}

// Reads the raw index, so that a key can be had without making the look's strings. An index out of
// range matches neither target, just as slot_row_look turns it into None.
bool rotary_target(const tessel::ModSlot& slot) {
    const int dst = slot.dst.index();
    return dst == static_cast<int>(tessel::ModDestination::FxRotarySpeed) ||
           dst == static_cast<int>(tessel::ModDestination::FxRotaryBrake);
}

// The amount's slider and text: the amount, in the source's colour unless
// bypassed, spelled as a switch point for the rotary's targets.
Element<ModulationMessage> amount_view(tessel::ModSlot& slot, const SlotRowLook& look) {
    // The text has a fixed width and does not wrap, and the slider fills the rest, so the slider
    // keeps its length when the amount's text grows or shrinks. The edit is lifted before the push
    // because the text beside it already speaks ModulationMessage.
    return toolkit::Row<ModulationMessage>()
        .push(edits(trellis::ParamHSlider(slot.amt, look.colour)
                        .width(Length::fill())
                        .disabled(look.bypassed)))
        .push(toolkit::Text<ModulationMessage>(look.amount)
                  .font(trellis::GEIST_MONO)
                  .size(11.0f)
                  .line_height(1.3f)
                  .color(look.amount_colour)
                  .width(Length::fixed(AMOUNT_TEXT_WIDTH))
                  .wrapping(false))
        .width(Length::fill())
        .spacing(trellis::ui_px_4())
        .align_items(Alignment::Center);
}

}  // namespace

// Each part of the row follows the parameters it shows by itself; the via
// source shows nowhere in it. The row's strip lies in the section's kept
// ground, not here.
Element<ModulationMessage> slot_row(RavelinoGui& gui, std::size_t index) {
    // `index` is used as it is, so it must name an existing slot. The live parts below keep this
    // reference beyond the call.
    tessel::ModSlot& slot = *gui.params->mod.slots[index];
    auto row =
        toolkit::Row<ModulationMessage>()
            // One part, as the dot's glow and the buttons' lift reach into
            // their neighbours' room: drawn again together, none is left out
            // of the other's area, and no area's edge cuts the clear button's ring.
            .push(live_part(
                slot,
                [](const tessel::ModSlot& s) {
                    // Source, bypass and flip settle the dot, the sign, the tips, the picker's
                    // entry and the cap. The target shows in none of them, so its moves leave this
                    // part alone.
                    return SlotKey().add(s.src).add(s.byp).add(s.flip).value();
                },
                [&gui, index](tessel::ModSlot& s, const SlotRowLook& look) {
                    return Element<ModulationMessage>(toolkit::Row<ModulationMessage>()
                                                          .push(clear_button(index))
                                                          .push(bypass_dot(s, look))
                                                          .push(polarity_button(s, look))
                                                          .push(source_selector(gui, s, look))
                                                          .spacing(trellis::ui_px_4())
                                                          .align_items(Alignment::Center));
                }))
            .push(live_part(
                slot, [](const tessel::ModSlot& s) { return SlotKey().add(s.dst).value(); },
                [&gui](tessel::ModSlot& s, const SlotRowLook& look) {
                    return target_selector(gui, s, look);
                }))
            .push(live_part(
                slot,
                [](const tessel::ModSlot& s) {
                    // Source and bypass are here for the slider's colour and its disabled state.
                    // The target enters just as a yes or no, as it changes the amount's spelling
                    // and nothing else: a move between two ordinary targets leaves the key as it
                    // was, while one from an ordinary target to the rotary's speed changes it.
                    return SlotKey()
                        .add(s.amt)
                        .add(s.src)
                        .add(s.byp)
                        .add(std::uint64_t{rotary_target(s)})
                        .value();
                },
                [](tessel::ModSlot& s, const SlotRowLook& look) { return amount_view(s, look); }))
            .height(Length::fixed(ROW_HEIGHT))
            .spacing(trellis::ui_px_4())
            .align_items(Alignment::Center);
    // The full width and the padding are those of the strip in ground(), so a change to either
    // belongs in both.
    return toolkit::Container<ModulationMessage>(std::move(row))
        .width(Length::fill())
        .padding(toolkit::Padding{0.0f, 4.0f, 0.0f, 0.0f})
        .center_y();
}

// The fixed height holds the row's place when there is no status, so the slot rows below neither
// jump when one appears nor leave their strips.
Element<ModulationMessage> status_row(RavelinoGui& gui) {
    toolkit::Row<ModulationMessage> row;
    // The status is tested for before its deadline is read, and the comparison is strict: at the
    // deadline itself the text is already gone.
    if (gui.status && gui.now() < gui.status->deadline) {
        row.push(toolkit::Text<ModulationMessage>(gui.status->text)
                     .size(11.0f)
                     .line_height(1.3f)
                     .color(gui.status->error ? gui.accent : trellis::TEXT_SECONDARY)
                     .wrapping(false));
    }
    return std::move(row)
        .height(Length::fixed(ROW_HEIGHT))
        .spacing(trellis::ui_px_4())
        .align_items(Alignment::Center);
}

namespace {

// Built twice per view, once to be used and once inside ground() for its room alone. What changes
// its width here thus moves the right column of both layers alike. The toggle's edits go straight
// to ShellMessage through param_message, not through ModulationMessage.
Element<ShellMessage> left_column(RavelinoGui& gui) {
    auto caption_row = toolkit::Row<ShellMessage>()
                           .push(trellis::mono_caption<ShellMessage>("Mod"))
                           .height(Length::fixed(ROW_HEIGHT))
                           .align_items(Alignment::Center);
    auto hold_row =
        toolkit::Row<ShellMessage>()
            .push(toolkit::Text<ShellMessage>("Holds notes")
                      .size(11.0f)
                      .line_height(1.3f)
                      .color(trellis::TEXT_SECONDARY)
                      .wrapping(false))
            .push(Element<ParamEdit>(trellis::PowerToggle(gui.params->pedal_hold, gui.accent))
                      .map(&param_message))
            .height(Length::fixed(ROW_HEIGHT))
            .spacing(trellis::ui_px_6())
            .align_items(Alignment::Center);
    return toolkit::Column<ShellMessage>()
        .push(std::move(caption_row))
        .push(std::move(hold_row))
        .spacing(trellis::ui_px_4());
}

// As tall as the left column beside it: two rows of 24 make 48, plus the one ui_px_4 gap between
// them. A change of ROW_HEIGHT has to be carried into the 48 by hand.
Element<ShellMessage> rule() {
    return toolkit::Container<ShellMessage>(trellis::vertical_rule<ShellMessage>())
        .height(Length::fixed(48.0f + trellis::ui_px_4()));
}

// The one layout of both layers. Padding and spacing live here so that ground and widgets cannot
// drift apart; the callers differ in what they put in and in the style they pass.
Element<ShellMessage> section(Element<ShellMessage> left, Element<ShellMessage> divider,
                              Element<ShellMessage> right, toolkit::container::Style style) {
    const float v = trellis::ui_px_6();
    const float h = trellis::ui_px_8();
    return toolkit::Container<ShellMessage>(toolkit::Row<ShellMessage>()
                                                .push(std::move(left))
                                                .push(std::move(divider))
                                                .push(std::move(right))
                                                .spacing(trellis::ui_px()))
        .width(Length::fill())
        .padding(toolkit::Padding{v, h, v, h})
        .style(style);
}

// The section's backgrounds, which nothing on it changes: the panel's shaded
// face and the slots' strips, laid out as the section lays out its widgets.
Element<ShellMessage> ground(RavelinoGui& gui) {
    // A function and not a value, since each push takes an element of its own.
    const auto strip = [] {
        return toolkit::Container<ShellMessage>(
                   toolkit::Space<ShellMessage>(Length::fill(), Length::fixed(ROW_HEIGHT)))
            .width(Length::fill())
            .padding(toolkit::Padding{0.0f, 4.0f, 0.0f, 0.0f})
            .style(trellis::slot_strip_style(false));
    };
    // The blank space stands for the status row, and the column's spacing is the one
    // modulation_section uses. With a gap of 6 the strips begin 24 + 6 = 30 and 2 * 30 = 60 below
    // the column's top, where the two slot rows begin as well.
    auto right =
        toolkit::Column<ShellMessage>()
            .push(toolkit::Space<ShellMessage>(Length::shrink(), Length::fixed(ROW_HEIGHT)))
            .push(strip())
            .push(strip())
            .width(Length::fill())
            .spacing(trellis::ui_px_6());
    return section(trellis::Unseen<ShellMessage>(left_column(gui)),
                   trellis::Unseen<ShellMessage>(rule()), std::move(right), trellis::panel_style());
}

}  // namespace

// The section's widgets over its kept ground: a part the host moves is
// drawn again over the ground's pixels instead of over the panel's shaded
// face and its slot's strip filled anew.
Element<ShellMessage> modulation_section(RavelinoGui& gui) {
    // The order and the number of rows must match the blank space and two strips in ground().
    auto right = toolkit::Column<ModulationMessage>()
                     .push(status_row(gui))
                     .push(slot_row(gui, 0))
                     .push(slot_row(gui, 1))
                     .width(Length::fill())
                     .spacing(trellis::ui_px_6());
    // Of the panel's style just the text colour is taken over, so that text without a colour of
    // its own reads as on a panel. The panel's face is left to the ground beneath, which a second
    // face here would cover.
    toolkit::container::Style over;
    over.text_color = trellis::panel_style().text_color;
    // The ground goes in first and so lies below. Its key is the UI scale alone, because no
    // parameter shows in it; a background that came to depend on one would need that parameter in
    // the key.
    return toolkit::Stack<ShellMessage>()
        .push(trellis::Kept<ShellMessage>(
            trellis::FaceKey("modulation ground").add(trellis::UiScale::get()).value(),
            ground(gui)))
        .push(section(left_column(gui), rule(),
                      Element<ModulationMessage>(std::move(right)).map(&modulation_message), over))
        .width(Length::fill());
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
