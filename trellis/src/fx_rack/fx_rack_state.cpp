/*
 * Turns the rack's messages into changes to FxRackState plus an action for the caller to carry
 * out. Grab records the lifted effect, HoverSlot and LeaveSlot track the slot under the pointer,
 * and Drop combines the two into a new chain order, returned as parameter writes. The state holds
 * no copy of the order: it is read from the parameters when the drop arrives. A slot must still be
 * hovered at that moment, or nothing moves.
 */
#include "fx_rack/fx_rack_state.h"

#include <algorithm>

namespace trellis {
namespace {

// Joins the lambdas of the update into one callable, so std::visit won't compile if a message type
// has no handler.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::array<tessel::FxKind, 8> current_order(const tessel::FxParams& params) {
    const tessel::FxOrderWord word = tessel::fx_chain_order(params);
    std::array<tessel::FxKind, 8> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = tessel::fx_order_slot(word, i);
    return order;
}

FxRackAction drop(FxRackState& state, tessel::FxParams& params) {
    // The grab ends before any check, so a drop that moves nothing still leaves the state
    // undragged.
    const std::uint8_t grabbed = state.grabbed_kind;
    state.grabbed_kind = NO_GRAB;
    if (grabbed == NO_GRAB || !state.hovered_slot) return std::monostate{};
    const std::array<tessel::FxKind, 8> order = current_order(params);
    // The grab names an effect, not a slot, so its present slot has to be looked up.
    const auto found = std::find(order.begin(), order.end(), static_cast<tessel::FxKind>(grabbed));
    if (found == order.end()) return std::monostate{};
    const auto from = static_cast<std::size_t>(found - order.begin());
    const std::size_t to = *state.hovered_slot;
    if (to == from || to >= order.size()) return std::monostate{};
    const std::array<tessel::FxKind, 8> moved = fx_reordered(order, from, to);
    return tessel::fx_order_param_writes(params, moved);
}

}  // namespace

std::array<tessel::FxKind, 8> fx_reordered(std::array<tessel::FxKind, 8> order, std::size_t from,
                                           std::size_t to) {
    if (from >= order.size() || to >= order.size()) return order;
    if (from < to) {
        // Moving slot 1 to slot 3 turns A B C D into A C D B.
        std::rotate(order.begin() + static_cast<std::ptrdiff_t>(from),
                    order.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                    order.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    } else if (to < from) {
        // Moving slot 3 to slot 1 turns A B C D into A D B C.
        std::rotate(order.begin() + static_cast<std::ptrdiff_t>(to),
                    order.begin() + static_cast<std::ptrdiff_t>(from),
                    order.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    }
    return order;
}

FxRackAction fx_rack_update(FxRackState& state, const FxRackMessage& message,
                            tessel::FxParams& params) {
    return std::visit(Overloaded{
                          [](const ParamEdit& edit) -> FxRackAction { return edit; },
                          [&](const fx_rack::Select& m) -> FxRackAction {
                              state.selected_kind = m.kind;
                              return std::monostate{};
                          },
                          [&](const fx_rack::Grab& m) -> FxRackAction {
                              state.selected_kind = m.kind;
                              state.grabbed_kind = m.kind;
                              return std::monostate{};
                          },
                          [&](const fx_rack::PointerY& m) -> FxRackAction {
                              state.pointer_y = m.y;
                              return std::monostate{};
                          },
                          [&](const fx_rack::HoverSlot& m) -> FxRackAction {
                              state.hovered_slot = m.slot;
                              return std::monostate{};
                          },
                          [&](const fx_rack::LeaveSlot& m) -> FxRackAction {
                              // If the next row's HoverSlot arrives before this row's LeaveSlot,
                              // the newer slot must survive, so only a matching one is cleared.
                              if (state.hovered_slot == m.slot) state.hovered_slot.reset();
                              return std::monostate{};
                          },
                          [&](const fx_rack::Drop&) -> FxRackAction { return drop(state, params); },
                      },
                      message);
}

}  // namespace trellis
