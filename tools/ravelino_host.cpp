// ravelino-host: loads a built .clap as a host does and inspects or drives it.
//   info <bundle>
//   render <bundle> <out.wav> [--rate R] [--block B] [--seconds S] [--notes
//   "start_s:note:dur_s,..."] save-state <bundle> <file> load-state <bundle> <file>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "host/info_json.h"
#include "host/plugin_host.h"
#include "host/render.h"

namespace {

using namespace ravelino::host;

int usage() {
    std::cerr << "usage:\n"
                 "  ravelino-host info <bundle>\n"
                 "  ravelino-host render <bundle> <out.wav> [--rate R] [--block B] [--seconds S]"
                 " [--notes \"start_s:note:dur_s,...\"]\n"
                 "  ravelino-host save-state <bundle> <file>\n"
                 "  ravelino-host load-state <bundle> <file>\n";
    return 2;
}

int fail(const std::string& message) {
    std::cerr << "ravelino-host: " << message << '\n';
    return 1;
}

struct Loaded {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<HostedPlugin> plugin;
};

bool load(const std::string& path, Loaded& loaded, std::string& error) {
    loaded.library = PluginLibrary::open(path, error);
    if (!loaded.library) return false;
    loaded.plugin = HostedPlugin::create(*loaded.library, "", error);
    return loaded.plugin != nullptr;
}

template <class T>
bool parse_option(const std::string& text, T& out) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

int run_render(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage();
    RenderSettings settings;
    std::string notes_text = "0:60:1";
    for (std::size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        bool ok = true;
        if (option == "--rate") {
            ok = parse_option(value, settings.sample_rate) && std::isfinite(settings.sample_rate) &&
                 settings.sample_rate > 0;
        } else if (option == "--block") {
            ok = parse_option(value, settings.block) && settings.block > 0;
        } else if (option == "--seconds") {
            ok = parse_option(value, settings.seconds) && std::isfinite(settings.seconds) &&
                 settings.seconds >= 0;
        } else if (option == "--notes") {
            notes_text = value;
        } else {
            return usage();
        }
        if (!ok) return fail("bad value for " + option + ": " + value);
    }
    std::string error;
    const auto notes = parse_note_list(notes_text, error);
    if (!notes) return fail(error);
    Loaded loaded;
    if (!load(args[0], loaded, error)) return fail(error);
    const auto audio = render_notes(*loaded.plugin, *notes, settings, error);
    if (!audio) return fail(error);
    if (!write_wav_f32(args[1], *audio,
                       static_cast<std::uint32_t>(std::lround(settings.sample_rate)), error)) {
        return fail(error);
    }
    return 0;
}

int run_save_state(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage();
    std::string error;
    Loaded loaded;
    if (!load(args[0], loaded, error)) return fail(error);
    const auto state = loaded.plugin->save_state();
    if (!state) return fail("the plug-in could not save its state");
    std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
    file.write(state->data(), static_cast<std::streamsize>(state->size()));
    if (!file) return fail("cannot write " + args[1]);
    return 0;
}

int run_load_state(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage();
    std::ifstream file(args[1], std::ios::binary);
    if (!file) return fail("cannot open " + args[1]);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::string error;
    Loaded loaded;
    if (!load(args[0], loaded, error)) return fail(error);
    if (!loaded.plugin->load_state(bytes))
        return fail("the plug-in refused the state in " + args[1]);
    std::cout << describe_params(*loaded.plugin).dump(2) << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "info") {
            if (args.size() != 1) return usage();
            std::string error;
            Loaded loaded;
            if (!load(args[0], loaded, error)) return fail(error);
            std::cout << describe_plugin(*loaded.plugin).dump(2) << '\n';
            return 0;
        }
        if (command == "render") return run_render(args);
        if (command == "save-state") return run_save_state(args);
        if (command == "load-state") return run_load_state(args);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usage();
}
