/*
 * Describes one plug-in class to a VST3 host and creates instances of it. The host reads the
 * description at index 0 in one of three layouts, all filled by the same template, and passes the
 * class id back to createInstance, which checks it and hands out the interface asked for. Texts
 * and id come from a PluginInfo held by reference, which must outlive the factory. The factory
 * deletes itself when its last reference is released.
 */
#include "vst3/factory.h"

#include <cstring>
#include <type_traits>

#include "log.h"
#include "vst3/utf16.h"

namespace framework::vst3 {

using namespace Steinberg;

namespace {

const char* or_empty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

tresult PLUGIN_API Factory::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    // The factory interfaces derive from one another in a single chain, so one pointer serves all
    // four ids.
    if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPluginFactory_iid) ||
        same_iid(iid, IPluginFactory2_iid) || same_iid(iid, IPluginFactory3_iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Factory::addRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API Factory::release() {
    // fetch_sub returns the count before the subtraction, hence the -1. The acquire-release order
    // lets the deleting thread see what other threads wrote before they let go.
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API Factory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    *info = PFactoryInfo{};
    copy_utf8(info->vendor, or_empty(info_.vendor));
    copy_utf8(info->url, or_empty(info_.url));
    copy_utf8(info->email, or_empty(info_.email));
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

// The three class descriptions share their fields; the Unicode one holds its texts as
// UTF-16, the others as UTF-8.
template <class Info>
tresult describe_class(const PluginInfo& plugin, int32 index, Info* info) {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = Info{};
    std::memcpy(info->cid, plugin.vst3_class_id.data(), sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    copy_utf8(info->category, CATEGORY);
    copy_text(info->name, or_empty(plugin.name));
    // PClassInfo lacks these fields, so the branch has to vanish at compile time.
    if constexpr (!std::is_same_v<Info, PClassInfo>) {
        info->classFlags = 0;
        copy_utf8(info->subCategories, or_empty(plugin.vst3_subcategories));
        copy_text(info->vendor, or_empty(plugin.vendor));
        copy_text(info->version, or_empty(plugin.version));
        copy_text(info->sdkVersion, SDK_VERSION);
    }
    return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfo(int32 index, PClassInfo* info) {
    return describe_class(info_, index, info);
}

tresult PLUGIN_API Factory::getClassInfo2(int32 index, PClassInfo2* info) {
    return describe_class(info_, index, info);
}

tresult PLUGIN_API Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    return describe_class(info_, index, info);
}

tresult PLUGIN_API Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    // A class id is 16 raw bytes and may contain zeros, so it cannot be compared as a string.
    if (std::memcmp(cid, info_.vst3_class_id.data(), sizeof(TUID)) != 0) return kNoInterface;
    FUnknown* instance = nullptr;
    try {
        instance = create_();
        if (instance == nullptr) log::error("framework::vst3", "creating the plug-in failed");
    } catch (...) {
        instance = nullptr;
    }
    if (instance == nullptr) return kOutOfMemory;
    // The host's reference comes from the query; ours from creation goes away.
    const tresult result = instance->queryInterface(reinterpret_cast<const char*>(iid), obj);
    // If the query failed, this drops the only reference and the new instance goes away with it.
    instance->release();
    return result;
}

tresult PLUGIN_API Factory::setHostContext(FUnknown*) {
    return kResultOk;
}

}  // namespace framework::vst3
