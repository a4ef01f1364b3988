// The editor of an open window: the shared objects it holds, the GUI
// context it edits through, and everything it shows that lives only as long
// as the window (page, preset browser, pending preset choice, toast, status
// line, held keys, the computer keyboard under a standalone host). The
// toolkit drives it as a program: update, view, subscriptions.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer_keyboard.h"
#include "editor/gui_context.h"
#include "editor/shell_message.h"
#include "editor_state.h"
#include "osc_buffer.h"
#include "params/organ_params.h"
#include "params/param_write.h"
#include "plugin/note_queue.h"
#include "presets/clipboard.h"
#include "presets/preset_browser.h"
#include "runtime/runtime.h"
#include "shared_values.h"
#include "shell/clipboard_bridge.h"
#include "theme.h"
#include "widgets/drop_sink.h"

namespace ravelino {

using EditorClock = std::chrono::steady_clock;

inline constexpr auto TOAST_TIME = std::chrono::milliseconds(1500);
inline constexpr auto STATUS_TIME = std::chrono::milliseconds(4000);
inline constexpr std::uint8_t PENDING_TICKS = 30;

// A short header message; gone at the first Tick at or after its deadline.
struct Toast {
    std::string_view text;  // "Copied", "Copy failed", "Pasted" or "Paste failed"
    bool error = false;
    EditorClock::time_point deadline;
};

// A line on the FX page, shown while the present moment is before its deadline.
struct StatusLine {
    std::string text;
    bool error = false;
    EditorClock::time_point deadline;
};

// The shared objects a window takes its own references to.
struct EditorHandles {
    std::shared_ptr<OrganParams> params;
    std::shared_ptr<NoteQueue> note_queue;
    std::shared_ptr<tessel::OscBuffer> osc_buffer;
    std::shared_ptr<tessel::SharedValues> mod_source_values;
    std::shared_ptr<tessel::SharedValues> mod_offsets;
    // One value: the tempo in BPM the audio thread last ran at.
    std::shared_ptr<tessel::SharedValues> host_tempo;
};

// Tempo-synced displays assume this when no tempo has been published.
inline constexpr float FALLBACK_TEMPO_BPM = 120.0f;

struct WindowGeometry {
    toolkit::Size logical;
    float scale = 1.0f;
};

// What the editor bridge hands a window besides the shared objects.
struct EditorContext {
    GuiContext* gui = nullptr;  // required
    std::shared_ptr<framework::EditorState> state;
    // The preset text's way to the clipboard; the system clipboard when unset.
    tessel::Clipboard* clipboard = nullptr;
    // The open window's logical size and scale, read when it was resized.
    std::function<std::optional<WindowGeometry>()> window;
    std::function<EditorClock::time_point()> now = [] { return EditorClock::now(); };
};

// SYNTH_PAGE's rule: an optional "+" then one or more decimal digits that
// fit a machine word; anything else (missing, empty, signs, spaces,
// overflow) is 0, the Organ page.
[[nodiscard]] std::size_t parse_start_page(const char* text);
[[nodiscard]] std::size_t start_page_from_env();

// The on-screen keyboard's own note range.
struct KeyboardNotes {
    bool own_range = true;
    std::uint8_t low = 36;
    std::uint8_t high = 96;
};

class RavelinoGui final : public toolkit::Program<ShellMessage>, public trellis::DropSink {
  public:
    // A fresh editor for a window that just opened.
    RavelinoGui(EditorHandles handles, EditorContext context);
    // Ends every gesture still open and releases every note still sounding.
    ~RavelinoGui() override;
    RavelinoGui(const RavelinoGui&) = delete;
    RavelinoGui& operator=(const RavelinoGui&) = delete;

    toolkit::Task<ShellMessage> update(ShellMessage message) override;
    toolkit::Element<ShellMessage> view() override;
    toolkit::Subscription<ShellMessage> subscription() override;
    // With the browser closed: a digest of the parameters and of the
    // window's own state the page shows. What moves between updates is read
    // by the widgets that show it, at every frame notification: the scope,
    // the held keys, the animated displays, and on the FX page the live
    // values under the modulation routes and the rotor phases. With the
    // browser open none, so every update builds the view. The parameters a
    // page does not show, and those its controls and live parts follow by
    // themselves, are left out: an edit to one redraws what shows it, not
    // the page.
    std::optional<std::uint64_t> view_key() override;
    // With the browser closed: a digest of the page's parameters left out of
    // the view key because its controls and live parts follow them.
    std::optional<std::uint64_t> live_key() override;

