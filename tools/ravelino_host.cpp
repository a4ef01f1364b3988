// ravelino-host: loads a built .clap as a host does and inspects or drives it.
//   info <bundle>
//   render <bundle> <out.wav> [--rate R] [--block B] [--seconds S] [--notes
//   "start_s:note:dur_s,..."] save-state <bundle> <file> load-state <bundle> <file>
//   editor <bundle.clap|bundle.vst3> <out.png> [--seconds S] [--size WxH] [--hold K,K,...]
//          [--block N] [--state FILE] [--ticks-from S] [--automate ID | --automate-all N]
//   idle-loop <seconds>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/automation.h"
#include "host/clap_gui_host.h"
#include "host/info_json.h"
#include "host/plugin_host.h"
#include "host/render.h"
#include "host/vst3_gui_host.h"
#include "host/vst3_host.h"
#include "host/x11_host_window.h"

namespace {

using namespace ravelino::host;

int usage() {
    std::cerr << "usage:\n"
                 "  ravelino-host info <bundle>\n"
                 "  ravelino-host render <bundle> <out.wav> [--rate R] [--block B] [--seconds S]"
                 " [--notes \"start_s:note:dur_s,...\"]\n"
                 "  ravelino-host save-state <bundle> <file>\n"
                 "  ravelino-host load-state <bundle> <file>\n"
                 "  ravelino-host editor <bundle.clap|bundle.vst3> <out.png> [--seconds S]"
                 " [--size WxH] [--hold K,K,...] [--block N] [--state FILE] [--ticks-from S]"
                 " [--automate ID | --automate-all N]\n"
                 "  ravelino-host idle-loop <seconds>\n";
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

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

int run_load_state(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage();
    const auto bytes = read_file(args[1]);
    if (!bytes) return fail("cannot open " + args[1]);
    std::string error;
    Loaded loaded;
    if (!load(args[0], loaded, error)) return fail(error);
    if (!loaded.plugin->load_state(*bytes))
        return fail("the plug-in refused the state in " + args[1]);
    // The main loop's next pass, where the plug-in tells the host of the new values.
    loaded.plugin->run_main_thread_callback();
    std::cout << describe_params(*loaded.plugin).dump(2) << '\n';
    return 0;
}

// Plays blocks of held notes at the pace of real time on a thread of its own, as a
// host's audio thread would while the editor is open.
class AudioThread {
  public:
    static constexpr double RATE = 48000.0;

    AudioThread(std::uint32_t frames, std::function<bool(bool first)> block)
        : thread_([this, frames, block = std::move(block)] {
              const auto period = std::chrono::microseconds(static_cast<long>(1e6 * frames / RATE));
              auto next = std::chrono::steady_clock::now();
              for (bool first = true; !stop_.load(); first = false) {
                  if (!block(first)) failed_.store(true);
                  next += period;
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~AudioThread() {
        stop_.store(true);
        thread_.join();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;
    [[nodiscard]] bool failed() const { return failed_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

constexpr int HELD_KEY = 60;
constexpr std::size_t MAX_HELD_KEYS = 16;

// What the editor command was asked for besides the bundle and the picture.
struct EditorOptions {
    double seconds = 1.0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;  // physical pixels
    std::vector<int> held = {HELD_KEY};                           // keys held from the start
    std::uint32_t block = 256;                                    // frames per audio block
    std::string state;  // a saved state loaded before the editor opens; empty: none
    // From this many seconds on, the editor's ticks are timed and summed up at the end.
    std::optional<double> ticks_from;
    // The parameter (text id) the audio thread automates, one value a block; empty: none.
    std::string automate;
    // Values a block over every automatable parameter in turn; 0: none.
    std::size_t automate_all = 0;
};

// The lanes the options ask for, from the parameters the plug-in lists (in its order):
// `lane_of` gives a parameter's lane, or nothing when the host may not automate it.
// False with `error` filled when the named parameter is missing or not automatable.
template <class Info, class LaneOf>
bool plan_automation(const EditorOptions& options, const std::vector<Info>& params,
                     std::uint32_t named_id, LaneOf lane_of, AutomationPlan& plan,
                     std::string& error) {
    if (!options.automate.empty()) {
        const auto it = std::find_if(params.begin(), params.end(),
                                     [&](const Info& p) { return p.id == named_id; });
        if (it == params.end()) {
            error = "the plug-in has no parameter " + options.automate;
            return false;
        }
        const std::optional<AutomationLane> lane = lane_of(*it);
        if (!lane) {
            error = "the parameter " + options.automate + " is not automatable";
            return false;
        }
        plan = AutomationPlan::single(*lane);
    } else if (options.automate_all > 0) {
        std::vector<AutomationLane> lanes;
        for (const Info& p : params) {
            if (const std::optional<AutomationLane> lane = lane_of(p)) lanes.push_back(*lane);
        }
        plan = AutomationPlan::in_turn(std::move(lanes), options.automate_all);
    }
    return true;
}

// Where block `index` starts; its lanes' values are taken there and sent at offset 0.
double block_seconds(std::uint64_t index, std::uint32_t frames) {
    return static_cast<double>(index) * frames / AudioThread::RATE;
}

// Resizes the open editor to the size asked, as a host does when its window is dragged
// larger or smaller; the plug-in may adjust it.
template <class Editor>
bool apply_size(Editor& editor, const EditorOptions& options) {
    if (!options.size) return true;
    if (!editor.resize(options.size->first, options.size->second)) {
        std::cerr << "ravelino-host: the editor refused the size " << options.size->first << " x "
                  << options.size->second << '\n';
        return false;
    }
    return true;
}

// Runs the open editor for the time asked, then saves what the window shows; with
// `ticks_from`, the ticks after that time are summed up on standard output.
int show_and_capture(RunLoop& loop, X11HostWindow& window, const EditorOptions& options,
                     const std::string& png, const AudioThread& audio) {
    const auto ms = [](double s) { return std::chrono::milliseconds(std::lround(s * 1000.0)); };
    if (options.ticks_from && *options.ticks_from < options.seconds) {
        loop.run_for(ms(*options.ticks_from));
        loop.reset_times();
        loop.run_for(ms(options.seconds - *options.ticks_from));
        const RunLoop::CallbackTimes& t = loop.timer_times();
        std::printf("editor ticks %zu mean %.3f ms max %.3f ms\n", t.count, t.mean_ms(), t.max_ms);
    } else {
        loop.run_for(ms(options.seconds));
    }
    std::string error;
    const auto shot = window.capture(error);
    if (!shot) return fail(error);
    if (!shot->write_png(png, error)) return fail(error);
    if (audio.failed()) std::cerr << "ravelino-host: warning: an audio block failed\n";
    std::cout << "wrote " << png << " (" << shot->width() << " x " << shot->height() << ")\n";
    return 0;
}

int run_editor_clap(const std::string& bundle, const std::string& png, const EditorOptions& options,
                    RunLoop& loop, X11HostWindow& window) {
    std::string error;
    Loaded loaded;
    if (!load(bundle, loaded, error)) return fail(error);
    HostedPlugin& plugin = *loaded.plugin;
    if (!options.state.empty() && !plugin.load_state(options.state))
        return fail("the plug-in refused the state");
    if (!plugin.activate(AudioThread::RATE, options.block))
        return fail("the plug-in refused to activate");
    AutomationPlan plan({}, 0);
    if (!plan_automation(options, plugin.params(), clap_id_of(options.automate), clap_lane, plan,
                         error)) {
        return fail(error);
    }
    std::vector<std::vector<float>> out(2, std::vector<float>(options.block));
    std::vector<HostEvent> events;
    events.reserve(options.held.size() + plan.per_block());
    std::uint64_t index = 0;
    const AudioThread audio(options.block, [&](bool first) {
        events.clear();
        if (first) {
            for (const int key : options.held) events.push_back(HostEvent::note_on(0, key, 0.8));
        }
        plan.for_block(index, block_seconds(index, options.block), [&](clap_id id, double value) {
            events.push_back(HostEvent::param(0, id, value));
        });
        ++index;
        return plugin.process(options.block, events, out) != CLAP_PROCESS_ERROR;
    });
    auto editor = ClapEditor::open(plugin, loop, window, 1.0, error);
    if (!editor) return fail(error);
    if (!apply_size(*editor, options)) return 1;
    return show_and_capture(loop, window, options, png, audio);
}

int run_editor_vst3(const std::string& bundle, const std::string& png, const EditorOptions& options,
                    RunLoop& loop, X11HostWindow& window) {
    std::string error;
    auto library = vst3::Vst3Library::open(bundle, error);
    if (!library) return fail(error);
    auto plugin = vst3::Vst3Plugin::create(*library, error);
    if (!plugin) return fail(error);
    if (!options.state.empty() && plugin->load_state(options.state) != Steinberg::kResultOk)
        return fail("the plug-in refused the state");
    if (!plugin->activate(AudioThread::RATE, options.block))
        return fail("the plug-in refused to activate");
    AutomationPlan plan({}, 0);
    if (!plan_automation(options, plugin->params(), vst3_id_of(options.automate), vst3_lane, plan,
                         error)) {
        return fail(error);
    }
    std::vector<std::vector<float>> out(2, std::vector<float>(options.block));
    vst3::EventList events;
    vst3::ParameterChanges changes;
    std::uint64_t index = 0;
    const AudioThread audio(options.block, [&](bool first) {
        events.clear();
        if (first) {
            for (const int key : options.held) events.note_on(0, key, 0.8f);
        }
        changes.clear();
        plan.for_block(
            index, block_seconds(index, options.block),
            [&](Steinberg::Vst::ParamID id, double value) { changes.add(id, 0, value); });
        ++index;
        return plugin->process(options.block, &events, &changes, out) == Steinberg::kResultOk;
    });
    auto editor = vst3::Vst3Editor::open(*plugin, loop, window, 1.0, error);
    if (!editor) return fail(error);
    if (!apply_size(*editor, options)) return 1;
    return show_and_capture(loop, window, options, png, audio);
}

// "WxH" with two whole numbers from 1 to 16384.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_size(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    std::uint32_t width = 0, height = 0;
    if (!parse_option(text.substr(0, x), width) || !parse_option(text.substr(x + 1), height) ||
        width == 0 || height == 0 || width > 16384 || height > 16384) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
}

// "K,K,..." with one to sixteen keys from 0 to 127.
std::optional<std::vector<int>> parse_keys(const std::string& text) {
    std::vector<int> keys;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        int key = -1;
        if (!parse_option(text.substr(start, comma - start), key) || key < 0 || key > 127 ||
            keys.size() == MAX_HELD_KEYS) {
            return std::nullopt;
        }
        keys.push_back(key);
        start = comma + 1;
    }
    return keys;
}

// Opens the editor of a .clap or .vst3 in a window on $DISPLAY while notes play, resizes
// it when asked, and saves a screenshot after the given time.
int run_editor(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() % 2 != 0) return usage();
    EditorOptions options;
    for (std::size_t i = 2; i < args.size(); i += 2) {
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        if (name == "--seconds") {
            if (!parse_option(value, options.seconds) || !std::isfinite(options.seconds) ||
                options.seconds < 0.0 || options.seconds > 3600.0) {
                return fail("bad value for --seconds: " + value);
            }
        } else if (name == "--size") {
            options.size = parse_size(value);
            if (!options.size) return fail("bad value for --size (WxH): " + value);
        } else if (name == "--hold") {
            const auto keys = parse_keys(value);
            if (!keys) return fail("bad value for --hold (K,K,... of 0 to 127): " + value);
            options.held = *keys;
        } else if (name == "--block") {
            if (!parse_option(value, options.block) || options.block == 0 || options.block > 8192) {
                return fail("bad value for --block (1 to 8192): " + value);
            }
        } else if (name == "--state") {
            const auto bytes = read_file(value);
            if (!bytes) return fail("cannot open " + value);
            options.state = *bytes;
        } else if (name == "--ticks-from") {
            double from = 0.0;
            if (!parse_option(value, from) || !std::isfinite(from) || from < 0.0)
                return fail("bad value for --ticks-from: " + value);
            options.ticks_from = from;
        } else if (name == "--automate") {
            if (value.empty()) return fail("--automate takes a parameter id");
            options.automate = value;
        } else if (name == "--automate-all") {
            if (!parse_option(value, options.automate_all) || options.automate_all == 0 ||
                options.automate_all > 1024) {
                return fail("bad value for --automate-all (1 to 1024): " + value);
            }
        } else {
            return usage();
        }
    }
    if (!options.automate.empty() && options.automate_all > 0)
        return fail("--automate and --automate-all exclude each other");
    std::string error;
    auto window = X11HostWindow::open(nullptr, 320, 200, "ravelino-host", error);
    if (!window) return fail(error);
    RunLoop loop;
    loop.add_fd(window->fd(), [&window] { window->pump(); });
    std::string bundle = args[0];
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    return bundle.ends_with(".vst3") ? run_editor_vst3(bundle, args[1], options, loop, *window)
                                     : run_editor_clap(bundle, args[1], options, loop, *window);
}

// The host's loop with nothing but a timer at the editor's frame period: what waking for
// the frames costs on this machine before an editor does any work.
int run_idle_loop(const std::vector<std::string>& args) {
    double seconds = 0.0;
    if (args.size() != 1 || !parse_option(args[0], seconds) || !std::isfinite(seconds) ||
        seconds < 0.0 || seconds > 3600.0) {
        return usage();
    }
    RunLoop loop;
    loop.add_timer(std::chrono::milliseconds(15), [] {});
    loop.run_for(std::chrono::milliseconds(std::lround(seconds * 1000.0)));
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
        if (command == "editor") return run_editor(args);
        if (command == "idle-loop") return run_idle_loop(args);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usage();
}
