/*
 * Turns the two modulation slots into what a knob displays and decides when that display must be
 * built again. Parameter indices are first brought into enum range and copied into plain
 * snapshots, which are filtered by destination into routes. The routes give the ring's span, its
 * colours, the live marker and the tooltip. All of this is worked out from current parameter
 * values on each call and nothing is cached here, so a kept view depends on the digest keys
 * changing whenever an input does.
 */
#include "modulation.h"

#include <algorithm>
#include <bit>
#include <string>

#include "draw_helpers.h"
#include "elements/live.h"
#include "elements/row_column.h"
#include "elements/tooltip.h"
#include "shell/editor_styles.h"
#include "source_colours.h"
#include "widgets/param_binding.h"

namespace trellis {
namespace {

using tessel::ModDestination;
using tessel::ModSource;

constexpr toolkit::Font MONO{"Geist Mono", toolkit::Weight::Normal};
constexpr float TIP_TEXT = 11.0f;
constexpr float CODE_TEXT = 10.5f;

// Index 0, a negative index and one at or past the count all give enumerator 0, so the cast can't
// produce a value outside the enum. destination_of follows the same rule.
ModSource source_of(std::int32_t index) {
    return static_cast<ModSource>(
        index >= 1 && index < static_cast<std::int32_t>(tessel::MOD_SOURCE_COUNT) ? index : 0);
}

ModDestination destination_of(std::int32_t index) {
    return static_cast<ModDestination>(
        index >= 1 && index < static_cast<std::int32_t>(tessel::MOD_DESTINATION_COUNT) ? index : 0);
}

// The values are passed by position, in a different order from SlotSnapshot's own (amount first,
// source fourth), so a change to the order ModRoute takes them in has to be mirrored here.
tessel::ModRoute route_of(const SlotSnapshot& s) {
    return {s.amount, s.destination, s.via, s.source, s.flip, s.bypass};
}

// The parts are appended left to right, each by a one-argument append, so a part must be
// string-like; a number has to be converted first, as route_row does with the slot.
template <typename... Parts>
std::string join(Parts... parts) {
    std::string s;
    (s.append(parts), ...);
    return s;
}

toolkit::Text<ParamEdit> tip_text(std::string text, Color colour) {
    return toolkit::Text<ParamEdit>(std::move(text)).size(TIP_TEXT).line_height(1.3f).color(colour);
}

toolkit::Element<ParamEdit> route_row(const TargetRoute& r) {
    // The rotary's speed and brake switch at a point rather than sweep.
    const bool switched = r.destination == ModDestination::FxRotarySpeed ||
                          r.destination == ModDestination::FxRotaryBrake;
    // The kind affects only how the amount is worded; the amount itself is passed on unchanged.
    const auto kind = switched ? tessel::ModAmountKind::SwitchPoint : tessel::ModAmountKind::Plain;
    toolkit::Row<ParamEdit> badge;
    badge.push(source_dot<ParamEdit>(source_colour(r.source), 3.0f));
    badge.push(toolkit::Text<ParamEdit>(std::string(mod_source_badge(r.source)))
                   .font(MONO)
                   .size(CODE_TEXT)
                   .line_height(1.3f)
                   .color(TEXT_SECONDARY));
    toolkit::Row<ParamEdit> row;
    row.push(std::move(badge).spacing(ui_px_4()).align_items(toolkit::Alignment::Center));
    row.push(tip_text(join(tessel::fmt(r.source), " \u2192 ", tessel::fmt(r.destination)), TEXT));
    row.push(tip_text(tessel::mod_amount_text(kind, r.amount), TEXT).font(MONO));
    row.push(tip_text("slot " + std::to_string(r.slot), TEXT_MUTED));
    return std::move(row).spacing(ui_px_8()).align_items(toolkit::Alignment::Center);
}

// Needs at least one route, as the closing hint reads the front one. That is the route whose
// amount the ring drag edits, so the hint names its source even when a second route is listed.
toolkit::Element<ParamEdit> routes_tooltip(const std::vector<TargetRoute>& routes) {
    toolkit::Column<ParamEdit> column;
    for (const TargetRoute& r : routes) column.push(route_row(r));
    column.push(tip_text(ring_drag_text(routes.front().source), TEXT_MUTED));
    return toolkit::Container<ParamEdit>(std::move(column).spacing(ui_px_4()))
        .padding(toolkit::Padding::symmetric(6.0f, 8.0f))
        .style(tooltip_style());
}

}  // namespace

// With the range given in the header, target 4 gives destination 7, 255 gives None and 30 gives
// nothing. knob_modulation ends up without a result for both of the last two, since routes_into
// returns an empty list for None.
std::optional<ModDestination> param_mod_target(std::uint8_t target) {
    if (target < tessel::MOD_TARGET_COUNT) {
        return static_cast<ModDestination>(target + tessel::FIRST_CONTINUOUS_DESTINATION);
    }
    if (target == NO_MOD_TARGET) return ModDestination::None;
    return std::nullopt;
}

std::array<SlotSnapshot, 2> slot_snapshots(const tessel::ModSlot& first,
                                           const tessel::ModSlot& second) {
    auto snapshot = [](const tessel::ModSlot& s) {
        // The via index is raised to at least 0 before it becomes a size_t; otherwise -1 would
        // wrap to a huge index.
        return SlotSnapshot{
            .source = source_of(s.src.index()),
            .destination = destination_of(s.dst.index()),
            .amount = s.amt.value(),
            .via = tessel::mod_via_source(static_cast<std::size_t>(std::max(s.via.index(), 0))),
            .flip = s.flip.value(),
            .bypass = s.byp.value(),
        };
    };
    return {snapshot(first), snapshot(second)};
}

std::vector<TargetRoute> routes_into(std::span<const SlotSnapshot> slots,
                                     ModDestination destination) {
    std::vector<TargetRoute> routes;
    // An unrouted slot also holds None, so without this return a request for None would list every
    // idle slot as a route.
    if (destination == ModDestination::None) return routes;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const SlotSnapshot& s = slots[i];
        if (s.destination != destination) continue;
        // Slot numbers start at 1, as the tooltip shows them; code that indexes the slots with
        // them subtracts 1 again.
        routes.push_back({i + 1, s.amount, s.destination, s.source});
    }
    return routes;
}

