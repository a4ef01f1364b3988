// The plug-in interface the wrappers are templates over: constants for the descriptors,
// a parameter tree and five operations (construction, editor, initialize, reset, process).
#pragma once

#include <array>
#include <concepts>
#include <memory>
#include <span>

#include "editor.h"
#include "process.h"

namespace framework {

namespace params {
class Params;
}

// Constants the wrappers build descriptors from.
struct PluginInfo {
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;  // may be nullptr
    const char* version;
    const char* email;
    const char* clap_id;
    const char* clap_description;
    std::span<const char* const> clap_features;
    std::array<char, 16> vst3_class_id;
    const char* vst3_subcategories;  // "Instrument|Synth"
};

// One page of eight controls a host may map to its hardware knobs, by parameter text id
// (nullptr leaves a control empty). A plug-in may offer its own pages through
//   static std::span<const RemoteControlsPage> remote_controls();
// otherwise the wrappers page through the parameter map by group.
struct RemoteControlsPage {
    const char* section;
    const char* name;
    std::array<const char*, 8> param_ids;
};

// A plug-in type for the wrappers:
//   static const PluginInfo& info();
//   P();                                                  construction, main thread
//   std::shared_ptr<params::Params> params() const;       the parameter tree, read at creation
//   std::unique_ptr<Editor> editor();                     once, right after construction; may be
//   null bool initialize(float sample_rate);                   activation, main thread void
//   reset();                                         audio thread: processing starts / host reset
//   ProcessStatus process(AudioBuffer&, ProcessContext&); audio thread, one (sub)block
template <class P>
concept Plugin = std::default_initializable<P> &&
    requires(P& p, const P& cp, float rate, AudioBuffer& buffer, ProcessContext& context) {
    { P::info() } -> std::same_as<const PluginInfo&>;
    { cp.params() } -> std::convertible_to<std::shared_ptr<params::Params>>;
    { p.editor() } -> std::convertible_to<std::unique_ptr<Editor>>;
    { p.initialize(rate) } -> std::same_as<bool>;
    {p.reset()};
    { p.process(buffer, context) } -> std::same_as<ProcessStatus>;
};

}  // namespace framework
