// The Organ page in the built bundles' editors, driven with real pointer events through
// the X server: a drawbar dragged in the window moves the parameter the host reads, as
// one gesture. Both formats, on a private Xvfb, with audio running.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/clap_gui_host.h"
#include "host/editor_host_fixture.h"
#include "host/vst3_gui_host.h"
#include "host/x_input.h"
#include "params/param_map.h"

namespace host_tests {
namespace {

using namespace std::chrono_literals;
using ravelino::host::ClapEditor;
using ravelino::host::HostParamEvent;
using ravelino::host::vst3::Vst3Editor;

// The 16' drawbar at 900 x 580: the page starts 3 in from the left and below the 44-high
// header; the drawbar's centre is 28 further in, its track runs from y 162.8 down 191.2.
constexpr double DRAWBAR_X = 31.0;
double drawbar_y(double value) {
    return 162.8 + (1.0 - value) * 191.2;
}

class OrganPageHost : public EditorHostFixture {
  protected:
    template <class Editor, class Plugin>
    std::unique_ptr<Editor> open(Plugin& plugin) {
        std::string error;
        auto editor = Editor::open(plugin, loop, *window, 1.0, error);
        EXPECT_NE(editor, nullptr) << error;
        if (editor) loop.run_for(150ms);
        return editor;
    }

    // Press on the drawbar at half way, pull it up to three quarters, release.
    void drag_drawbar() {
        XInput input(loop, window->id());
        ASSERT_TRUE(input.ok()) << input.error();
        input.drag(DRAWBAR_X, drawbar_y(0.5), 0.0, drawbar_y(0.75) - drawbar_y(0.5));
        input.settle(200ms);
    }
};

TEST_F(OrganPageHost, ClapDrawbarDragMovesTheParameterInOneGesture) {
    ClapPlayer player;
    ASSERT_TRUE(player.start());
    auto editor = open<ClapEditor>(*player.plugin);
    ASSERT_NE(editor, nullptr);
    (void)player.plugin->take_param_events();
    drag_drawbar();
    const auto id = framework::params::clap_param_id("slider_1");
    std::vector<HostParamEvent> events;
    for (const auto& e : player.plugin->take_param_events())
        if (e.id == id) events.push_back(e);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, HostParamEvent::Kind::Begin);
    EXPECT_EQ(events.back().kind, HostParamEvent::Kind::End);
    const auto count = [&](HostParamEvent::Kind k) {
        return std::count_if(events.begin(), events.end(),
                             [k](const auto& e) { return e.kind == k; });
    };
    EXPECT_EQ(count(HostParamEvent::Kind::Begin), 1);
    EXPECT_EQ(count(HostParamEvent::Kind::End), 1);
    // Three quarters of the range, in whatever values the plug-in reports to the host.
    const auto params = player.plugin->params();
    const auto info =
        std::find_if(params.begin(), params.end(), [id](const auto& p) { return p.id == id; });
    ASSERT_NE(info, params.end());
    EXPECT_NEAR(player.plugin->param_value(id).value_or(-1.0),
                info->min + 0.75 * (info->max - info->min), 0.03 * (info->max - info->min));
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(player.audio->failed());
}

TEST_F(OrganPageHost, Vst3DrawbarDragMovesTheParameterInOneGesture) {
    Vst3Player player;
    ASSERT_TRUE(player.start());
    auto editor = open<Vst3Editor>(*player.plugin);
    ASSERT_NE(editor, nullptr);
    player.plugin->handler().edits.clear();
    drag_drawbar();
    const auto id = framework::params::vst3_param_id("slider_1");
    std::string kinds;
    for (const auto& e : player.plugin->handler().edits)
        if (e.id == id) kinds += e.kind;
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), 'b');
    EXPECT_EQ(kinds.back(), 'e');
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'b'), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'e'), 1);
    EXPECT_NEAR(player.plugin->controller()->getParamNormalized(id), 0.75, 0.03);
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(player.audio->failed());
}

}  // namespace
}  // namespace host_tests
