// The editor handle a plug-in hands to the wrappers. The window itself comes later; for
// now the wrappers only tell the handle that parameter values changed behind its back.
#pragma once

namespace framework {

class Editor {
  public:
    virtual ~Editor() = default;
    // Called on any thread after a host parameter change or a state load.
    virtual void param_values_changed() = 0;
};

}  // namespace framework
