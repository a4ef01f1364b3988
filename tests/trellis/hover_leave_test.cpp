// Every control with a hover look drops it when the pointer leaves the
// window, as it does when the pointer moves off it inside the window.

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "params/enum_param.h"
#include "widget_event_driver.h"
#include "widgets/drawbar.h"
#include "widgets/hslider.h"
#include "widgets/keyboard.h"
#include "widgets/knob.h"
#include "widgets/power_toggle.h"
#include "widgets/segmented.h"
#include "widgets/voice_tab.h"
#include "widgets/xy_pad.h"

namespace trellis {
namespace {

using framework::params::EnumParam;
using framework::params::EnumVariant;
using framework::params::FloatRange;
using toolkit::Element;
using toolkit::Point;
using trellis_test::WidgetDriver;

// One parameter set serves all the rows, and each control binds to the members it needs. The
// values lie away from the ends of their ranges.
struct Params {
    BoolParam on{"On", false};
    FloatParam value{"Value", 0.3f, FloatRange::linear(0.0f, 1.0f)};
    FloatParam other{"Other", 0.7f, FloatRange::linear(0.0f, 1.0f)};
    EnumParam mode{"Mode", 0, std::vector<EnumVariant>{{"LP", "LP"}, {"HP", "HP"}, {"BP", "BP"}}};
};

// Copies the frame, so that it can be compared with later renders. The flush has to come before
// the direct read, since cairo may still hold drawing it has not written to memory. The size is
// stride times height, which takes in any padding at the end of a pixel row.
std::vector<unsigned char> pixels(toolkit::Renderer& r) {
    cairo_surface_flush(r.surface());
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(r.surface())) *
                             static_cast<std::size_t>(r.height_px())};
}

// Takes each control through rest, hover, leaving the window, coming back, and moving off before
// leaving. Comparing whole frames means that a hover trace anywhere in the view is caught, not
// just one at the pointer.
TEST(HoverLeave, EveryHoverLookDropsWhenThePointerLeavesTheWindow) {
    struct Row {
        const char* name;
        // The driver calls this to make the control from the row's parameters, so what it captures
        // must outlive the driver.
        std::function<Element<ParamEdit>(Params&)> build;
        Point over;       // where the control shows its hover look
        bool area_alone;  // a hover look redraws the control's area, not all of the window
    };
    const Color green = Color::rgb8(90, 200, 120);
    // The three rows with false, the slider, the segmented switch and the xy pad, leave the size
    // of the redraw unchecked.
    const Row rows[] = {
        {"power toggle",
         [&](Params& p) { return Element<ParamEdit>(PowerToggle(p.on, green)); },
         {10, 10},
         true},
        {"compact power toggle with a caption",
         [&](Params& p) {
             return Element<ParamEdit>(
                 PowerToggle(p.on, green).caption("Holds notes").compact(true));
         },
         {30, 9},
         true},
        {"voice tab",
         [](Params& p) { return Element<ParamEdit>(VoiceTab(p.on, "Oboe 8'", Color::WHITE)); },
         {26, 30},
         true},
        {"knob",
         [](Params& p) { return Element<ParamEdit>(Knob(p.value, 36.0f).label("Depth")); },
         {24, 18},
         true},
        {"drawbar",
         [](Params& p) { return Element<ParamEdit>(DrawbarSlider(p.value, "8'", ACCENT)); },
         {20, 60},
         true},
        {"slider",
         [](Params& p) { return Element<ParamEdit>(ParamHSlider(p.value, ACCENT)); },
         {40, 8},
         false},
        {"segmented switch",
         [](Params& p) {
             return Element<ParamEdit>(
                 Segmented(p.mode, {Segment::text("LP"), Segment::text("HP"), Segment::text("BP")})
                     .width(toolkit::Length::fixed(150)));
         },
         {75, 14},
         false},
        {"xy pad",
         [](Params& p) {
             return Element<ParamEdit>(XyPad(p.value, p.other, "Cutoff", "Reso")
                                           .width(toolkit::Length::fixed(120))
                                           .height(toolkit::Length::fixed(120)));
         },
         {60, 60},
         false},
        {"keyboard",
         [](Params&) {
             return Element<ParamEdit>(
                 Keyboard<ParamEdit>().range(36, 48).height(toolkit::Length::fixed(48)));
         },
         {37, 40},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the driver and so destroyed after it, because the view refers to these
        // parameters.
        Params p;
        WidgetDriver d([&](const WidgetClock&) { return row.build(p); }, {200, 200});
        const std::vector<unsigned char> rest = pixels(d.render(1.0f, Color::BLACK));
        d.move(row.over.x, row.over.y);
        // These two checks are fatal: if no hover look ever appeared, its removal would prove
        // nothing. A failure ends the whole test, including the rows not yet run.
        ASSERT_TRUE(d.redraw);
        // The frames are compared inside the macro, so a failure prints the message and not the
        // pixel bytes.
        ASSERT_TRUE(pixels(d.render(1.0f, Color::BLACK)) != rest) << "the hover look shows";
        d.leave();
        EXPECT_TRUE(d.redraw) << "the look that went is drawn again";
        if (row.area_alone) {
            EXPECT_FALSE(d.whole_redraw) << "where it showed, alone";
        }
        EXPECT_TRUE(pixels(d.render(1.0f, Color::BLACK)) == rest) << "drawn as at rest";
        // Leaving must not stop the control from noticing the pointer again.
        d.move(row.over.x, row.over.y);
        EXPECT_TRUE(pixels(d.render(1.0f, Color::BLACK)) != rest) << "the pointer coming back";
        // The corner is inside the 200 by 200 view but off the control, so this move already takes
        // the look away. The leave that follows then has nothing to change, and the redraw flag
        // must speak for that last event alone.
        d.move(199, 199);
        d.leave();
        EXPECT_FALSE(d.redraw) << "nothing to drop, nothing drawn";
    }
}

}  // namespace
}  // namespace trellis
