// The editor stands on the widget kit and the GUI toolkit. A core library
// configured without them compiles the editor's units to nothing, so the
// audio side still builds on its own.
#pragma once

#if __has_include("shell/scope_view.h") && __has_include("runtime/runtime.h")
#define RAVELINO_EDITOR 1
#else
#define RAVELINO_EDITOR 0
#endif
