// How the two modulation slots show on the effect knobs: each knob whose
// control a slot routes into gets a ring spanning the range the routes can
// take it to, a dot at the live modulated value, a tooltip listing the
// routes, and a ring drag that edits the first route's amount. Everything is
// computed from the parameters and the audio side's live offsets; the
// marker is read again at every frame notification, so a view kept between
// updates still shows where the routes take the control.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "elements/container.h"
#include "elements/text.h"
#include "param_edit.h"
#include "params/fx.h"
#include "params/matrix.h"
#include "shared_values.h"
#include "theme.h"
#include "widget/element.h"
#include "widgets/knob.h"

namespace trellis {

// One slot's values as the view reads them.
struct SlotSnapshot {
    tessel::ModSource source = tessel::ModSource::Env1;
    tessel::ModDestination destination = tessel::ModDestination::None;
    float amount = 0.0f;
    std::optional<tessel::ModSource> via;
    bool flip = false;
    bool bypass = false;
    friend bool operator==(const SlotSnapshot&, const SlotSnapshot&) = default;
};

// One slot routed into a given destination.
struct TargetRoute {
    std::size_t slot = 1;  // 1 or 2
    float amount = 0.0f;
    tessel::ModDestination destination = tessel::ModDestination::None;
    tessel::ModSource source = tessel::ModSource::Env1;
    friend bool operator==(const TargetRoute&, const TargetRoute&) = default;
};

// The destination a knob's target index modulates: target + 3 for 0..22,
// Off for a knob that is no destination (255), nothing for anything else.
[[nodiscard]] std::optional<tessel::ModDestination> param_mod_target(std::uint8_t target);

[[nodiscard]] std::array<SlotSnapshot, 2> slot_snapshots(const tessel::ModSlot& first,
                                                         const tessel::ModSlot& second);

// The slots whose destination is `destination` (never Off), in slot order.
[[nodiscard]] std::vector<TargetRoute> routes_into(std::span<const SlotSnapshot> slots,
                                                   tessel::ModDestination destination);

// What the modulated knobs read.
struct ModulationInputs {
    tessel::ModMatrixParams& matrix;
    const tessel::FxParams& fx;
    const tessel::SharedValues* mod_offsets = nullptr;  // none: no live value
};

// What the knob shows of its routes (none when nothing routes into it).
struct KnobModulation {
    KnobRing ring;
    FloatParam* amount = nullptr;  // the first route's amount, dragged on the ring
    std::vector<TargetRoute> routes;
};
[[nodiscard]] std::optional<KnobModulation> knob_modulation(const ModulationInputs& in,
                                                            std::uint8_t target,
                                                            const FloatParam& param);

// A digest of the live offsets at the destinations of `targets` (knob target
// indices) that the slots route into: everything the live values of those
// controls follow between views.
[[nodiscard]] std::uint64_t live_modulation_key(const ModulationInputs& in,
                                                std::span<const std::uint8_t> targets);

// The knob of an effect control with its ring, live value, ring drag and
// routes tooltip; the plain knob when no route reaches its control. The live
// value's marker follows the offsets at every frame notification.
[[nodiscard]] toolkit::Element<ParamEdit> modulated_knob(const ModulationInputs& in,
                                                         std::uint8_t target, Knob knob);

// The control's live normalized value under its routes; nothing when it is
// no destination or no slot routes into it.
[[nodiscard]] std::optional<float> modulated_knob_value(const ModulationInputs& in,
                                                        std::uint8_t target,
                                                        const FloatParam& param);

// "Drag the ring: {source} amount".
[[nodiscard]] std::string ring_drag_text(tessel::ModSource source);

// A round dot in the colour, edged in the colour half blended to black.
template <typename Message>
toolkit::Element<Message> source_dot(Color colour, float diameter) {
    toolkit::container::Style style;
    style.background = colour;
    style.border = {colour_lerp(colour, Color::BLACK, 0.5f), 1.0f,
                    toolkit::Radius::all(diameter / 2.0f)};
    const toolkit::Length side = toolkit::Length::fixed(diameter);
    return toolkit::Container<Message>(toolkit::Space<Message>(side, side))
        .width(side)
        .height(side)
        .style(style);
}

}  // namespace trellis
