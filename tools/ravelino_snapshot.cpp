// ravelino-snapshot: draws the editor without a window into a PNG file, at a
// logical window size and a host scale, with a steady tone on the scope.
//
//   ravelino-snapshot [--width W] [--height H] [--scale S] [--page N] OUT.png
//   ravelino-snapshot --pages FOLDER [--scale S]
//
// --browser opens the preset browser over the page, as its name button does.
// --effect K selects effect K (0 Filter .. 7 Rotary) in the FX page's rack,
// as a press on its row does; the FX page is --page 1.
//
// --pages writes each page at UI scale 1.0 (900 x 580) and 1.75 (1575 x 1015).
// --set ID=TEXT (repeatable) gives a parameter the value its text reads as in
// a host, before the editor opens: --set model=Compact --set fx_dist_keep=0.5.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_snapshot.h"
#include "editor/ravelino_gui.h"

namespace {

// Stores values as a host would, with nothing to tell.
class HeadlessContext final : public ravelino::GuiContext {
  public:
    void begin_set_parameter(framework::params::Param&) override {}
    void set_parameter_normalized(framework::params::Param& p, float v) override {
        p.set_normalized(v);
    }
    void end_set_parameter(framework::params::Param&) override {}
    ravelino::HostKind host_kind() const override { return ravelino::HostKind::Clap; }
};

int usage() {
    std::fprintf(stderr,
                 "usage: ravelino-snapshot [--width W] [--height H] [--scale S] [--page N] "
                 "[--effect K] [--browser] [--set ID=TEXT]... OUT.png\n"
                 "       ravelino-snapshot --pages FOLDER [--scale S] [--set ID=TEXT]...\n");
    return 2;
}

bool parse_float(const char* text, float& out) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0.0f) return false;
    out = v;
    return true;
}

bool parse_kind(const char* text, std::uint8_t& out) {
    if (text[0] < '0' || text[0] > '7' || text[1] != '\0') return false;
    out = static_cast<std::uint8_t>(text[0] - '0');
    return true;
}

// Sets the parameter named before '=' to the value the text after it reads as.
bool apply_setting(const framework::params::ParamMap& map, std::string_view setting) {
    const std::size_t eq = setting.find('=');
    if (eq == std::string_view::npos) return false;
    framework::params::Param* param = framework::params::find_param(map, setting.substr(0, eq));
    if (param == nullptr) return false;
    const std::optional<float> normalized = param->text_to_normalized(setting.substr(eq + 1));
    if (!normalized) return false;
    param->set_normalized(*normalized);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    float width = 900.0f;
    float height = 580.0f;
    float scale = 1.0f;
    std::size_t page = 0;
    const char* out = nullptr;
    bool browser = false;
    std::optional<std::uint8_t> effect;
    const char* pages = nullptr;
    std::vector<std::string> settings;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--width") == 0 && has_value) {
            if (!parse_float(argv[++i], width)) return usage();
        } else if (std::strcmp(a, "--height") == 0 && has_value) {
            if (!parse_float(argv[++i], height)) return usage();
        } else if (std::strcmp(a, "--scale") == 0 && has_value) {
            if (!parse_float(argv[++i], scale)) return usage();
        } else if (std::strcmp(a, "--page") == 0 && has_value) {
            page = ravelino::parse_start_page(argv[++i]);
        } else if (std::strcmp(a, "--effect") == 0 && has_value) {
            std::uint8_t kind = 0;
            if (!parse_kind(argv[++i], kind)) return usage();
            effect = kind;
        } else if (std::strcmp(a, "--browser") == 0) {
            browser = true;
        } else if (std::strcmp(a, "--set") == 0 && has_value) {
            settings.emplace_back(argv[++i]);
        } else if (std::strcmp(a, "--pages") == 0 && has_value) {
            pages = argv[++i];
        } else if (a[0] != '-' && out == nullptr) {
            out = a;
        } else {
            return usage();
        }
    }
    if ((out == nullptr) == (pages == nullptr)) return usage();

    ravelino::EditorHandles handles{
        std::make_shared<ravelino::OrganParams>(),
        std::make_shared<ravelino::NoteQueue>(),
        std::make_shared<tessel::OscBuffer>(),
        std::make_shared<tessel::SharedValues>(tessel::MOD_SOURCE_COUNT),
        std::make_shared<tessel::SharedValues>(tessel::MOD_OFFSET_COUNT),
        nullptr};  // no host: synced displays show 120 BPM
    const framework::params::ParamMap map = handles.params->param_map();
    for (const std::string& setting : settings) {
        if (!apply_setting(map, setting)) {
            std::fprintf(stderr, "ravelino-snapshot: cannot set %s\n", setting.c_str());
            return usage();
        }
    }
    for (int k = 0; k < 4096; ++k) {
        const float t = static_cast<float>(k) / 48000.0f;
        handles.osc_buffer->push(0.6f * std::sin(2.0f * 3.14159265f * 220.0f * t) +
                                 0.2f * std::sin(2.0f * 3.14159265f * 660.0f * t));
    }
    HeadlessContext context;
    ravelino::EditorContext editor_context;
    editor_context.gui = &context;
    auto gui = ravelino::shell_new(std::move(handles), std::move(editor_context));
    // One frame's tick, as a running host gives: the keyboard takes the model's palette.
    if (!settings.empty()) (void)gui->update(ravelino::event_message(ravelino::Tick{}));
    if (pages != nullptr) {
        const auto written = ravelino::render_editor_pages(*gui, pages, scale);
        if (written.empty()) {
            std::fprintf(stderr, "ravelino-snapshot: cannot write into %s\n", pages);
            return 1;
        }
        for (const auto& path : written) std::printf("%s\n", path.c_str());
        return 0;
    }
    gui->page = page;
    if (effect) (void)gui->update(ravelino::fx_rack_message(trellis::fx_rack::Select{*effect}));
    if (browser) {
        (void)gui->update(
            ravelino::event_message(tessel::PresetBrowserMessage::toggle(gui->current_preset())));
    }
    const auto picture = ravelino::render_editor_png(*gui, {width, height}, scale, out);
    if (!picture) {
        std::fprintf(stderr, "ravelino-snapshot: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %d x %d pixels\n", out, picture->width_px, picture->height_px);
    if (picture->logical.width < width || picture->logical.height < height) {
        // The window laid out at what the pixels hold, as a host's window is.
        std::printf("the window is laid out at %g x %g, the most that %d pixels a side hold at "
                    "scale %g\n",
                    static_cast<double>(picture->logical.width),
                    static_cast<double>(picture->logical.height), toolkit::MAX_SURFACE_SIDE,
                    static_cast<double>(scale));
    }
    return 0;
}
