/*
 * Builds the parameters, metadata and editor of a plug-in that draws nothing. GuiPlugin::editor()
 * hands its shared log and state to a GuiEditor, whose open() either refuses or records its
 * arguments and returns a FakeWindow writing to that same log. Tests set refuse_open before an
 * open and read the log afterwards.
 */
#include "framework/gui/gui_fake_plugin.h"

#include <array>

#include "params/range.h"

namespace gui_fake {

using namespace framework;
using namespace framework::params;

namespace {
constexpr std::array<const char*, 1> FEATURES = {"instrument"};
}

GuiParams::GuiParams()
    : gain("Gain", 0.5f, FloatRange::skewed(0.0f, 2.0f, 0.5f)),
      octave("Octave", 0, IntRange::linear(-2, 2)) {}

ParamMap GuiParams::param_map() {
    return {{"gain", &gain, ""}, {"octave", &octave, "Voice"}};
}

std::unique_ptr<EditorWindow> GuiEditor::open(const WindowParent& parent,
                                              std::shared_ptr<GuiContext> context, float scale) {
    // Refusing before anything is recorded keeps opened in step with closed, as no window will
    // exist to count its own end.
    if (log_->refuse_open) return nullptr;
    ++log_->opened;
    log_->parent = parent.x11_window;
    log_->open_scale = scale;
    // Copied before the move below, which would leave nothing to record.
    log_->context = context;
    return std::make_unique<FakeWindow>(log_, state_, std::move(context));
}

const PluginInfo& GuiPlugin::info() {
    static const PluginInfo info{
        .name = "Windowed",
        .vendor = "Tests",
        .url = "https://example.org/windowed",
        .manual_url = "https://example.org/windowed",
        .support_url = nullptr,
        .version = "0.0.1",
        .email = "windowed@example.org",
        .clap_id = "org.example.windowed",
        .clap_description = "A fake with an editor window",
        .clap_features = FEATURES,
        .vst3_class_id = {'w', 'i', 'n', 'd', 'o', 'w', 'e', 'd', '_', 'f', 'a', 'k', 'e', '_', 'i',
                          'd'},
        .vst3_subcategories = "Instrument|Synth",
    };
    return info;
}

GuiPlugin::GuiPlugin() : params_(std::make_shared<GuiParams>()) {}

std::unique_ptr<Editor> GuiPlugin::editor() {
    auto handle = std::make_unique<GuiEditor>(log, state);
    // Taken while handle still owns the editor; it dangles once the returned editor is destroyed.
    editor_handle = handle.get();
    return handle;
}

}  // namespace gui_fake