std::string ring_drag_text(ModSource source) {
    return join("Drag the ring: ", tessel::fmt(source), " amount");
}

std::optional<KnobModulation> knob_modulation(const ModulationInputs& in, std::uint8_t target,
                                              const FloatParam& param) {
    const std::optional<ModDestination> d = param_mod_target(target);
    if (!d) return std::nullopt;
    const auto slots = slot_snapshots(*in.matrix.slots[0], *in.matrix.slots[1]);
    std::vector<TargetRoute> routes = routes_into(slots, *d);
    if (routes.empty()) return std::nullopt;

    // A bypassed slot's range is (0, 0): it is listed but widens nothing.
    float lo = 0.0f;
    float hi = 0.0f;
    // The ends are summed separately before they are applied to the base: slot ranges of (-0.2, 0)
    // and (0, 0.5) give lo -0.2 and hi 0.5.
    for (const TargetRoute& r : routes) {
        const auto [low, high] = tessel::mod_slot_range(route_of(slots[r.slot - 1]));
        lo += low;
        hi += high;
    }
    const float base = param_plain_value(param);
    KnobModulation m;
    // Both ends and the marker start from the same base in plain units and are normalized only
    // after modulation, so all three lie on the parameter's own scale.
    m.ring.range_a = param_normalize(param, tessel::modulated_value(in.fx, target, base, lo));
    m.ring.range_b = param_normalize(param, tessel::modulated_value(in.fx, target, base, hi));
    for (const TargetRoute& r : routes) {
        // Alpha is set to 1 before the comparison, so two slots with the same source add one
        // colour, not two.
        const Color c = source_colour(r.source).with_alpha(1.0f);
        if (std::find(m.ring.source_colours.begin(), m.ring.source_colours.end(), c) ==
            m.ring.source_colours.end()) {
            m.ring.source_colours.push_back(c);
        }
    }
    // The destination can't be None here, as the empty route list has already returned. Without
    // live offsets the marker is worked out for an offset of 0.
    const float offset = in.mod_offsets ? in.mod_offsets->get(static_cast<std::size_t>(*d)) : 0.0f;
    m.ring.marker = param_normalize(param, tessel::modulated_value(in.fx, target, base, offset));
    // Points into the matrix and owns nothing, so the matrix must outlive the result. It has to be
    // read before the next line moves the routes away.
    m.amount = &in.matrix.slots[routes.front().slot - 1]->amt;
    m.routes = std::move(routes);
    return m;
}

// Does the full knob_modulation work, routes and colours included, and keeps just the marker.
std::optional<float> modulated_knob_value(const ModulationInputs& in, std::uint8_t target,
                                          const FloatParam& param) {
    const std::optional<KnobModulation> m = knob_modulation(in, target, param);
    if (!m) return std::nullopt;
    return m->ring.marker;
}

