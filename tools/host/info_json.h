// What the info and load-state commands print: the plug-in's descriptor, offered
// extensions, ports and parameters as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "host/plugin_host.h"

namespace ravelino::host {

[[nodiscard]] nlohmann::ordered_json describe_descriptor(
    const clap_plugin_descriptor_t& descriptor);
// id, name, module, min, max, default, value and value text of every parameter.
[[nodiscard]] nlohmann::ordered_json describe_params(const HostedPlugin& plugin);
// Descriptor, "extensions" (the known ids the plug-in answers), "ports" and "params".
[[nodiscard]] nlohmann::ordered_json describe_plugin(const HostedPlugin& plugin);

}  // namespace ravelino::host
