#pragma once
// The GUI toolkit in one include. An application implements Program<Message>
// (update -> Task, view -> Element, subscription) and runs in a Runtime,
// headless or inside an AppWindow. Custom widgets derive from
// Widget<Message>: report their lengths, lay out within Limits into a Node,
// draw through the Renderer (keeping Cache/Geometry and other state in the
// retained Tree, whose state destructor is the drop hook), handle events by
// publishing through the Shell and returning Status::Captured for what they
// act on, name a mouse Interaction, and may offer an Overlay. Pointer-locked
// drags use cursor_services().

#include "core/color.h"
#include "core/event.h"
#include "core/geometry.h"
#include "core/keyboard.h"
#include "core/mouse.h"
#include "elements/elements.h"
#include "layout/flex.h"
#include "layout/length.h"
#include "layout/limits.h"
#include "layout/node.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "runtime/runtime.h"
#include "shell/app_window.h"
#include "shell/cursor_services.h"
#include "shell/x11_clipboard.h"
#include "widget/element.h"
