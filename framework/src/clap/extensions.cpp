/*
 * Answers a host's request for an extension by name with a constant table of C functions. Port
 * layout, latency, tail and render are fixed answers given here, while parameters, state and
 * remote controls are forwarded to the Instance behind the plugin pointer. Calls that reach the
 * Instance catch every exception, because none may cross the C interface into the host, and report
 * false or 0 where there is a result. The tables are constants at namespace scope, so they belong
 * to no single plug-in instance.
 */
#include "clap/extensions.h"

#include <cstdint>
#include <cstring>

#include "clap/clap_ext_extra.h"
#include "clap/instance.h"

namespace framework::clap {

namespace {

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
// With capacity 4, "Main" is cut to "Mai". The capacity must be at least 1, since 0 - 1 would wrap
// to a huge length.
void copy_text(char* out, std::size_t capacity, const char* text) {
    std::strncpy(out, text, capacity - 1);
    out[capacity - 1] = '\0';
}

// clap.audio-ports: no input, one stereo main output.
std::uint32_t audio_ports_count(const clap_plugin_t*, bool is_input) {
    return is_input ? 0 : 1;
}
bool audio_ports_get(const clap_plugin_t*, std::uint32_t index, bool is_input,
                     clap_audio_port_info_t* info) {
    // Mirrors audio_ports_count: index 0 on the output side is the one valid request.
    if (is_input || index != 0 || info == nullptr) return false;
    info->id = 0;
    copy_text(info->name, sizeof(info->name), OUTPUT_PORT_NAME);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // With no input port there is no partner whose buffer the output could share.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}
constexpr clap_plugin_audio_ports_t AUDIO_PORTS = {audio_ports_count, audio_ports_get};

// clap.audio-ports-config: the one layout there is.
std::uint32_t ports_config_count(const clap_plugin_t*) {
    return 1;
}
// Describes the same layout as audio_ports_get: no input and one stereo main output. A change to
// the ports has to be made in both places.
bool ports_config_get(const clap_plugin_t*, std::uint32_t index,
                      clap_audio_ports_config_t* config) {
    if (index != 0 || config == nullptr) return false;
    config->id = 0;
    copy_text(config->name, sizeof(config->name), STEREO_CONFIG_NAME);
    config->input_port_count = 0;
    config->output_port_count = 1;
    config->has_main_input = false;
    config->main_input_channel_count = 0;
    // No input, but a text all the same: hosts and inspectors read it without a null check.
    config->main_input_port_type = "";
    config->has_main_output = true;
    config->main_output_channel_count = 2;
    config->main_output_port_type = CLAP_PORT_STEREO;
    return true;
}
bool ports_config_select(const clap_plugin_t* plugin, clap_id config_id) {
    try {
        // Choosing the one layout changes nothing, but CLAP allows the call only while the plug-in
        // is deactivated, so an active instance refuses it. Another id fails before the Instance
        // is looked up.
        return config_id == 0 && !Instance::from(plugin)->is_active();
    } catch (...) {
        return false;
    }
}
constexpr clap_plugin_audio_ports_config_t AUDIO_PORTS_CONFIG = {
    ports_config_count, ports_config_get, ports_config_select};

// clap.note-ports: one input taking CLAP notes and MIDI.
std::uint32_t note_ports_count(const clap_plugin_t*, bool is_input) {
    return is_input ? 1 : 0;
}
bool note_ports_get(const clap_plugin_t*, std::uint32_t index, bool is_input,
                    clap_note_port_info_t* info) {
    if (!is_input || index != 0 || info == nullptr) return false;
    info->id = 0;
    // These are the two forms translate_note_event can read. A dialect added here needs a case
    // there too, or its events would be dropped.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    copy_text(info->name, sizeof(info->name), NOTE_PORT_NAME);
    return true;
}
constexpr clap_plugin_note_ports_t NOTE_PORTS = {note_ports_count, note_ports_get};

// clap.params.
std::uint32_t params_count(const clap_plugin_t* plugin) {
    try {
        return Instance::from(plugin)->param_count();
    } catch (...) {
        // Zero makes the host see an empty parameter list instead of an unfinished count.
        return 0;
    }
}
bool params_get_info(const clap_plugin_t* plugin, std::uint32_t index, clap_param_info_t* info) {
    try {
        return Instance::from(plugin)->param_info(index, info);
    } catch (...) {
        return false;
    }
}
bool params_get_value(const clap_plugin_t* plugin, clap_id id, double* value) {
    try {
        return Instance::from(plugin)->param_value(id, value);
    } catch (...) {
        return false;
    }
}
bool params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* out,
                          std::uint32_t size) {
    try {
        // The host owns the buffer and passes its size along, so the Instance has to fit the text
        // into it.
        return Instance::from(plugin)->param_value_to_text(id, value, out, size);
    } catch (...) {
        return false;
    }
}
bool params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text,
                          double* value) {
    try {
        return Instance::from(plugin)->param_text_to_value(id, text, value);
    } catch (...) {
        return false;
    }
}
void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out) {
    try {
        // This call has no result to report through, so a caught exception simply ends it.
        Instance::from(plugin)->params_flush(in, out);
    } catch (...) {
    }
}
constexpr clap_plugin_params_t PARAMS = {params_count,         params_get_info,
                                         params_get_value,     params_value_to_text,
                                         params_text_to_value, params_flush};

