#include "vst3/factory.h"

#include <cstring>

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

tresult PLUGIN_API Factory::getClassInfo(int32 index, PClassInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    if (index != 0) return kInvalidArgument;
    *info = PClassInfo{};
    std::memcpy(info->cid, info_.vst3_class_id.data(), sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    copy_utf8(info->category, CATEGORY);
    copy_utf8(info->name, or_empty(info_.name));
    return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (info == nullptr) return kInvalidArgument;
    if (index != 0) return kInvalidArgument;
    *info = PClassInfo2{};
    std::memcpy(info->cid, info_.vst3_class_id.data(), sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    copy_utf8(info->category, CATEGORY);
    copy_utf8(info->name, or_empty(info_.name));
    info->classFlags = 0;
    copy_utf8(info->subCategories, or_empty(info_.vst3_subcategories));
    copy_utf8(info->vendor, or_empty(info_.vendor));
    copy_utf8(info->version, or_empty(info_.version));
    copy_utf8(info->sdkVersion, SDK_VERSION);
    return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (info == nullptr) return kInvalidArgument;
    if (index != 0) return kInvalidArgument;
    *info = PClassInfoW{};
    std::memcpy(info->cid, info_.vst3_class_id.data(), sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    copy_utf8(info->category, CATEGORY);
    copy_utf16(info->name, or_empty(info_.name));
    info->classFlags = 0;
    copy_utf8(info->subCategories, or_empty(info_.vst3_subcategories));
    copy_utf16(info->vendor, or_empty(info_.vendor));
    copy_utf16(info->version, or_empty(info_.version));
    copy_utf16(info->sdkVersion, SDK_VERSION);
    return kResultOk;
}

tresult PLUGIN_API Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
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
    instance->release();
    return result;
}

tresult PLUGIN_API Factory::setHostContext(FUnknown*) {
    return kResultOk;
}

}  // namespace framework::vst3
