/*
 * Carries out the editor's messages: shell_update visits the message and runs its handler, with a
 * second visit for the events nested in ShellEvent. Preset loads, pastes and single choices become
 * lists of writes that apply_param_writes sends to the GUI context, while a ParamEdit goes to
 * gui.apply_edit. tick runs on each frame message and finishes what other handlers begin: browser
 * leaves a pending preset and set_feedback a toast, and tick retires both.
 */
#include "editor/shell_update.h"

#if RAVELINO_EDITOR

#include <string>
#include <utility>

#include "presets/preset_data.h"
#include "presets/preset_params.h"
#include "presets/preset_text_reader.h"
#include "shell/preset_browser_view.h"

namespace ravelino {
namespace {

// Merges the call operators of several lambdas into one overload set, so that std::visit picks the
// handler by the alternative's type. The guide below deduces the lambda types from the braces.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Only builds the list: browser applies it to load a sound, tick keeps it to compare the
// parameters with.
std::vector<tessel::ParamWrite> preset_writes(RavelinoGui& gui, std::uint8_t preset,
                                              std::uint8_t index) {
    return tessel::preset_param_writes(
        tessel::preset_data(static_cast<tessel::FactoryPreset>(preset)),
        gui.params->preset_targets(), index);
}

// index is the position of the choice, turned into the normalized value that a write carries.
// Going through apply_param_writes gives the change a complete gesture.
void write_enum(RavelinoGui& gui, framework::params::EnumParam& param, std::int32_t index) {
    apply_param_writes(gui.gui(), {tessel::ParamWrite{framework::params::ParamKind::Enum, &param,
                                                      param.preview_normalized(index)}});
}

// A pending preset lasts until the current preset catches up or its ticks run out. With
// pending_ticks at 2, the next two ticks count down to 1 and 0 and the third clears it, so a load
// that never shows up as current cannot stay pending.
void tick(RavelinoGui& gui) {
    if (gui.pending_preset != tessel::no_preset) {
        if (gui.pending_preset == gui.current_preset() || gui.pending_ticks == 0) {
            gui.pending_preset = tessel::no_preset;
        }
        if (gui.pending_ticks > 0) --gui.pending_ticks;
    }
    // Only the toast is dropped here. The status line stays in gui after its deadline, and the
    // modulation key in the view checks the time itself.
    if (gui.toast && gui.toast->deadline <= gui.now()) gui.toast.reset();
    gui.held_keys = held_keys_snapshot(*gui.note_queue);
    gui.continental = !gui.params->compact();
    // Compared with the sound again only after a parameter was written.
    if (const std::uint32_t writes = gui.param_writes(); gui.preset_modified_at != writes) {
        // Two steps save work: the list of writes is rebuilt only when the current preset's number
        // changes, while the comparison runs whenever the write counter has moved.
        const std::uint8_t current = gui.current_preset();
        if (gui.preset_compared_for != current) {
            gui.preset_compared = preset_writes(gui, current, current);
            gui.preset_compared_for = current;
        }
        gui.preset_modified = tessel::params_differ_from_writes(gui.preset_compared);
        // Stores the count read before the comparison. A write that lands meanwhile leaves the
        // counter ahead, so the next tick compares again.
        gui.preset_modified_at = writes;
    }
}

// Needs both the window query and the state; if either is unset, or the window gives no geometry,
// the stored scale and size stay as they are.
void window_resized(RavelinoGui& gui) {
    if (!gui.context.window || !gui.context.state) return;
    if (const auto geometry = gui.context.window()) {
        gui.context.state->set_scale_factor(geometry->scale);
        gui.context.state->set_logical_size({geometry->logical.width, geometry->logical.height});
    }
}

// The browser's own update decides what happens; this carries out its outcome. The returned task
// holds up to two operations, focus first and then scroll, and is empty when neither applies.
toolkit::Task<ShellMessage> browser(RavelinoGui& gui, const tessel::PresetBrowserMessage& m) {
    const tessel::PresetBrowserOutcome outcome =
        tessel::preset_browser_update(gui.browser, m, gui.browser_preset());
    if (outcome.load != tessel::no_preset) {
        // Each load overwrites the number and restarts the countdown, so after quick steps only
        // the latest preset is pending.
        gui.pending_preset = outcome.load;
        gui.pending_ticks = PENDING_TICKS;
        apply_param_writes(gui.gui(), preset_writes(gui, outcome.load, outcome.load));
    }
    toolkit::Task<ShellMessage> task;
    if (outcome.focus_input) {
        task.push_operation(toolkit::focus(toolkit::Id{std::string(*outcome.focus_input)}));
    }
    // The sound being auditioned stays in view: on opening and on every step
    // the list scrolls just far enough to show its row.
    const bool opened = m.kind == tessel::PresetBrowserMessage::Kind::Toggle;
    const bool stepped = m.kind == tessel::PresetBrowserMessage::Kind::Step;
    // Toggle also closes the browser. open is read after the update, so a closing toggle scrolls
    // nothing.
    if (gui.browser.open && (opened || stepped)) {
        if (const auto band = trellis::preset_row_band(gui.browser, gui.browser_preset())) {
            task.push_operation(
                toolkit::scroll_into_view(toolkit::Id{std::string(trellis::preset_browser_list_id)},
                                          band->first, band->second));
        }
    }
    return task;
}

// The keyboard turns characters into notes. press and release may yield no note, and push then
// leaves the queue alone.
void computer_key(RavelinoGui& gui, const ComputerKeyEvent& e) {
    if (!gui.computer_keyboard) return;
    tessel::ComputerKeyboard& keys = *gui.computer_keyboard;
    auto push = [&](std::optional<tessel::NoteEvent> note) {
        if (note) push_note_event(*gui.note_queue, *note);
    };
    switch (e.kind) {
        case ComputerKeyEvent::Kind::Press:
            // The limit keeps the narrowing to char exact: U+0161 cut to eight bits would be 0x61
            // and play as 'a'.
            if (e.character < 0x80) push(keys.press(static_cast<char>(e.character)));
            break;
        case ComputerKeyEvent::Kind::Release:
            if (e.character < 0x80) push(keys.release(static_cast<char>(e.character)));
            break;
        case ComputerKeyEvent::Kind::ReleaseAll:
            // Takes each playable key through the same release as a single key, so the keyboard's
            // state and the queue are both updated.
            for (const char c : tessel::ComputerKeyboard::KEYS) push(keys.release(c));
            break;
    }
}

// An empty error means success. Success sets only the toast and leaves an earlier status line in
// place; failure also puts the prefix and the error's text there. Both deadlines count from the
// same reading of the clock.
void set_feedback(RavelinoGui& gui, std::string_view ok_text, std::string_view failed_text,
                  std::string_view status_prefix, const std::string& error) {
    const auto now = gui.now();
    if (error.empty()) {
        gui.toast = Toast{ok_text, false, now + TOAST_TIME};
        return;
    }
    gui.toast = Toast{failed_text, true, now + TOAST_TIME};
    gui.status = StatusLine{std::string(status_prefix) + error, true, now + STATUS_TIME};
}

void copy_preset(RavelinoGui& gui) {
    const tessel::Status written =
        tessel::write_preset_text(gui.params->preset_targets(), gui.clipboard());
    set_feedback(gui, "Copied", "Copy failed", "Copy failed: ", written.error());
}

// The text is read in full before anything is written, so a clipboard that fails to parse changes
// no parameter. no_preset is passed because the pasted sound is not one of the numbered factory
// presets.
void paste_preset(RavelinoGui& gui) {
    tessel::Result<tessel::PresetData> sound = tessel::read_preset_text(gui.clipboard());
    if (sound.ok()) {
        apply_param_writes(gui.gui(),
                           tessel::preset_param_writes(sound.value(), gui.params->preset_targets(),
                                                       tessel::no_preset));
    }
    set_feedback(gui, "Pasted", "Paste failed", "Paste failed: ", sound.error());
}

}  // namespace

// Begin leaves the gesture open across messages, so whoever sends Begin must also send End for the
// same parameter. An edit without a parameter is ignored.
void apply_param_edit(GuiContext& context, const ParamEdit& edit) {
    if (edit.param == nullptr) return;
    framework::params::Param& p = *edit.param;
    switch (edit.kind) {
        case ParamEdit::Kind::Begin:
            context.begin_set_parameter(p);
            break;
        case ParamEdit::Kind::Set:
            context.set_parameter_normalized(p, edit.value);
            break;
        case ParamEdit::Kind::End:
            context.end_set_parameter(p);
            break;
        case ParamEdit::Kind::SetOnce:
            context.begin_set_parameter(p);
            context.set_parameter_normalized(p, edit.value);
            context.end_set_parameter(p);
            break;
    }
}

// Each gesture closes before the next opens, so the host sees the sound change one parameter at a
// time. Entries without a parameter are skipped and the rest still apply.
void apply_param_writes(GuiContext& context, std::vector<tessel::ParamWrite> writes) {
    for (const tessel::ParamWrite& w : writes) {
        if (w.param == nullptr) continue;
        context.begin_set_parameter(*w.param);
        context.set_parameter_normalized(*w.param, w.normalized);
        context.end_set_parameter(*w.param);
    }
}

// std::visit needs one return type, so handlers with nothing to ask of the runtime return an empty
// task. A new alternative in either variant must get a handler here, or the visit does not
// compile.
toolkit::Task<ShellMessage> shell_update(RavelinoGui& gui, ShellMessage message) {
    return std::visit(
        Overloaded{
            [&](ShellEvent& event) {
                return std::visit(
                    Overloaded{
                        [&](Tick) {
                            tick(gui);
                            return toolkit::Task<ShellMessage>{};
                        },
                        [&](WindowResized) {
                            window_resized(gui);
                            return toolkit::Task<ShellMessage>{};
                        },
                        [&](tessel::PresetBrowserMessage& m) { return browser(gui, m); },
                        [&](KeyOn k) {
                            gui.send_key_on(k.note);
                            return toolkit::Task<ShellMessage>{};
                        },
                        [&](KeyOff k) {
                            gui.send_key_off(k.note);
                            return toolkit::Task<ShellMessage>{};
                        },
                        [&](ComputerKeyEvent& e) {
                            computer_key(gui, e);
                            return toolkit::Task<ShellMessage>{};
                        },
                    },
                    event);
            },
            [&](ParamEdit& edit) {
                gui.apply_edit(edit);
                return toolkit::Task<ShellMessage>{};
            },
            [&](SetPage& p) {
                gui.page = p.page;
                return toolkit::Task<ShellMessage>{};
            },
            [&](CopyPreset) {
                copy_preset(gui);
                return toolkit::Task<ShellMessage>{};
            },
            [&](PastePreset) {
                paste_preset(gui);
                return toolkit::Task<ShellMessage>{};
            },
            [&](SetModel& m) {
                // The enum's number serves as the choice index, so OrganModel and the parameter's
                // choices must keep the same order.
                write_enum(gui, gui.params->model, static_cast<std::int32_t>(m.model));
                return toolkit::Task<ShellMessage>{};
            },
            [&](FxRackMessage& m) {
                // The rack updates its own state and hands back what should happen to parameters:
                // one edit or a list of writes. Any other action changes no parameter here.
                trellis::FxRackAction action = trellis::fx_rack_update(gui.rack, m, gui.params->fx);
                if (const auto* edit = std::get_if<ParamEdit>(&action)) {
                    gui.apply_edit(*edit);
                } else if (auto* writes = std::get_if<std::vector<tessel::ParamWrite>>(&action)) {
                    apply_param_writes(gui.gui(), std::move(*writes));
                }
                return toolkit::Task<ShellMessage>{};
            },
            [&](ModulationMessage& m) {
                if (const auto* edit = std::get_if<ParamEdit>(&m)) {
                    gui.apply_edit(*edit);
                } else if (const auto& clear = std::get<ClearSlot>(m); clear.slot < 2) {
                    // Clearing sets only the destination to choice 0; this handler leaves the
                    // slot's source and amount alone. A slot number of 2 or more is ignored.
                    write_enum(gui, gui.params->mod.slots[clear.slot]->dst, 0);
                }
                return toolkit::Task<ShellMessage>{};
            },
        },
        message);
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
