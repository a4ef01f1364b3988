/*
 * Describes a hosted plug-in as JSON: its descriptor, the extensions it answers for, its audio and
 * note ports, and its parameters with their current values. describe_plugin assembles the whole
 * and calls the other two for their parts. The ordered JSON type keeps keys as inserted, so the
 * order of the assignments is the order of the output. What the plug-in leaves out becomes empty
 * text or null, so the keys stay the same from one plug-in to the next.
 */
#include "host/info_json.h"

namespace ravelino::host {

namespace {
// Building a std::string from a null pointer is undefined, so null is turned into empty text
// first.
std::string text_or_empty(const char* text) {
    return text ? text : "";
}
}  // namespace

nlohmann::ordered_json describe_descriptor(const clap_plugin_descriptor_t& d) {
    nlohmann::ordered_json out;
    out["clap_version"] = std::to_string(d.clap_version.major) + "." +
                          std::to_string(d.clap_version.minor) + "." +
                          std::to_string(d.clap_version.revision);
    out["id"] = text_or_empty(d.id);
    out["name"] = text_or_empty(d.name);
    out["vendor"] = text_or_empty(d.vendor);
    out["url"] = text_or_empty(d.url);
    out["manual_url"] = text_or_empty(d.manual_url);
    // Null keeps an address the plug-in does not give apart from one it gives as empty text.
    out["support_url"] =
        d.support_url ? nlohmann::ordered_json(d.support_url) : nlohmann::ordered_json(nullptr);
    out["version"] = text_or_empty(d.version);
    out["description"] = text_or_empty(d.description);
    nlohmann::ordered_json features = nlohmann::ordered_json::array();
    // The list ends at a null pointer rather than by a count; a null list gives an empty array.
    for (const char* const* f = d.features; f != nullptr && *f != nullptr; ++f)
        features.push_back(*f);
    out["features"] = features;
    return out;
}

nlohmann::ordered_json describe_params(const HostedPlugin& plugin) {
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    for (const ParamInfo& info : plugin.params()) {
        nlohmann::ordered_json p;
        p["id"] = info.id;
        p["name"] = info.name;
        p["module"] = info.module;
        p["min"] = info.min;
        p["max"] = info.max;
        p["default"] = info.default_value;
        const std::optional<double> value = plugin.param_value(info.id);
        p["value"] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
        // Text is asked for only when there is a value to convert, so a parameter without one gets
        // null for both.
        const std::optional<std::string> text =
            value ? plugin.value_to_text(info.id, *value) : std::nullopt;
        p["text"] = text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
        p["flags"] = info.flags;
        params.push_back(std::move(p));
    }
    return params;
}

nlohmann::ordered_json describe_plugin(const HostedPlugin& plugin) {
    nlohmann::ordered_json out;
    out["descriptor"] = describe_descriptor(*plugin.descriptor());
    nlohmann::ordered_json extensions = nlohmann::ordered_json::array();
    // CLAP has no call that lists a plug-in's extensions, so each known id is asked for in turn;
    // one outside that list does not show up here.
    for (const std::string& id : known_extension_ids()) {
        if (plugin.extension(id.c_str()) != nullptr) extensions.push_back(id);
    }
    out["extensions"] = extensions;
    nlohmann::ordered_json ports;
    for (bool input : {true, false}) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PortInfo& port : plugin.audio_ports(input)) {
            // The nested braces become a JSON object because each inner pair starts with a string,
            // which the library takes as a key.
            list.push_back({{"id", port.id},
                            {"name", port.name},
                            {"channels", port.channel_count},
                            {"main", (port.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0},
                            {"type", port.port_type}});
        }
        ports[input ? "audio_inputs" : "audio_outputs"] = list;
    }
    for (bool input : {true, false}) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const NotePortInfo& port : plugin.note_ports(input)) {
            // The dialects are bits of one mask, so a port can list several: with the CLAP and
            // MIDI bits set, the array holds clap and then midi.
            nlohmann::ordered_json dialects = nlohmann::ordered_json::array();
            if (port.supported_dialects & CLAP_NOTE_DIALECT_CLAP) dialects.push_back("clap");
            if (port.supported_dialects & CLAP_NOTE_DIALECT_MIDI) dialects.push_back("midi");
            if (port.supported_dialects & CLAP_NOTE_DIALECT_MIDI_MPE)
                dialects.push_back("midi_mpe");
            if (port.supported_dialects & CLAP_NOTE_DIALECT_MIDI2) dialects.push_back("midi2");
            list.push_back({{"id", port.id}, {"name", port.name}, {"dialects", dialects}});
        }
        ports[input ? "note_inputs" : "note_outputs"] = list;
    }
    out["ports"] = ports;
    out["params"] = describe_params(plugin);
    return out;
}

}  // namespace ravelino::host
