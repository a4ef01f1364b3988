// The CLAP headers we build against, plus the few extension records that the 1.1
// header copy on Debian lacks. Each declaration stands behind __has_include of its
// official header, so pointing the build at a full header set uses the official ones.
#pragma once

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>
#include <clap/string-sizes.h>

#include <cstdint>

#if __has_include(<clap/ext/audio-ports-config.h>)
#include <clap/ext/audio-ports-config.h>
#else
static constexpr const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
extern "C" {
typedef struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index,
                        clap_audio_ports_config_t* config);
    bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;
}
#endif

#if __has_include(<clap/ext/render.h>)
#include <clap/ext/render.h>
#else
static constexpr const char CLAP_EXT_RENDER[] = "clap.render";
enum { CLAP_RENDER_REALTIME = 0, CLAP_RENDER_OFFLINE = 1 };
extern "C" {
typedef int32_t clap_plugin_render_mode;
typedef struct clap_plugin_render {
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;
}
#endif

#if __has_include(<clap/ext/tail.h>)
#include <clap/ext/tail.h>
#else
static constexpr const char CLAP_EXT_TAIL[] = "clap.tail";
extern "C" {
typedef struct clap_plugin_tail {
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;
}
#endif

#if __has_include(<clap/ext/remote-controls.h>)
#include <clap/ext/remote-controls.h>
#else
static constexpr const char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
enum { CLAP_REMOTE_CONTROLS_COUNT = 8 };
extern "C" {
typedef struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
    bool is_for_preset;
} clap_remote_controls_page_t;

typedef struct clap_plugin_remote_controls {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index,
                        clap_remote_controls_page_t* page);
} clap_plugin_remote_controls_t;
}
#endif

#if __has_include(<clap/ext/track-info.h>)
#include <clap/ext/track-info.h>
#else
static constexpr const char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
extern "C" {
typedef struct clap_plugin_track_info {
    void(CLAP_ABI* changed)(const clap_plugin_t* plugin);
} clap_plugin_track_info_t;
}
#endif

#if __has_include(<clap/ext/voice-info.h>)
#include <clap/ext/voice-info.h>
#else
// Only the id: the extension is declined, but hosts and tests ask for it by name.
static constexpr const char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";
#endif

namespace framework::clap {

// The CLAP version our descriptor reports.
inline constexpr clap_version_t REPORTED_VERSION = {1, 2, 2};

// CLAP_PARAM_IS_ENUM arrived with CLAP 1.2; an enum constant cannot be probed by the
// preprocessor, so ours carries its own name.
inline constexpr uint32_t PARAM_IS_ENUM = 1u << 16;

}  // namespace framework::clap