// clap.state.
bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    try {
        return Instance::from(plugin)->save_state(stream);
    } catch (...) {
        // False tells the host that the save failed, so it need not trust whatever already reached
        // the stream.
        return false;
    }
}
bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    try {
        return Instance::from(plugin)->load_state(stream);
    } catch (...) {
        return false;
    }
}
constexpr clap_plugin_state_t STATE = {state_save, state_load};

// clap.latency: none.
std::uint32_t latency_get(const clap_plugin_t*) {
    // A constant, so the host never has to be told of a latency change.
    return 0;
}
constexpr clap_plugin_latency_t LATENCY = {latency_get};

// clap.tail: the plug-in keeps itself alive (delay and reverb may ring on), so the tail
// is reported as infinite.
std::uint32_t tail_get(const clap_plugin_t*) {
    // CLAP reads a tail of INT32_MAX samples or more as infinite. A smaller number would count as
    // a real length, after which the host may stop processing.
    return static_cast<std::uint32_t>(INT32_MAX);
}
constexpr clap_plugin_tail_t TAIL = {tail_get};

// clap.render: the same processing serves real-time and offline rendering.
bool render_has_hard_realtime_requirement(const clap_plugin_t*) {
    // False lets the host render offline faster than real time.
    return false;
}
bool render_set(const clap_plugin_t*, clap_plugin_render_mode mode) {
    // Both modes are accepted without being stored, since nothing here acts on the choice; any
    // other value is refused.
    return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
}
constexpr clap_plugin_render_t RENDER = {render_has_hard_realtime_requirement, render_set};

// clap.remote-controls/2.
std::uint32_t remote_count(const clap_plugin_t* plugin) {
    try {
        return Instance::from(plugin)->remote_page_count();
    } catch (...) {
        // Zero pages means the host has no index to pass to remote_get.
        return 0;
    }
}
bool remote_get(const clap_plugin_t* plugin, std::uint32_t index,
                clap_remote_controls_page_t* page) {
    try {
        return Instance::from(plugin)->remote_page(index, page);
    } catch (...) {
        return false;
    }
}
constexpr clap_plugin_remote_controls_t REMOTE_CONTROLS = {remote_count, remote_get};

// clap.track-info/1: nothing here depends on the track.
void track_info_changed(const clap_plugin_t*) {}
constexpr clap_plugin_track_info_t TRACK_INFO = {track_info_changed};

}  // namespace

// Compares names by content, as the host's string lives at a different address from ours. The id
// must be a non-null, terminated string. A name that is not listed, such as clap.voice-info,
// yields nullptr, which is how CLAP says an extension is unsupported.
const void* find_extension(const char* id) {
    struct Offer {
        const char* id;
        const void* record;
    };
    // The record pointer is untyped and the host casts it according to the id, so each id must be
    // paired with its own table. The compiler cannot catch a mix-up here.
    static constexpr Offer OFFERS[] = {
        {CLAP_EXT_AUDIO_PORTS, &AUDIO_PORTS},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, &AUDIO_PORTS_CONFIG},
        {CLAP_EXT_NOTE_PORTS, &NOTE_PORTS},
        {CLAP_EXT_PARAMS, &PARAMS},
        {CLAP_EXT_STATE, &STATE},
        {CLAP_EXT_LATENCY, &LATENCY},
        {CLAP_EXT_TAIL, &TAIL},
        {CLAP_EXT_RENDER, &RENDER},
        {CLAP_EXT_REMOTE_CONTROLS, &REMOTE_CONTROLS},
        {CLAP_EXT_TRACK_INFO, &TRACK_INFO},
    };
    for (const Offer& offer : OFFERS) {
        if (std::strcmp(offer.id, id) == 0) return offer.record;
    }
    return nullptr;
}

}  // namespace framework::clap
