// The library's exported entry points: one plug-in type, offered to CLAP and VST3
// hosts from the same binary.
#include "clap/wrapper.h"
#include "plugin/organ_plugin.h"
#include "vst3/wrapper.h"

FRAMEWORK_CLAP_ENTRY(ravelino::OrganPlugin)
FRAMEWORK_VST3_ENTRY(ravelino::OrganPlugin)
