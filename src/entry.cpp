// The library's exported entry points: one plug-in type, offered to CLAP hosts.
#include "clap/wrapper.h"
#include "vst3/wrapper.h"
#include "plugin/organ_plugin.h"

FRAMEWORK_CLAP_ENTRY(ravelino::OrganPlugin)
FRAMEWORK_VST3_ENTRY(ravelino::OrganPlugin)
