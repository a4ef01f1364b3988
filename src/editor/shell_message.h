// The editor's messages: what its subscriptions, widgets and views publish
// and its update handles. Alternatives keep the order of their meaning, so
// a variant index names the message kind.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <cstddef>
#include <cstdint>
#include <variant>

#include "fx_rack/fx_rack_state.h"
#include "param_edit.h"
#include "params/organ_params.h"
#include "presets/preset_browser.h"

namespace ravelino {

using trellis::ParamEdit;

struct Tick {};
struct WindowResized {};
struct KeyOn {
    std::uint8_t note = 0;
};
struct KeyOff {
    std::uint8_t note = 0;
};
struct ComputerKeyEvent {
    enum class Kind : std::uint8_t { Press, Release, ReleaseAll };
    Kind kind = Kind::ReleaseAll;
    char32_t character = 0;  // Press and Release: the key's US-layout character
};

using ShellEvent = std::variant<Tick, WindowResized, tessel::PresetBrowserMessage, KeyOn, KeyOff,
                                ComputerKeyEvent>;

using trellis::FxRackMessage;

struct ClearSlot {
    std::size_t slot = 0;  // 0 or 1
};
using ModulationMessage = std::variant<ParamEdit, ClearSlot>;

struct SetPage {
    std::size_t page = 0;
};
struct CopyPreset {};
struct PastePreset {};
struct SetModel {
    OrganModel model = OrganModel::Continental;
};

using ShellMessage = std::variant<ShellEvent, ParamEdit, SetPage, CopyPreset, PastePreset, SetModel,
                                  FxRackMessage, ModulationMessage>;

// Wrappers that lift child messages into the editor's.
// GCC 12 falsely warns that a moved variant's other alternatives may be uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[nodiscard]] inline ShellMessage event_message(ShellEvent e) {
    return ShellMessage(std::in_place_index<0>, std::move(e));
}
#pragma GCC diagnostic pop
[[nodiscard]] inline ShellMessage param_message(ParamEdit e) {
    return ShellMessage(std::in_place_index<1>, e);
}
[[nodiscard]] inline ShellMessage set_page_message(std::size_t page) {
    return ShellMessage(std::in_place_index<2>, SetPage{page});
}
[[nodiscard]] inline ShellMessage fx_rack_message(FxRackMessage m) {
    return ShellMessage(std::in_place_index<6>, m);
}
[[nodiscard]] inline ShellMessage modulation_message(ModulationMessage m) {
    return ShellMessage(std::in_place_index<7>, std::move(m));
}
[[nodiscard]] inline ShellMessage key_on_message(std::uint8_t note) {
    return event_message(KeyOn{note});
}
[[nodiscard]] inline ShellMessage key_off_message(std::uint8_t note) {
    return event_message(KeyOff{note});
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
