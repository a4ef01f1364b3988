// The VST3 interface headers the wrapper and the test host build against, in one place.
// Only the interface declarations are used: interface ids are compared through the
// header-local TUID constants, so nothing of the SDK's own sources is linked in.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

namespace framework::vst3 {

// The SDK level the class description reports.
inline constexpr const char* SDK_VERSION = "VST 3.6.14";
inline constexpr const char* CATEGORY = "Audio Module Class";

[[nodiscard]] inline bool same_iid(const Steinberg::TUID a, const Steinberg::TUID b) {
    return Steinberg::FUnknownPrivate::iidEqual(a, b);
}

}  // namespace framework::vst3
