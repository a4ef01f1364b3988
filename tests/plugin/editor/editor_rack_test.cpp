/*
 * Plays a drag in the effect chain as grab, hover and drop messages to the editor, then checks the
 * calls the fixture's host context recorded, the resulting chain order and the rack's own state.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace ravelino {
namespace {

using editor_test::Call;

TEST(EditorRack, ADropReachesTheHostAsOneGesturePerSlot) {
    editor_test::Fixture f(HostKind::Clap, true);
    auto gui = f.open();
    namespace m = trellis::fx_rack;
    const auto distortion = static_cast<std::uint8_t>(tessel::FxKind::Distortion);
    gui->update(fx_rack_message(m::Grab{distortion}));
    gui->update(fx_rack_message(m::HoverSlot{4}));
    gui->update(fx_rack_message(m::Drop{}));
    // Eight slots with three calls each: slot i owns calls 3i to 3i + 2, so slot 4 begins at 12
    // and ends at 14.
    ASSERT_EQ(f.context.calls.size(), 24u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(f.context.calls[3 * i].kind, Call::Kind::Begin);
        EXPECT_EQ(f.context.calls[3 * i].param, &f.params->fx.kind[i]);
        EXPECT_EQ(f.context.calls[3 * i + 2].kind, Call::Kind::End);
    }
    EXPECT_EQ(tessel::fx_order_slot(tessel::fx_chain_order(f.params->fx), 4),
              tessel::FxKind::Distortion);
    EXPECT_EQ(gui->rack.selected_kind, distortion);
    EXPECT_FALSE(gui->rack.dragging());
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