    // How many value writes the parameters have had so far, from any thread:
    // what was worked out from their values holds while it stays the same.
    [[nodiscard]] std::uint32_t param_writes() const {
        return params->value_writes.load(std::memory_order_acquire);
    }

    [[nodiscard]] GuiContext& gui() { return *context.gui; }
    [[nodiscard]] tessel::Clipboard& clipboard() {
        return context.clipboard ? *context.clipboard : system_bridge_;
    }
    [[nodiscard]] EditorClock::time_point now() const { return context.now(); }
    // The preset parameter's index, 0 (Init) outside 1..50.
    [[nodiscard]] std::uint8_t current_preset() const;
    // The pending choice while set, else the current preset.
    [[nodiscard]] std::uint8_t browser_preset() const;
    // The host tempo the audio thread last saw, for the displays of tempo-synced
    // effects; 120 BPM without a published value or for one that is not a tempo.
    [[nodiscard]] float host_tempo_bpm() const;

    // Hands an edit to the host, keeping count of the gestures it opens.
    void apply_edit(const ParamEdit& edit);
    // Queues a note for the audio thread, keeping count of the notes sounding.
    void send_key_on(std::uint8_t note);
    void send_key_off(std::uint8_t note);

    // A widget dropped mid-gesture or holding a key: close what it left open.
    void gesture_dropped(framework::params::Param& param) override;
    void note_dropped(std::uint8_t note) override;

    std::shared_ptr<OrganParams> params;
    std::shared_ptr<NoteQueue> note_queue;
    std::shared_ptr<tessel::OscBuffer> osc_buffer;
    std::shared_ptr<tessel::SharedValues> mod_source_values;  // held, never read
    std::shared_ptr<tessel::SharedValues> mod_offsets;
    std::shared_ptr<tessel::SharedValues> host_tempo;  // may be null
    EditorContext context;
    std::size_t page = 0;
    tessel::PresetBrowser browser;
    std::uint8_t pending_preset = tessel::no_preset;
    std::uint8_t pending_ticks = 0;
    std::optional<Toast> toast;
    std::optional<StatusLine> status;
    bool preset_modified = false;
    std::optional<std::uint32_t> preset_modified_at;  // param_writes() it was worked out at
    // The current preset's load list, which the values are compared with
    // after every write: built again only when the preset changes.
    std::vector<tessel::ParamWrite> preset_compared;
    std::optional<std::uint8_t> preset_compared_for;
    bool continental = true;
    std::array<bool, 128> held_keys{};
    std::optional<tessel::ComputerKeyboard> computer_keyboard;
    float keyboard_height = 48.0f;
    KeyboardNotes keyboard_notes;
    std::vector<tessel::ModSource> mod_sources = {
        tessel::ModSource::ModWheel, tessel::ModSource::Pedal, tessel::ModSource::PedalLatch};
    toolkit::Color accent = trellis::ACCENT;
    trellis::FxRackState rack;

  private:
    // What each page's view reads of the parameters, and what its controls
    // and live parts follow by themselves.
    std::vector<const framework::params::Param*> organ_page_params_;
    std::vector<const framework::params::Param*> organ_live_params_;
    std::vector<const framework::params::Param*> fx_page_params_;
    std::vector<const framework::params::Param*> fx_live_params_;
    // A digest of some parameters' values and the param_writes() it was taken at.
    struct ValuesDigest {
        std::uint64_t value = 0;
        std::optional<std::uint32_t> at;
    };
    // The list's digest, taken again when a parameter was written since.
    template <class List>
    std::uint64_t digest_values(ValuesDigest& digest, const List& list) const;
    ValuesDigest page_values_;
    ValuesDigest live_values_;
    ValuesDigest fx_values_;
    ValuesDigest fx_live_values_;
    std::vector<framework::params::Param*> open_gestures_;
    std::array<bool, 128> sounding_{};  // on-screen keys whose note-on was queued
    trellis::DropSinkScope drop_sink_{this};
    trellis::SystemClipboardService system_clipboard_;
    trellis::ClipboardBridge system_bridge_{system_clipboard_};
};

// Builds the editor when the host opens the window.
[[nodiscard]] std::unique_ptr<RavelinoGui> shell_new(EditorHandles handles, EditorContext context);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
