// Stand-ins for the displays and the pad of the effect panels that are
// not in the widget kit yet: each takes the room the real one would take (a
// plot background over its whole box), so the panel's layout is already the
// final one.
#pragma once

#include <string>

#include "param_edit.h"
#include "widget/element.h"
#include "widgets/param_binding.h"

namespace trellis {

// A plot background filling the box it is given, with a dim caption.
[[nodiscard]] toolkit::Element<ParamEdit> plot_stand_in(std::string caption);

}  // namespace trellis