// Each value is xored in and then multiplied, so the order of the slots counts. The starting value
// comes back unchanged when there are no live offsets or no slot reaches a listed target.
std::uint64_t live_modulation_key(const ModulationInputs& in,
                                  std::span<const std::uint8_t> targets) {
    std::uint64_t hash = 1469598103934665603ull;
    if (!in.mod_offsets) return hash;
    for (const auto& slot : in.matrix.slots) {
        const ModDestination d = destination_of(slot->dst.index());
        // Target 255 maps to None, as an idle slot does; without the test for None the two would
        // match and the slot would count as shown.
        const bool shown = std::any_of(targets.begin(), targets.end(), [d](std::uint8_t t) {
            return d != ModDestination::None && param_mod_target(t) == d;
        });
        if (!shown) continue;
        const float offset = in.mod_offsets->get(static_cast<std::size_t>(d));
        hash = (hash ^ std::bit_cast<std::uint32_t>(offset)) * 1099511628211ull;
        // Which slot routes there, and how: the controls' live values and
        // rings stand on it.
        hash = (hash ^ static_cast<std::uint64_t>(d)) * 1099511628211ull;
        for (const framework::params::Param* p :
             std::initializer_list<const framework::params::Param*>{
                 &slot->src, &slot->amt, &slot->via, &slot->flip, &slot->byp})
            hash = (hash ^ std::bit_cast<std::uint32_t>(p->normalized())) * 1099511628211ull;
    }
    return hash;
}

toolkit::Element<ParamEdit> modulated_knob(const ModulationInputs& in, std::uint8_t target,
                                           Knob knob) {
    FloatParam* const* param = std::get_if<FloatParam*>(&knob.param());
    // A knob on another kind of parameter, or one that is no destination, is returned as it came,
    // with no rebuilding wrapper. Past this point the target is known to map to a real
    // destination, so the later dereferences need no check.
    if (!param || !param_mod_target(target) || *param_mod_target(target) == ModDestination::None)
        return knob;
    // With the knob and its tooltip built again whenever the offset of its
    // destination moves, the marker follows the audio side between views.
    // Built under the scale the view was built at, as sizes are fixed at build time.
    auto build = [in, target, knob = std::move(knob), param = *param, scale = UiScale::get()] {
        const UiScale::Scope under(scale);
        std::optional<KnobModulation> m = knob_modulation(in, target, *param);
        // The captured knob is copied, not moved, because each later build needs it again.
        if (!m) return toolkit::Element<ParamEdit>(Knob(knob));
        // The list can't be empty here, which routes_tooltip relies on: knob_modulation returns
        // nothing rather than a result without routes.
        toolkit::Element<ParamEdit> tip = routes_tooltip(m->routes);
        return toolkit::Element<ParamEdit>(
            toolkit::Tooltip<ParamEdit>(Knob(knob).ring(std::move(m->ring)).amount(m->amount),
                                        std::move(tip), toolkit::tooltip::Position::Top)
                .gap(4.0f));
    };
    const auto destination = static_cast<std::size_t>(*param_mod_target(target));
    // Built again alone when the routes into it change (a route added,
    // removed, switched or its amount moved), the offset of its destination
    // moves, or, while a slot routes into it, its own value does: the ring,
    // the marker and the tooltip follow the host and the audio side while the
    // view is kept. Without a route the knob shows no ring and follows its
    // value by itself, redrawing its face alone.
    return toolkit::Live<ParamEdit>(
        [in, destination, target, param = *param]() {
            // Anything new that the ring, marker or tooltip comes to depend on must be mixed into
            // this key too, or a kept knob would go on showing the old state. The inputs were
            // captured by copy, but the matrix and effect parameters inside them are references
            // and must outlive the element.
            std::uint64_t key = 1469598103934665603ull;
            const auto add = [&key](std::uint64_t v) { key = (key ^ v) * 1099511628211ull; };
            if (in.mod_offsets) add(std::bit_cast<std::uint32_t>(in.mod_offsets->get(destination)));
            bool routed = false;
            for (const auto& slot : in.matrix.slots) {
                if (destination_of(slot->dst.index()) != *param_mod_target(target)) continue;
                routed = true;
                for (const framework::params::Param* p :
                     std::initializer_list<const framework::params::Param*>{
                         &slot->src, &slot->amt, &slot->via, &slot->flip, &slot->byp})
                    add(std::bit_cast<std::uint32_t>(p->normalized()));
                add(0x5107u);
            }
            if (routed) {
                add(std::bit_cast<std::uint32_t>(param->normalized()));
                add(std::bit_cast<std::uint32_t>(param->modulated_normalized()));
            }
            return key;
        },
        std::move(build));
}

}  // namespace trellis
