#pragma once
// Every built-in element, for views that use several.

#include "elements/button.h"
#include "elements/cached.h"
#include "elements/canvas.h"
#include "elements/container.h"
#include "elements/mouse_area.h"
#include "elements/pick_list.h"
#include "elements/responsive.h"
#include "elements/row_column.h"
#include "elements/scrollable.h"
#include "elements/stack.h"
#include "elements/text.h"
#include "elements/text_input.h"
#include "elements/tooltip.h"
