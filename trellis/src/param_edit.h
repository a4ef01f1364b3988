// What a parameter widget publishes instead of writing the parameter: the
// start of a gesture, a new normalized value, the end, or all three at once.
// The editor hands each edit to the host in publication order.
#pragma once

#include <cstdint>

#include "params/param.h"

namespace trellis {

struct ParamEdit {
    enum class Kind : std::uint32_t { Begin = 0, Set = 1, End = 2, SetOnce = 3 };

    Kind kind = Kind::Begin;
    float value = 0.0f;  // normalized; meaningful for Set and SetOnce only
    framework::params::ParamKind param_kind = framework::params::ParamKind::Float;
    framework::params::Param* param = nullptr;

    [[nodiscard]] static ParamEdit begin(framework::params::Param& p) {
        return {Kind::Begin, 0.0f, p.kind(), &p};
    }
    [[nodiscard]] static ParamEdit set(framework::params::Param& p, float normalized) {
        return {Kind::Set, normalized, p.kind(), &p};
    }
    [[nodiscard]] static ParamEdit end(framework::params::Param& p) {
        return {Kind::End, 0.0f, p.kind(), &p};
    }
    [[nodiscard]] static ParamEdit set_once(framework::params::Param& p, float normalized) {
        return {Kind::SetOnce, normalized, p.kind(), &p};
    }
    friend bool operator==(const ParamEdit&, const ParamEdit&) = default;
};

}  // namespace trellis
