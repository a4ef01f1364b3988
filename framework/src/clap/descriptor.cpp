/*
 * Copies the plug-in's constant texts into owned strings, then points a CLAP record at them. Each
 * string must have its final content before its c_str() is stored, since a later change could
 * leave the record pointing at freed memory.
 */
#include "clap/descriptor.h"

namespace framework::clap {

namespace {
// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string text_or_empty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}
}  // namespace

Descriptor::Descriptor(const PluginInfo& info)
    : id_(text_or_empty(info.clap_id)),
      name_(text_or_empty(info.name)),
      vendor_(text_or_empty(info.vendor)),
      url_(text_or_empty(info.url)),
      manual_url_(text_or_empty(info.manual_url)),
      support_url_(text_or_empty(info.support_url)),
      version_(text_or_empty(info.version)),
      description_(text_or_empty(info.clap_description)) {
    feature_texts_.reserve(info.clap_features.size());
    for (const char* feature : info.clap_features) {
        if (feature != nullptr) feature_texts_.emplace_back(feature);
    }
    // Pointers are taken only once feature_texts_ is complete. The extra slot holds the
    // terminator: two features give three entries.
    features_.reserve(feature_texts_.size() + 1);
    for (const std::string& feature : feature_texts_) features_.push_back(feature.c_str());
    features_.push_back(nullptr);

    descriptor_.clap_version = REPORTED_VERSION;
    descriptor_.id = id_.c_str();
    descriptor_.name = name_.c_str();
    descriptor_.vendor = vendor_.c_str();
    descriptor_.url = url_.c_str();
    descriptor_.manual_url = manual_url_.c_str();
    // An absent address is an empty text: hosts print and compare these without a null check.
    descriptor_.support_url = support_url_.c_str();
    descriptor_.version = version_.c_str();
    descriptor_.description = description_.c_str();
    descriptor_.features = features_.data();
}

}  // namespace framework::clap
