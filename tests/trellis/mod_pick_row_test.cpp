/*
 * Checks that a modulation slot's pick list turns a choice into a single parameter edit, and how
 * the list is styled in each status. A small program shows one list and records the edits it
 * receives; clicks at computed positions open the menu and pick an option. The style test calls
 * the style function directly, without a runtime.
 */
#include "shell/mod_pick_row.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "elements/elements.h"
#include "runtime/runtime.h"

namespace trellis {
namespace {

using tessel::ModDestination;
using tessel::ModSource;

// Shows whatever build returns and keeps each edit without applying it, so the slot's parameters
// stay as they were from one row to the next. The view calls build unchecked, so build has to be
// set before the Runtime is created.
class EditRecorder final : public toolkit::Program<ParamEdit> {
  public:
    std::function<toolkit::Element<ParamEdit>()> build;
    std::vector<ParamEdit> edits;
    toolkit::Task<ParamEdit> update(ParamEdit e) override {
        edits.push_back(e);
        return {};
    }
    toolkit::Element<ParamEdit> view() override {
        return toolkit::Container<ParamEdit>(build()).padding(10.0f);
    }
};

// Button events carry no position, so the move has to come first to place the pointer.
void click(toolkit::Runtime<ParamEdit>& rt, float x, float y) {
    rt.push_event(toolkit::mouse::CursorMoved{{x, y}});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.process();
}

// The pick list sits at (10, 10); its options open below it, 11 x 1.3 + 8 high each.
float option_y(std::size_t i) {
    // Option centres follow from this: the list ends at 10 + 14.3 + 8 = 32.3, which puts option 0
    // at 44.45 and option 1 at 66.75.
    const float list_bottom = 10.0f + 11.0f * 1.3f + 8.0f;
    return list_bottom + 1.0f + (11.0f * 1.3f + 8.0f) * (static_cast<float>(i) + 0.5f);
}

TEST(ModPickRow, PickingAnEntryPublishesOneSetOnceOfItsIndex) {
    tessel::ModMatrixParams matrix;
    tessel::ModSlot& slot = *matrix.slots[0];
    const std::vector<ModSource> sources = {ModSource::ModWheel, ModSource::Pedal,
                                            ModSource::PedalLatch};
    std::vector<ModDestination> targets;
    // Starts at 1, so option i stands for destination i + 1: picking option 4 must publish 5/25.
    for (std::size_t d = 1; d < tessel::MOD_DESTINATION_COUNT; ++d)
        targets.push_back(static_cast<ModDestination>(d));
    // The value comes from the entry's place in its whole enum, not in the menu: Pedal is option 1
    // here but has index 11, so 11/12 is expected.
    const struct {
        bool source_form;
        std::size_t option;
        framework::params::Param* param;
        float value;
    } rows[] = {
        {true, 1, &slot.src, 11.0f / 12.0f},  // Pedal
        {true, 0, &slot.src, 6.0f / 12.0f},   // Mod wheel
        {false, 0, &slot.dst, 1.0f / 25.0f},  // Rotary speed
        {false, 4, &slot.dst, 5.0f / 25.0f},  // Filter mix
    };
    for (const auto& row : rows) {
        EditRecorder app;
        app.build = [&] {
            return row.source_form
                       ? mod_pick_row(sources, static_cast<std::size_t>(ModSource::PedalLatch),
                                      ACCENT, slot.src, 87.0f, 3.0f)
                       : mod_pick_row(targets, 0, ACCENT, slot, 150.0f);
        };
        toolkit::Runtime<ParamEdit> rt(app, {400, 700}, 1.0f);
        EXPECT_EQ(toolkit::Layout(rt.ui().layout()).child(0).bounds().width,
                  row.source_form ? 87.0f : 150.0f);
        // The point (40, 20) lies inside the closed list at either width. Opening the menu must
        // not publish anything by itself.
        click(rt, 40.0f, 20.0f);  // opens the menu
        EXPECT_TRUE(app.edits.empty());
        click(rt, 40.0f, option_y(row.option));
        ASSERT_EQ(app.edits.size(), 1u) << row.option;
        EXPECT_EQ(app.edits[0].kind, ParamEdit::Kind::SetOnce);
        EXPECT_EQ(app.edits[0].param, row.param);
        EXPECT_NEAR(app.edits[0].value, row.value, 1e-6f);
    }
}

TEST(ModPickRow, OpenedListsArePushedInAndEdgedInTheirColour) {
    using S = toolkit::pick_list::Status;
    const Color c = Color::rgb8(230, 196, 74);
    // Throws if the background is not a linear gradient, which fails the test.
    const auto face = [](const toolkit::pick_list::Style& s) {
        return std::get<toolkit::LinearGradient>(s.background);
    };
    EXPECT_EQ(panel_pick_list_style(c, S::Active).border.color, Color::BLACK.with_alpha(0.45f));
    EXPECT_EQ(panel_pick_list_style(c, S::Hovered).border.color, c.with_alpha(0.6f));
    // An opened list swaps the two face colours, dark at the top and light at the bottom, and so
    // looks pressed in.
    EXPECT_EQ(face(panel_pick_list_style(c, S::Opened)).stops[1].color, PANEL_BOTTOM);
    EXPECT_EQ(face(panel_pick_list_style(c, S::Opened)).stops[2].color, PANEL_TOP);
    // The lit top edge: 7 % towards white above the face's own top.
    const toolkit::LinearGradient hovered = face(panel_pick_list_style(c, S::Hovered));
    EXPECT_EQ(hovered.stops[0].color, colour_lerp(hovered.stops[1].color, Color::WHITE, 0.07f));
    EXPECT_EQ(hovered.stops[1].color, colour_lerp(PANEL_TOP, Color::WHITE, 0.08f));
}

}  // namespace
}  // namespace trellis
