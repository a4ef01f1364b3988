/*
 * Sorts the parameters by which page's view or live parts read them, passes edits and notes on
 * while recording what is still open, and folds the displayed state into hash keys. The
 * constructor builds four parameter lists once, and view_key() and live_key() then pick from them
 * by page. Edits go through apply_edit() and on-screen notes through send_key_on() and
 * send_key_off(), so that the destructor can end or release whatever is left. Updating, drawing
 * and subscriptions are handed to the shell functions with this object as their state.
 */
#include "editor/ravelino_gui.h"

#if RAVELINO_EDITOR

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "editor/key_zones.h"
#include "editor/organ_panel.h"
#include "editor/shell_subscription.h"
#include "editor/shell_update.h"
#include "editor/shell_view.h"

namespace ravelino {

// Accepts the whole text or nothing: "+3" gives 3, while "3a", "-1" and a lone "+" give 0. Null is
// tested first because getenv returns it for an unset variable.
std::size_t parse_start_page(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    if (*p == '+') ++p;
    if (*p == '\0') return 0;
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    std::size_t value = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        const auto digit = static_cast<std::size_t>(*p - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // With a 64-bit size_t, 1844674407370955161 followed by 5 passes and gives exactly the
        // maximum; followed by 6 the limit drops to 1844674407370955160 and the result is 0.
        if (value > (max - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::size_t start_page_from_env() {
    return parse_start_page(std::getenv("SYNTH_PAGE"));
}

RavelinoGui::RavelinoGui(EditorHandles handles, EditorContext ctx)
    : params(std::move(handles.params)),
      note_queue(std::move(handles.note_queue)),
      osc_buffer(std::move(handles.osc_buffer)),
      mod_source_values(std::move(handles.mod_source_values)),
      mod_offsets(std::move(handles.mod_offsets)),
      host_tempo(std::move(handles.host_tempo)),
      context(std::move(ctx)),
      page(start_page_from_env()) {
    if (context.gui != nullptr && context.gui->host_kind() == HostKind::Standalone) {
        computer_keyboard.emplace();
    }
    // Must be filled before the loop below, which puts into the Organ page's list only what is not
    // found here. It reads the params member because the handle it came from has been moved out.
    organ_live_params_ = organ_live_params(*params);
    for (const auto& entry : params->param_map()) {
        const framework::params::Param* p = entry.param;
        const std::string_view id = entry.id;
        const bool effect = id.starts_with("fx_");
        const bool matrix = id.starts_with("mod_");
        // The FX page shows the effects and the matrix, and of the organ only
        // the preset, the model and octave (keyboard and zones) and the pedal
        // hold (beside the slots). Its sections follow the values the host
        // automates by themselves: the numbers through controls and live
        // parts, the switches, choices and routes by building the section
        // that shows them again. What the host cannot automate (the chain's
        // order, the pad's axes) builds the page.
        const bool automatable = p->is_automatable();
        // An effect or matrix parameter, or the pedal hold, lands in exactly one FX list: live
        // when automatable, page otherwise. The preset, model and octave always go to the page
        // list and then carry on to the Organ test, so they can be in lists of both pages.
        if ((effect || matrix || id == "pedal_hold") && automatable) {
            fx_live_params_.push_back(p);
        } else if (effect || matrix || id == "preset" || id == "model" || id == "octave" ||
                   id == "pedal_hold") {
            fx_page_params_.push_back(p);
        }
        // The Organ page shows neither the effects nor the matrix and its pedal hold.
        if (effect || matrix || id == "pedal_hold") continue;
        if (std::find(organ_live_params_.begin(), organ_live_params_.end(), p) ==
            organ_live_params_.end())
            organ_page_params_.push_back(p);
    }
}

// Gestures are ended directly on the context, because apply_edit() would erase from open_gestures_
// while this loop walks it. The context is not null if the list has entries, as apply_edit()
// returns before recording anything without one. The members still exist while this body runs, so
// the queue can take the last note-offs.
RavelinoGui::~RavelinoGui() {
    for (framework::params::Param* p : open_gestures_) context.gui->end_set_parameter(*p);
    open_gestures_.clear();
    for (std::size_t n = 0; n < sounding_.size(); ++n) {
        if (sounding_[n]) send_key_off(static_cast<std::uint8_t>(n));
    }
    // Computer keyboard notes are not recorded in sounding_, so each key is released here and a
    // note is queued only where release() returns one.
    if (computer_keyboard) {
        for (const char c : tessel::ComputerKeyboard::KEYS) {
            if (const auto note = computer_keyboard->release(c))
                push_note_event(*note_queue, *note);
        }
    }
}

// Keeps at most one open gesture per parameter: a repeated Begin and an End with nothing open are
// both dropped before they reach the host. Other kinds of edit pass through without a check for an
// open gesture.
void RavelinoGui::apply_edit(const ParamEdit& edit) {
    if (edit.param == nullptr || context.gui == nullptr) return;
    const auto open = std::find(open_gestures_.begin(), open_gestures_.end(), edit.param);
    if (edit.kind == ParamEdit::Kind::Begin) {
        // A second Begin on an open gesture would nest gestures the host can't pair.
        if (open != open_gestures_.end()) return;
        open_gestures_.push_back(edit.param);
    } else if (edit.kind == ParamEdit::Kind::End) {
        if (open == open_gestures_.end()) return;
        open_gestures_.erase(open);
    }
    apply_param_edit(*context.gui, edit);
}

void RavelinoGui::send_key_on(std::uint8_t note) {
    if (note >= sounding_.size()) return;
    sounding_[note] = true;
    push_note_event(*note_queue,
                    tessel::NoteEvent::note_on(note, tessel::ComputerKeyboard::VELOCITY));
}

void RavelinoGui::send_key_off(std::uint8_t note) {
    if (note >= sounding_.size()) return;
    sounding_[note] = false;
    push_note_event(*note_queue, tessel::NoteEvent::note_off(note));
}

void RavelinoGui::gesture_dropped(framework::params::Param& param) {
    if (std::find(open_gestures_.begin(), open_gestures_.end(), &param) == open_gestures_.end()) {
        return;
    }
    apply_edit(ParamEdit::end(param));
}

// The range test must come first, as it guards the index into sounding_. A key already released
// queues no second note-off.
void RavelinoGui::note_dropped(std::uint8_t note) {
    if (note < sounding_.size() && sounding_[note]) send_key_off(note);
}

toolkit::Task<ShellMessage> RavelinoGui::update(ShellMessage message) {
    return shell_update(*this, std::move(message));
}

toolkit::Element<ShellMessage> RavelinoGui::view() {
    return editor_root_view(*this, {trellis::DESIGN_WIDTH, trellis::DESIGN_HEIGHT});
}

toolkit::Subscription<ShellMessage> RavelinoGui::subscription() {
    return shell_subscription(*this);
}

// Each digest must stay paired with one list, since the cache remembers only the write count and
// not which list it hashed. An unset count never equals a real one, so the first call always
// hashes.
template <class List>
std::uint64_t RavelinoGui::digest_values(ValuesDigest& digest, const List& list) const {
    // Read before the values, so that a write counted during the loop leaves an older count stored
    // and the next call hashes again.
    const std::uint32_t writes = param_writes();
    if (digest.at != writes) {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (const framework::params::Param* p : list)
            hash = (hash ^ std::bit_cast<std::uint32_t>(p->normalized())) * 0x100000001B3ull;
        digest.value = hash;
        digest.at = writes;
    }
    return digest.value;
}

std::optional<std::uint64_t> RavelinoGui::view_key() {
    if (browser.open) return std::nullopt;
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const auto add = [&hash](std::uint64_t v) { hash = (hash ^ v) * 0x100000001B3ull; };
    const auto add_float = [&add](float v) { add(std::bit_cast<std::uint32_t>(v)); };
    // The values are read again only after a write; the host's modulation
    // offsets, which no write counts, every time.
    const auto& shown = page == 0 ? organ_page_params_ : fx_page_params_;
    // Any page other than 0 uses the FX lists, including a larger number taken from the
    // environment. Each page has its own cached digest, so switching pages cannot return the other
    // page's value.
    add(digest_values(page == 0 ? page_values_ : fx_values_, shown));
    for (const framework::params::Param* p : shown) add_float(p->modulation_offset());
    add(0x100u + page);
    add(std::uint64_t{continental} | std::uint64_t{preset_modified} << 1);
    add(pending_preset);
    if (toast) {
        add(std::uint64_t{toast->error} + 2u);
        for (const char c : toast->text) add(static_cast<unsigned char>(c));
    }
    // Packs three fields into separate bits so that they cannot overlap: the defaults 1, 36 and 96
    // give 65536 + 9216 + 96 = 74848.
    add(std::uint64_t{keyboard_notes.own_range} << 16 | std::uint64_t{keyboard_notes.low} << 8 |
        keyboard_notes.high);
    add_float(keyboard_height);
    add_float(accent.r);
    add_float(accent.g);
    add_float(accent.b);
    add_float(accent.a);
    for (const trellis::KeyLabel& label : computer_key_labels(computer_keyboard)) {
        add(std::uint64_t{label.note} << 8 | static_cast<unsigned char>(label.letter));
    }
    if (page == 0) return hash;
    // The FX page: the rack, the tempo its synced displays show, the slot
    // rows' sources and the status line while it shows.
    add(std::uint64_t{rack.selected_kind} << 8 | rack.grabbed_kind);
    // The row under the pointer and the pointer show only while a row is lifted.
    if (rack.dragging()) {
        // Shifted by one so that no hovered slot (0) differs from slot 0 (1).
        add(rack.hovered_slot ? *rack.hovered_slot + 1 : 0);
        add_float(rack.pointer_y);
    }
    for (const float c : {rack.accent.r, rack.accent.g, rack.accent.b, rack.accent.a}) add_float(c);
    add_float(host_tempo_bpm());
    for (const tessel::ModSource s : mod_sources) add(static_cast<std::uint64_t>(s) + 0x200u);
    // The deadline is tested here as well, so the key changes once the line expires even if status
    // is still set.
    if (status && now() < status->deadline) {
        add(std::uint64_t{status->error} + 4u);
        for (const char c : status->text) add(static_cast<unsigned char>(c));
    }
    return hash;
}

// Starts from the cached digest of the values and folds the modulation offsets in afresh on each
// call, because the write count does not cover them.
std::optional<std::uint64_t> RavelinoGui::live_key() {
    if (browser.open) return std::nullopt;
    const auto& live = page == 0 ? organ_live_params_ : fx_live_params_;
    std::uint64_t hash = digest_values(page == 0 ? live_values_ : fx_live_values_, live);
    for (const framework::params::Param* p : live)
        hash = (hash ^ std::bit_cast<std::uint32_t>(p->modulation_offset())) * 0x100000001B3ull;
    return hash;
}

// The range is tested before narrowing to eight bits; otherwise an index of 259 would wrap to 3.
std::uint8_t RavelinoGui::current_preset() const {
    const std::int32_t p = params->preset.index();
    return p >= 1 && p <= 50 ? static_cast<std::uint8_t>(p) : 0;
}

std::uint8_t RavelinoGui::browser_preset() const {
    return pending_preset != tessel::no_preset ? pending_preset : current_preset();
}

// A missing handle is read as 0, which the same test as for NaN, infinite or negative tempos turns
// into the fallback.
float RavelinoGui::host_tempo_bpm() const {
    const float bpm = host_tempo ? host_tempo->get(0) : 0.0f;
    return std::isfinite(bpm) && bpm > 0.0f ? bpm : FALLBACK_TEMPO_BPM;
}

std::unique_ptr<RavelinoGui> shell_new(EditorHandles handles, EditorContext context) {
    return std::make_unique<RavelinoGui>(std::move(handles), std::move(context));
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
