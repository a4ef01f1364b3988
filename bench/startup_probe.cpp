// What a host pays to bring the instrument up: load the CLAP bundle, create an instance,
// activate it at 48 kHz and render 20 ms, then (per scenario) a further instance or a
// re-activation of the first at the same rate. Each run measures one scenario once, in a
// process of its own, so what the first instance leaves behind is seen only by the
// scenarios that come after it. bench/startup.sh counts the measured step's instructions
// with callgrind (it collects only inside run_measured_step) and times it best of N.
//   startup_probe <bundle.clap> first|further|reactivate
// prints the step's wall-clock and thread processor times in milliseconds.
//   startup_probe <bundle.clap> resident
// brings up eight instances one after another in this one process and prints how much the
// resident set grew with each (MiB): the first, the further ones' mean and largest, each.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_host.h"

namespace {

using namespace ravelino::host;

constexpr double RATE = 48000.0;
constexpr std::uint32_t BLOCK = 480;
constexpr std::uint32_t BLOCKS = 2;  // 20 ms at 48 kHz

struct Session {
    std::unique_ptr<PluginLibrary> library;
    std::vector<std::unique_ptr<HostedPlugin>> plugins;
    std::vector<std::vector<float>> outputs{2, std::vector<float>(BLOCK)};
};

bool render(HostedPlugin& plugin, Session& session) {
    // A chord from the first sample, so the voices and effects run as they do when played.
    const std::vector<HostEvent> chord = {HostEvent::note_on(0, 60), HostEvent::note_on(0, 64),
                                          HostEvent::note_on(0, 67)};
    for (std::uint32_t b = 0; b < BLOCKS; ++b) {
        const auto status =
            plugin.process(BLOCK, b == 0 ? chord : std::vector<HostEvent>{}, session.outputs);
        if (status == CLAP_PROCESS_ERROR) return false;
    }
    return true;
}

bool load(Session& session, const std::string& bundle) {
    std::string error;
    session.library = PluginLibrary::open(bundle, error);
    if (!session.library) {
        std::fprintf(stderr, "startup_probe: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool add_instance(Session& session) {
    std::string error;
    auto plugin = HostedPlugin::create(*session.library, "", error);
    if (!plugin || !plugin->activate(RATE, BLOCK)) {
        std::fprintf(stderr, "startup_probe: %s\n", error.c_str());
        return false;
    }
    session.plugins.push_back(std::move(plugin));
    return render(*session.plugins.back(), session);
}

bool reactivate(Session& session) {
    HostedPlugin& plugin = *session.plugins.front();
    plugin.deactivate();
    return plugin.activate(RATE, BLOCK) && render(plugin, session);
}

// The calling thread's processor time: on a busy machine it leaves out the waits for a core
// that the wall clock counts.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The resident set of this process in bytes (0 when /proc cannot tell).
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (!(statm >> size >> resident)) return 0.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// What each instance (created, activated, 20 ms rendered, as in "further") adds to the
// resident set. Only the first pays for the library's code and data and the allocator's
// first arenas, so the further ones show an instance's own cost; their largest step shows
// whether one of them paid for more than itself.
int measure_resident(const std::string& bundle) {
    constexpr int INSTANCES = 8;
    constexpr double MIB = 1024.0 * 1024.0;
    Session session;
    if (!load(session, bundle)) return 1;
    std::vector<double> steps;
    double before = resident_bytes();
    for (int i = 0; i < INSTANCES; ++i) {
        if (!add_instance(session)) return 1;
        const double now = resident_bytes();
        steps.push_back((now - before) / MIB);
        before = now;
    }
    double sum = 0.0;
    double largest = 0.0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        sum += steps[i];
        largest = std::max(largest, steps[i]);
    }
    std::printf("first %+.2f MiB, further %+.2f MiB mean, %+.2f MiB largest; each", steps[0],
                sum / static_cast<double>(steps.size() - 1), largest);
    for (double step : steps) std::printf(" %+.2f", step);
    std::printf(" MiB\n");
    return 0;
}

enum class Scenario { First, Further, Reactivate };

// Kept out of line under its own name: callgrind toggles collection on it.
__attribute__((noinline)) bool run_measured_step(Scenario scenario, Session& session,
                                                 const std::string& bundle) {
    switch (scenario) {
        case Scenario::First:
            return load(session, bundle) && add_instance(session);
        case Scenario::Further:
            return add_instance(session);
        case Scenario::Reactivate:
            return reactivate(session);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: startup_probe <bundle.clap> first|further|reactivate|resident\n");
        return 2;
    }
    const std::string bundle = argv[1];
    if (std::strcmp(argv[2], "resident") == 0) return measure_resident(bundle);
    Scenario scenario;
    if (std::strcmp(argv[2], "first") == 0) {
        scenario = Scenario::First;
    } else if (std::strcmp(argv[2], "further") == 0) {
        scenario = Scenario::Further;
    } else if (std::strcmp(argv[2], "reactivate") == 0) {
        scenario = Scenario::Reactivate;
    } else {
        std::fprintf(stderr, "startup_probe: unknown scenario %s\n", argv[2]);
        return 2;
    }
    Session session;
    if (scenario != Scenario::First && !(load(session, bundle) && add_instance(session))) return 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ms();
    const bool ok = run_measured_step(scenario, session, bundle);
    const double cpu = thread_cpu_ms() - cpu_start;
    const auto stop = std::chrono::steady_clock::now();
    if (!ok) return 1;
    std::printf("%.3f %.3f\n", std::chrono::duration<double, std::milli>(stop - start).count(),
                cpu);
    return 0;
}
