#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/shell_subscription.h"
#include "editor_fixture.h"
#include "presets/preset_params.h"
#include "shell/preset_browser_view.h"

namespace ravelino {
namespace {

using tessel::FactoryPreset;
using toolkit::keyboard::Named;

constexpr auto u8 = [](FactoryPreset p) { return static_cast<std::uint8_t>(p); };

toolkit::Event key(Named k) {
    return toolkit::keyboard::KeyPressed{
        {k, ""}, toolkit::keyboard::Code::Unidentified, {}, "", false};
}

// What the tasks' operations do to a list scrolled to `offset` with a
// viewport of `height`, and whether they focus the search field.
struct OperationsSeen {
    std::optional<float> list_offset;
    bool search_focused = false;
};

class ListProbe final : public toolkit::ScrollTarget {
  public:
    float y = 0.0f;
    void scroll_to(float offset) override { y = offset; }
    float offset() const override { return y; }
};

class FieldProbe final : public toolkit::Focusable {
  public:
    bool focused = false;
    bool is_focused() const override { return focused; }
    void focus() override { focused = true; }
    void unfocus() override { focused = false; }
};

OperationsSeen run_operations(toolkit::Task<ShellMessage>& task, float offset, float height) {
    ListProbe list;
    list.y = offset;
    FieldProbe field;
    const toolkit::Id list_id{std::string(trellis::preset_browser_list_id)};
    const toolkit::Id field_id{std::string(tessel::preset_browser_search_id)};
    for (const auto& op : task.operations()) {
        op->scrollable(list, &list_id, {0, 0, 500, height}, {0, 0, 500, 51 * 26.0f});
        op->focusable(field, &field_id);
    }
    OperationsSeen seen;
    if (list.y != offset) seen.list_offset = list.y;
    seen.search_focused = field.focused;
    return seen;
}

// A key pressed while the search field holds the focus, through the
// editor's subscriptions and into its update; the tasks it returned.
std::vector<toolkit::Task<ShellMessage>> press(RavelinoGui& gui, Named k) {
    std::vector<ShellMessage> messages;
    shell_subscription(gui).collect(key(k), toolkit::Status::Captured, messages);
    std::vector<toolkit::Task<ShellMessage>> tasks;
    for (ShellMessage& m : messages) tasks.push_back(gui.update(std::move(m)));
    return tasks;
}

bool sounds_like(OrganParams& params, FactoryPreset p) {
    return !tessel::params_differ_from_writes(
        tessel::preset_param_writes(tessel::preset_data(p), params.preset_targets(), u8(p)));
}

TEST(PresetNavigation, ArrowsAuditionThroughTheHostEscapeGoesBackEnterKeeps) {
    editor_test::Fixture f(HostKind::Clap, true);  // the host applies every value
    auto gui = f.open();
    f.params->preset.set_index(u8(FactoryPreset::SubBass));
    gui->update(event_message(tessel::PresetBrowserMessage::toggle(u8(FactoryPreset::SubBass))));
    ASSERT_TRUE(gui->browser.open);

    // Listing order starts Init, Compact Init, Sub Bass, Garage, Flute...
    press(*gui, Named::ArrowDown);
    EXPECT_EQ(f.params->preset.index(), u8(FactoryPreset::Garage));
    EXPECT_TRUE(sounds_like(*f.params, FactoryPreset::Garage));
    press(*gui, Named::ArrowDown);
    EXPECT_EQ(f.params->preset.index(), u8(FactoryPreset::Flute));
    EXPECT_TRUE(sounds_like(*f.params, FactoryPreset::Flute));
    press(*gui, Named::ArrowUp);
    EXPECT_EQ(f.params->preset.index(), u8(FactoryPreset::Garage));

    // Escape, even with the field focused, returns to the sound it opened on.
    press(*gui, Named::Escape);
    EXPECT_FALSE(gui->browser.open);
    EXPECT_EQ(f.params->preset.index(), u8(FactoryPreset::SubBass));
    EXPECT_TRUE(sounds_like(*f.params, FactoryPreset::SubBass));
    // Closed: the arrows step nothing.
    EXPECT_TRUE(press(*gui, Named::ArrowDown).empty());

    // Enter in the field submits once; the auditioned sound stays.
    gui->update(event_message(tessel::PresetBrowserMessage::toggle(u8(FactoryPreset::SubBass))));
    press(*gui, Named::ArrowDown);
    f.context.calls.clear();
    EXPECT_TRUE(press(*gui, Named::Enter).empty());  // captured by the field
    gui->update(event_message(tessel::PresetBrowserMessage::submit()));
    EXPECT_FALSE(gui->browser.open);
    EXPECT_TRUE(f.context.calls.empty());
    EXPECT_EQ(f.params->preset.index(), u8(FactoryPreset::Garage));
    EXPECT_TRUE(sounds_like(*f.params, FactoryPreset::Garage));
}

TEST(PresetNavigation, TheAuditionedRowStaysInView) {
    editor_test::Fixture f;
    auto gui = f.open();
    const float viewport = 130.0f;  // five rows
    // Opening on the last sound scrolls down to it and focuses the field.
    f.params->preset.set_index(u8(FactoryPreset::EchoFlute));
    const auto band = trellis::preset_row_band(gui->browser, u8(FactoryPreset::EchoFlute));
    ASSERT_TRUE(band);
    auto opened =
        gui->update(event_message(tessel::PresetBrowserMessage::toggle(gui->current_preset())));
    OperationsSeen seen = run_operations(opened, 0.0f, viewport);
    EXPECT_TRUE(seen.search_focused);
    EXPECT_EQ(seen.list_offset, band->second - viewport);

    // Down wraps to the first row: the list scrolls back to the top.
    auto tasks = press(*gui, Named::ArrowDown);
    ASSERT_EQ(tasks.size(), 1u);
    seen = run_operations(tasks[0], band->second - viewport, viewport);
    EXPECT_EQ(seen.list_offset, 0.0f);
    EXPECT_FALSE(seen.search_focused);

    // A step to a row already in view leaves the list where it is.
    tasks = press(*gui, Named::ArrowDown);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(run_operations(tasks[0], 0.0f, viewport).list_offset, std::nullopt);
}

// A press on Clear takes the keyboard from the search field; the update
// gives it back and leaves the list where the user scrolled it.
TEST(PresetNavigation, ClearingTheFiltersKeepsTypingInTheSearchField) {
    editor_test::Fixture f;
    auto gui = f.open();
    (void)gui->update(event_message(tessel::PresetBrowserMessage::toggle(gui->current_preset())));
    (void)gui->update(event_message(tessel::PresetBrowserMessage::search("flute")));
    (void)gui->update(event_message(tessel::PresetBrowserMessage::toggle_tag(5)));
    auto cleared = gui->update(event_message(tessel::PresetBrowserMessage::clear_filters()));
    EXPECT_TRUE(tessel::preset_filter_is_empty(gui->browser));
    const OperationsSeen seen = run_operations(cleared, 260.0f, 130.0f);
    EXPECT_TRUE(seen.search_focused);
    EXPECT_EQ(seen.list_offset, std::nullopt);
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
