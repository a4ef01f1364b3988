// One entry of a parameter-write list: which parameter to set, of which
// kind, to which normalized value. Lists of these load a sound or a chain
// order; the caller applies them through the host, entry by entry.
#pragma once

#include "params/param.h"

namespace tessel {

struct ParamWrite {
    framework::params::ParamKind kind =
        framework::params::ParamKind::Float;  // 0 float, 1 int, 2 bool, 3 enum
    framework::params::Param* param = nullptr;
    float normalized = 0.0f;

    friend bool operator==(const ParamWrite&, const ParamWrite&) = default;
};

}  // namespace tessel
