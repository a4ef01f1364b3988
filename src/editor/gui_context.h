// How the editor changes a parameter the way the host expects: a gesture
// begins, the normalized value is set, the gesture ends, in that order. The
// plug-in wrappers implement it; the editor also asks which API hosts it.
#pragma once

#include <cstdint>

#include "params/param.h"

namespace ravelino {

// The values are what the editor compares against.
enum class HostKind : std::uint8_t { Clap = 0, Standalone = 1, Vst3 = 2 };

class GuiContext {
  public:
    virtual ~GuiContext() = default;
    virtual void begin_set_parameter(framework::params::Param& param) = 0;
    virtual void set_parameter_normalized(framework::params::Param& param, float normalized) = 0;
    virtual void end_set_parameter(framework::params::Param& param) = 0;
    [[nodiscard]] virtual HostKind host_kind() const = 0;
};

}  // namespace ravelino
