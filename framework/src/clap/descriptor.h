// The CLAP descriptor record built from a plug-in's constants. The object owns every text
// and the null-terminated feature array it points to, so the record stays valid exactly as
// long as the object does.
#pragma once

#include <string>
#include <vector>

#include "clap/clap_ext_extra.h"
#include "plugin.h"

namespace framework::clap {

class Descriptor {
  public:
    explicit Descriptor(const PluginInfo& info);
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] const clap_plugin_descriptor_t* get() const { return &descriptor_; }

  private:
    std::string id_, name_, vendor_, url_, manual_url_, support_url_, version_, description_;
    std::vector<std::string> feature_texts_;
    std::vector<const char*> features_;  // pointers into feature_texts_, then nullptr
    clap_plugin_descriptor_t descriptor_{};
};

}  // namespace framework::clap
