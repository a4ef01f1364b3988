/*
 * Checks a button that switches an enum parameter between index 0 and one fixed division. Clicks
 * go through a driver whose view is built from the parameter, and the edits it collects are
 * compared as text. The look is tested on rendered pixels, comparing colours with one another
 * rather than with exact values.
 */
#include "widgets/sync_toggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pixel_probe.h"
#include "theme.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using framework::params::EnumParam;
using framework::params::EnumVariant;
using trellis_test::WidgetDriver;

// The tempo-sync divisions: index 0 is the free rate.
EnumParam sync_param(std::int32_t index, std::size_t count = 13) {
    // The default count of 13 stops at "1/32", index 12. A count of 14 adds an entry past the
    // divisions, and a larger one would read beyond this array.
    static const char* names[] = {"Hz",   "4/1", "2/1",  "1/1",  "1/2",   "1/4",  "1/4T",
                                  "1/8D", "1/8", "1/8T", "1/16", "1/16T", "1/32", "extra"};
    std::vector<EnumVariant> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back({names[i], names[i]});
    EnumParam p("Sync", 0, std::move(v));
    p.set_index(index);
    return p;
}

// The view function holds the parameter by reference, so the parameter must outlive the driver.
WidgetDriver toggle_driver(EnumParam& param) {
    return WidgetDriver([&param](const WidgetClock&) { return sync_toggle(param); },
                        {80.0f, 40.0f});
}

TEST(SyncToggle, AClickSetsTheOppositeOfWhatTheButtonShows) {
    struct Row {
        std::int32_t index;
        bool synced;
        const char* click;
    };
    // The number is the normalised value of the edit. Index 5 of 0..12 is 5 / 12 = 0.4167;
    // switching off from whichever division gives 0.
    const Row rows[] = {
        {0, false, "O0.4167"},  // free -> "1/4"
        {1, true, "O0"},        // "4/1"
        {5, true, "O0"},        // "1/4"
        {8, true, "O0"},        // "1/8"
        {12, true, "O0"},       // "1/32"
    };
    for (const Row& row : rows) {
        EnumParam p = sync_param(row.index);
        EXPECT_EQ(sync_toggle_synced(p), row.synced) << row.index;
        WidgetDriver d = toggle_driver(p);
        const toolkit::Rectangle b = d.bounds();
        d.click_at(b.x + b.width / 2, b.y + b.height / 2);
        EXPECT_EQ(d.text(), row.click) << row.index;
    }
}

TEST(SyncToggle, EveryClickPublishesAndTheViewFollowsTheParameter) {
    EnumParam p = sync_param(0);
    WidgetDriver d = toggle_driver(p);
    const toolkit::Rectangle b = d.bounds();
    // The clicks alternate on, off, on, which works because each published value reaches the
    // parameter before the next click.
    for (int i = 0; i < 3; ++i) d.click_at(b.x + b.width / 2, b.y + b.height / 2);
    EXPECT_EQ(d.text(), "O0.4167 O0 O0.4167");
    EXPECT_EQ(p.index(), SYNC_TOGGLE_DIVISION);
    // A change from elsewhere (the division knob) shows on the next pass.
    p.set_index(10);
    d.rebuild();
    // Drops the three earlier edits so that the text below holds the last click alone.
    d.edits.clear();
    d.click_at(b.x + b.width / 2, b.y + b.height / 2);
    EXPECT_EQ(d.text(), "O0");
}

TEST(SyncToggle, AnIndexPastTheDivisionsCountsAsOff) {
    // Index 13 is valid for this parameter but lies past the divisions 1..12, so a click turns
    // sync on. With 14 variants the normalised value becomes 5 / 13, not 5 / 12, hence the check
    // on the plain index.
    EnumParam p = sync_param(13, 14);
    EXPECT_FALSE(sync_toggle_synced(p));
    const ParamEdit e = sync_toggle_message(p);
    EXPECT_EQ(e.kind, ParamEdit::Kind::SetOnce);
    EXPECT_EQ(e.param_kind, framework::params::ParamKind::Enum);
    EXPECT_EQ(p.preview_plain(e.value), SYNC_TOGGLE_DIVISION);
}

// The label's brightest pixel inside the button: accent-coloured when synced,
// grey otherwise.
Color brightest(toolkit::Renderer& r, const toolkit::Rectangle& b, float scale) {
    // Brightness is the sum of the three channels. Starting from black, a pixel replaces the best
    // one when strictly brighter, so ties keep the first found.
    Color best{0, 0, 0, 1};
    for (int y = static_cast<int>(b.y * scale); y < static_cast<int>((b.y + b.height) * scale);
         ++y) {
        for (int x = static_cast<int>(b.x * scale); x < static_cast<int>((b.x + b.width) * scale);
             ++x) {
            const Color c = r.pixel(x, y);
            if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
        }
    }
    return best;
}

TEST(SyncToggleLook, LitInTheAccentWhenSyncedOnAPushedInFace) {
    for (const float scale : {1.0f, 1.75f}) {
        for (const std::int32_t index : {0, 8}) {
            EnumParam p = sync_param(index);
            WidgetDriver d = toggle_driver(p);
            const toolkit::Rectangle b = d.bounds();
            toolkit::Renderer& r = d.render(scale, Color::BLACK);
            const Color label = brightest(r, b, scale);
            if (index == 0) {
                // Grey has nearly equal red and blue, while the accent has far more red. The
                // second check makes sure that bright label ink was found and not just the dark
                // face.
                EXPECT_LT(std::fabs(label.r - label.b), 0.08f) << scale;
                EXPECT_GT(label.r, 0.4f) << scale;
            } else {
                EXPECT_GT(label.r - label.b, 0.4f) << scale;
            }
            // Raised face lighter at its top than at its bottom; pushed in, darker.
            const auto px = [&](float x, float y) {
                return r.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
            };
            // Both probes keep to the left, at x + 5, and a few pixels in from the top and bottom
            // edges, so they compare the face's shading.
            const Color top = px(b.x + 5.0f, b.y + 3.5f);
            const Color bottom = px(b.x + 5.0f, b.y + b.height - 4.0f);
            if (index == 0) {
                EXPECT_GT(top.r, bottom.r) << scale;
            } else {
                EXPECT_LT(top.r, bottom.r) << scale;
            }
        }
    }
}

}  // namespace
}  // namespace trellis
