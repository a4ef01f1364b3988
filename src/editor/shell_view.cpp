/*
 * Builds the editor's element tree from RavelinoGui; the widgets answer with ShellMessages.
 * editor_root_view waits for the available size, scaled_shell_view sets the scale for it, and
 * shell_view stacks the header, the page or the browser, and the keyboard. Parts that seldom
 * change go through cached with a LayerKey, which must take in every value the part shows, or an
 * old picture stays on screen. The scope and the keyboard are left out of this, as they move from
 * frame to frame.
 */
#include "editor/shell_view.h"

#if RAVELINO_EDITOR

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draw_helpers.h"
#include "editor/key_zones.h"
#include "editor/mod_section.h"
#include "editor/organ_panel.h"
#include "fx_rack/fx_chain_view.h"
#include "kept_face.h"
#include "shell/preset_bar.h"
#include "shell/preset_browser_view.h"
#include "shell/shell_frame.h"
#include "shell/view_helpers.h"

namespace ravelino {
namespace {

using toolkit::Alignment;
using toolkit::Element;
using toolkit::Length;

// Fixed, so that a longer preset name or a toast does not shift the rest of the header.
constexpr float PRESET_CELL_WIDTH = 400.0f;
constexpr float PAGE_TABS_WIDTH = 120.0f;
constexpr float ICON_BUTTON_WIDTH = 26.0f;
constexpr float DIVIDER_HEIGHT = 18.0f;
// Private use code points, meaningful only in the icon font that header_icon_button selects.
constexpr char32_t COPY_GLYPH = 0xE1CA;
constexpr char32_t PASTE_GLYPH = 0xE198;

// A key for a cached layer: FNV-1a over the values its content shows.
class LayerKey {
  public:
    // Takes eight rounds for each value, low byte first, whatever its size. Order counts: adding 1
    // then 2 gives another key than 2 then 1. Callers cast or brace to std::uint64_t because a
    // plain int would be ambiguous between this overload and the float one.
    LayerKey& add(std::uint64_t v) {
        for (int byte = 0; byte < 8; ++byte) {
            hash_ = (hash_ ^ ((v >> (8 * byte)) & 0xFFu)) * 1099511628211ull;
        }
        return *this;
    }
    // Hashes the bit pattern, so even the smallest change of value gives new input. 0.0f and -0.0f
    // count as different, which costs no more than a redraw.
    LayerKey& add(float v) {
        return add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

// Parts that change only with what they show are drawn once and blitted on
// the frames that move the scope and the keys, and kept for the next window
// or page that shows the same.
Element<ShellMessage> cached(std::string_view part, LayerKey key, Element<ShellMessage> content) {
    // The part's name keeps two parts with equal values apart, and the scale keeps a layer drawn
    // at one size from being reused at another. key is a copy, so the caller's is untouched.
    return trellis::Kept<ShellMessage>(
        trellis::FaceKey(part).add(key.add(trellis::UiScale::get()).value()).value(),
        std::move(content));
}

ShellMessage browser_message(tessel::PresetBrowserMessage m) {
    return event_message(std::move(m));
}

// No deadline test is needed here, since tick removes a toast that has run out.
std::optional<trellis::PresetBarToast> bar_toast(const RavelinoGui& gui) {
    if (!gui.toast) return std::nullopt;
    return trellis::PresetBarToast{gui.toast->text, gui.toast->error};
}

// Everything the preset cell shows besides its buttons' own hover.
LayerKey preset_cell_key(const RavelinoGui& gui) {
    LayerKey key;
    key.add(std::uint64_t{gui.current_preset()}).add(std::uint64_t{gui.preset_modified});
    if (const auto toast = bar_toast(gui)) {
        // The 2 or 1 separates a failure from a success with the same text. Without a toast
        // nothing is added.
        key.add(std::uint64_t{toast->error ? 2u : 1u});
        for (const char c : toast->text) key.add(static_cast<std::uint64_t>(c));
    }
    return key;
}

// The preset bar, the cell's divider, then copy and paste.
Element<ShellMessage> preset_cell(const RavelinoGui& gui) {
    auto row = toolkit::Row<ShellMessage>()
                   .push(trellis::preset_bar_view(gui.current_preset(), gui.preset_modified,
                                                  bar_toast(gui))
                             .map(browser_message))
                   .push(toolkit::Container<ShellMessage>(
                             toolkit::Space<ShellMessage>(Length::fixed(1.0f),
                                                          Length::fixed(DIVIDER_HEIGHT)))
                             .style(trellis::fill_style(trellis::WELL_RAISED)))
                   .push(header_icon_button(COPY_GLYPH, "Copy preset", CopyPreset{}))
                   .push(header_icon_button(PASTE_GLYPH, "Paste preset", PastePreset{}))
                   .spacing(2.0f)
                   .align_items(Alignment::Center);
    return trellis::header_cell<ShellMessage>(std::move(row))
        .width(Length::fixed(PRESET_CELL_WIDTH));
}

Element<ShellMessage> page_tabs(std::size_t page) {
    // Every page other than 0 shows as FX. header's key holds only whether the page is 0, and
    // page_content splits the same way, so the three must change together if a page is added.
    return trellis::chip_row<ShellMessage>({"Organ", "FX"}, page == 0 ? 0 : 1, &set_page_message)
        .width(Length::fixed(PAGE_TABS_WIDTH));
}

Element<ShellMessage> header(RavelinoGui& gui) {
    std::vector<Element<ShellMessage>> children;
    children.push_back(trellis::product_name<ShellMessage>());
    children.push_back(cached("preset cell", preset_cell_key(gui), preset_cell(gui)));
    // The stretching space pushes the tabs and the scope to the right edge.
    children.push_back(toolkit::horizontal_space<ShellMessage>());
    children.push_back(
        cached("page tabs", LayerKey().add(std::uint64_t{gui.page == 0}), page_tabs(gui.page)));
    // Not cached, because the waveform moves while the rest of the header stands still.
    children.push_back(trellis::header_scope<ShellMessage>(gui.osc_buffer));
    return trellis::header_row<ShellMessage>(std::move(children));
}

// Everything the modulation section shows besides its widgets' own hover.
LayerKey modulation_key(RavelinoGui& gui) {
    LayerKey key;
    for (const auto& slot : gui.params->mod.slots) {
        key.add(static_cast<std::uint64_t>(slot->src.index()))
            .add(static_cast<std::uint64_t>(slot->dst.index()))
            .add(slot->amt.value())
            .add(std::uint64_t{slot->flip.value()})
            .add(std::uint64_t{slot->byp.value()});
    }
    key.add(std::uint64_t{gui.params->pedal_hold.value()})
        .add(gui.accent.r)
        .add(gui.accent.g)
        .add(gui.accent.b);
    for (const tessel::ModSource s : gui.mod_sources) key.add(static_cast<std::uint64_t>(s));
    // Once the deadline passes, the text drops out of the key, so the layer that was drawn with
    // the message no longer matches.
    if (gui.status && gui.now() < gui.status->deadline) {
        key.add(std::uint64_t{gui.status->error ? 2u : 1u});
        for (const char c : gui.status->text) key.add(static_cast<std::uint64_t>(c));
    }
    return key;
}

// The pedal hold: a change builds the section again alone while the page's
// view is kept. The slots' rows follow their own values by themselves.
std::uint64_t modulation_values_key(const RavelinoGui& gui) {
    // Puts the two float patterns side by side, the set value in the high half and the modulated
    // one in the low, so a change in either always changes the key. With both at 1.0, whose
    // pattern is 0x3F800000, the key is 0x3F8000003F800000.
    const framework::params::Param& hold = gui.params->pedal_hold;
    return std::uint64_t{std::bit_cast<std::uint32_t>(hold.normalized())} << 32 |
           std::bit_cast<std::uint32_t>(hold.modulated_normalized());
}

Element<ShellMessage> fx_page(RavelinoGui& gui) {
    const trellis::ModulationInputs modulation{gui.params->mod, gui.params->fx,
                                               gui.mod_offsets.get()};
    return toolkit::Column<ShellMessage>()
        .push(toolkit::Live<ShellMessage>([&gui] { return modulation_values_key(gui); },
                                          [&gui, scale = trellis::UiScale::get()] {
                                              // The builder can run after the Scope in
                                              // scaled_shell_view has ended, so the scale is
                                              // captured while the page is built and put back for
                                              // the rebuild. under must live until the section is
                                              // complete.
                                              const trellis::UiScale::Scope under(scale);
                                              return cached("modulation", modulation_key(gui),
                                                            modulation_section(gui));
                                          }))
        .push(trellis::fx_chain_view<ShellMessage>(
            gui.rack, gui.params->fx, &fx_rack_message,
            trellis::FxPanelInputs{modulation, std::nullopt, gui.host_tempo_bpm()}, &param_message))
        .spacing(3.0f);
}

Element<ShellMessage> page_content(RavelinoGui& gui) {
    return toolkit::Column<ShellMessage>()
        .push(gui.page == 0 ? organ_panel_view(gui) : fx_page(gui))
        .spacing(3.0f);
}

Element<ShellMessage> zone_bar(RavelinoGui& gui) {
    const bool compact = !gui.continental;
    const int octave = gui.params->octave.value();
    // The step through std::int64_t extends the sign, so negative octaves get keys of their own:
    // -1 becomes 0xFFFFFFFFFFFFFFFF and 1 stays 1.
    return cached("zone bar",
                  LayerKey()
                      .add(std::uint64_t{compact})
                      .add(static_cast<std::uint64_t>(static_cast<std::int64_t>(octave))),
                  trellis::ZoneBarView<ShellMessage>(
                      zone_labels(key_zone_runs(compact, octave), compact, octave <= 0, octave)));
}

// Held keys come from a function that reads the note queue afresh, so keys can light up without
// this view being built again. It captures the queue's pointer, not the gui.
Element<ShellMessage> keyboard(RavelinoGui& gui) {
    return trellis::Keyboard<ShellMessage>()
        .range(gui.keyboard_notes.low, gui.keyboard_notes.high)
        .width(Length::fill())
        .height(Length::fixed(gui.keyboard_height))
        .held_source([queue = gui.note_queue] { return held_keys_snapshot(*queue); })
        .held_colour(trellis::ACCENT)
        .reverse_palette(gui.continental)
        .labels(computer_key_labels(gui.computer_keyboard))
        .on_press(&key_on_message)
        .on_release(&key_off_message);
}

}  // namespace

// The message is fixed when the button is built and published on a press. The text fills the
// button's width so that the glyph sits in its centre.
Element<ShellMessage> header_icon_button(char32_t glyph, std::string tip, ShellMessage message) {
    auto button = toolkit::Button<ShellMessage>(toolkit::Text<ShellMessage>(trellis::utf8_of(glyph))
                                                    .font(trellis::PHOSPHOR)
                                                    .size(14.0f)
                                                    .line_height(1.3f)
                                                    .width(Length::fill())
                                                    .align_x(Alignment::Center)
                                                    .wrapping(false))
                      .width(Length::fixed(ICON_BUTTON_WIDTH))
                      .padding(toolkit::Padding{4.0f, 0.0f, 4.0f, 0.0f})
                      .style(&trellis::icon_button_style)
                      .on_press(std::move(message));
    return toolkit::Tooltip<ShellMessage>(std::move(button),
                                          trellis::tooltip_box<ShellMessage>(std::move(tip)),
                                          toolkit::tooltip::Position::Bottom);
}

// The size is known only at layout, so the tree is built inside the callback. That callback holds
// gui by reference, so gui must outlive the element.
Element<ShellMessage> editor_root_view(RavelinoGui& gui, toolkit::Size design) {
    return toolkit::Responsive<ShellMessage>([&gui, design](toolkit::Size available) {
        return scaled_shell_view(gui, available, design);
    });
}

Element<ShellMessage> scaled_shell_view(RavelinoGui& gui, toolkit::Size available,
                                        toolkit::Size design) {
    // A named local, so the scale stays in force while shell_view builds; cached and fx_page read
    // it during that call.
    const trellis::UiScale::Scope scale(
        trellis::fit_ui_scale(available.width, available.height, design.width, design.height));
    return shell_view(gui);
}

// An open browser takes the place of both the page and the zone bar. The keyboard stays in either
// case, so a preset can be played while browsing.
Element<ShellMessage> shell_view(RavelinoGui& gui) {
    std::vector<Element<ShellMessage>> rows;
    rows.push_back(header(gui));
    if (gui.browser.open) {
        rows.push_back(
            trellis::preset_browser_view(gui.browser, gui.current_preset()).map(browser_message));
    } else {
        rows.push_back(page_content(gui));
        rows.push_back(zone_bar(gui));
    }
    rows.push_back(keyboard(gui));
    return trellis::shell_frame<ShellMessage>(std::move(rows));
}

void prepare_editor_runtime(toolkit::Runtime<ShellMessage>& runtime,
                            std::shared_ptr<std::atomic<bool>> redraw_flag) {
    runtime.set_background(trellis::SHELL_BACKGROUND);
    // exchange reads and clears the flag in one step: several requests between two frames make one
    // redraw, and a request that arrives just after waits for the next check. Relaxed order is
    // enough for the flag itself, but it does not order any other data. The gate shares ownership,
    // so the flag lives as long as the gate does.
    runtime.set_frame_gate([flag = std::move(redraw_flag)] {
        return flag->exchange(false, std::memory_order_relaxed);
    });
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
