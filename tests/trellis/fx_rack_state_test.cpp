/*
 * Runs the effect rack's update function with lists of messages and checks the action it returns
 * and the state it leaves behind. A drag starts with a grab, follows hover and leave messages over
 * the rows, and ends at a drop, which may return parameter writes for a new chain order. The tests
 * apply those writes to a parameter set and read the order back, so they judge the resulting chain
 * and not the form of the writes.
 */
#include "fx_rack/fx_rack_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellis {
namespace {

using tessel::FxKind;
using tessel::FxParams;
namespace m = fx_rack;

// Distortion sits at index 1 here, so HoverSlot{1} is its own row in the cases below.
constexpr std::array<FxKind, 8> START = {FxKind::Filter, FxKind::Distortion, FxKind::EQ,
                                         FxKind::Chorus, FxKind::Flanger,    FxKind::Delay,
                                         FxKind::Rotary, FxKind::Reverb};

void set_order(FxParams& p, const std::array<FxKind, 8>& order) {
    // The kind parameters hold the enumerator plus one, so the offset has to be added when an
    // order is stored directly.
    for (std::size_t i = 0; i < 8; ++i)
        p.kind[i].set_value(static_cast<std::int32_t>(order[i]) + 1);
}

// The order the writes of a result would leave, or nothing when there are none.
std::optional<std::array<FxKind, 8>> written_order(FxParams& p, const FxRackAction& action) {
    const auto* writes = std::get_if<std::vector<tessel::ParamWrite>>(&action);
    if (!writes) return std::nullopt;
    // A reorder writes all eight slots, even those whose kind stays the same. A fatal assertion
    // cannot stand here, because the function returns a value.
    EXPECT_EQ(writes->size(), 8u);
    // Applying the writes changes the caller's parameters, so each case starts from a fresh set.
    for (const tessel::ParamWrite& w : *writes) w.param->set_normalized(w.normalized);
    std::array<FxKind, 8> out{};
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = tessel::fx_order_slot(tessel::fx_chain_order(p), i);
    return out;
}

std::uint8_t k(FxKind kind) {
    return static_cast<std::uint8_t>(kind);
}

TEST(FxRackUpdate, DropsReorderOrEndTheDragQuietly) {
    struct Case {
        std::string name;
        std::vector<FxRackMessage> messages;
        std::optional<std::array<FxKind, 8>> expected;
    };
    const auto D = FxKind::Distortion;
    // A drop takes the grabbed kind out and puts it in at the hovered index: from 1 to 4, EQ,
    // Chorus and Flanger each move up one place. A leave that names a row other than the hovered
    // one must not clear the hover, as in the third case.
    const Case cases[] = {
        {"down onto the fifth row",
         {m::Grab{k(D)}, m::HoverSlot{1}, m::LeaveSlot{1}, m::HoverSlot{4}, m::Drop{}},
         std::array{FxKind::Filter, FxKind::EQ, FxKind::Chorus, FxKind::Flanger, D, FxKind::Delay,
                    FxKind::Rotary, FxKind::Reverb}},
        {"up onto the first row",
         {m::Grab{k(D)}, m::HoverSlot{0}, m::Drop{}},
         std::array{D, FxKind::Filter, FxKind::EQ, FxKind::Chorus, FxKind::Flanger, FxKind::Delay,
                    FxKind::Rotary, FxKind::Reverb}},
        {"enter the next row before leaving the last",
         {m::Grab{k(D)}, m::HoverSlot{1}, m::HoverSlot{2}, m::LeaveSlot{1}, m::Drop{}},
         std::array{FxKind::Filter, FxKind::EQ, D, FxKind::Chorus, FxKind::Flanger, FxKind::Delay,
                    FxKind::Rotary, FxKind::Reverb}},
        {"own slot", {m::Grab{k(D)}, m::HoverSlot{1}, m::Drop{}}, std::nullopt},
        {"outside the rows",
         {m::Grab{k(D)}, m::HoverSlot{3}, m::LeaveSlot{3}, m::Drop{}},
         std::nullopt},
        {"nothing grabbed", {m::HoverSlot{3}, m::Drop{}}, std::nullopt},
        {"second drop after a reorder",
         {m::Grab{k(D)}, m::HoverSlot{5}, m::Drop{}, m::Drop{}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        FxParams params(tessel::FxSettings{}, tessel::default_fx_order_word);
        set_order(params, START);
        FxRackState state;
        FxRackAction last = std::monostate{};
        // Only the last action is kept. In the case with two drops the first one's writes are
        // thrown away, and the second has no drag left to finish.
        for (const FxRackMessage& msg : c.messages) last = fx_rack_update(state, msg, params);
        EXPECT_EQ(written_order(params, last), c.expected) << c.name;
        EXPECT_FALSE(state.dragging()) << c.name;
    }
}

TEST(FxRackUpdate, GrabSelectsAndEditsPassThrough) {
    FxParams params(tessel::FxSettings{}, tessel::default_fx_order_word);
    FxRackState state;
    EXPECT_EQ(state.selected_kind, k(FxKind::Reverb));
    (void)fx_rack_update(state, m::Grab{k(FxKind::Chorus)}, params);
    EXPECT_EQ(state.selected_kind, k(FxKind::Chorus));
    EXPECT_TRUE(state.dragging());
    (void)fx_rack_update(state, m::Select{k(FxKind::EQ)}, params);
    // Selecting another kind works while the drag is still open.
    EXPECT_EQ(state.selected_kind, k(FxKind::EQ));
    (void)fx_rack_update(state, m::PointerY{37.5f}, params);
    EXPECT_EQ(state.pointer_y, 37.5f);
    const ParamEdit edit = ParamEdit::set_once(params.on_param(FxKind::EQ), 1.0f);
    // A ParamEdit sent as a message comes back unchanged; std::get throws if the action holds
    // another alternative.
    EXPECT_EQ(std::get<ParamEdit>(fx_rack_update(state, edit, params)), edit);
}

}  // namespace
}  // namespace trellis
