#include "shell/scope_view.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "draw_helpers.h"
#include "pixel_probe.h"
#include "render/renderer.h"

namespace trellis {
namespace {

using Frame = std::array<float, tessel::OscBuffer::FRAME>;
const toolkit::Rectangle HEADER_SCOPE{0, 0, 112, 32};
constexpr float CENTRE = 16.0f;  // 8 + (32 - 16) / 2

Frame filled(float v) {
    Frame f;
    f.fill(v);
    return f;
}

TEST(ScopeSpans, ASilentOrNanFrameIsAFlatTraceOnTheCentreLine) {
    for (const float v : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto spans = scope_spans(filled(v), HEADER_SCOPE);
        ASSERT_EQ(spans.size(), 96u);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].x, 8.0f + static_cast<float>(i));
            EXPECT_EQ(spans[i].width, 1.0f);
            EXPECT_FLOAT_EQ(spans[i].y, CENTRE) << i;
            EXPECT_FLOAT_EQ(spans[i].height, 1.5f) << i;
        }
    }
}

TEST(ScopeSpans, FullScaleLiesSevenPointTwoFromTheCentreAndBeyondIsClamped) {
    for (const float v : {1.0f, 5.0f, std::numeric_limits<float>::infinity()}) {
        for (const auto& s : scope_spans(filled(v), HEADER_SCOPE)) {
            EXPECT_FLOAT_EQ(s.y, CENTRE - 7.2f) << v;
        }
    }
    for (const auto& s : scope_spans(filled(-3.0f), HEADER_SCOPE)) {
        EXPECT_FLOAT_EQ(s.y, CENTRE + 7.2f);
        EXPECT_FLOAT_EQ(s.height, 1.5f);
    }
}

TEST(ScopeSpans, AConstantFrameLiesAtItsLevelInEveryColumn) {
    // 7.2 px per unit from the centre, up for positive values.
    for (const float v : {0.5f, -0.5f, 0.25f, -0.75f, 1.0f, -1.0f}) {
        for (const auto& s : scope_spans(filled(v), HEADER_SCOPE)) {
            EXPECT_FLOAT_EQ(s.y, CENTRE - 7.2f * v) << v;
            EXPECT_FLOAT_EQ(s.height, 1.5f) << v;
        }
    }
}

TEST(ScopeSpans, EachColumnSpansItsOwnSamplesAndJoinsThePreviousOne) {
    // 1024 samples over 96 columns: 10 or 11 each. Column 1 holds samples
    // 10..20 and column 2 holds 21..31 (floor(i x 1024 / 96)).
    Frame f = filled(0.0f);
    f[11] = 1.0f;
    f[21] = -1.0f;
    const auto spans = scope_spans(f, HEADER_SCOPE);
    EXPECT_FLOAT_EQ(spans[0].y, CENTRE);
    EXPECT_FLOAT_EQ(spans[0].height, 1.5f);
    EXPECT_FLOAT_EQ(spans[1].y, CENTRE - 7.2f);  // up to +1, down to column 0's level
    EXPECT_FLOAT_EQ(spans[1].height, 7.2f);
    EXPECT_FLOAT_EQ(spans[2].y, CENTRE);  // from column 1's bottom down to -1
    EXPECT_FLOAT_EQ(spans[2].height, 7.2f);
    EXPECT_FLOAT_EQ(spans[3].y, CENTRE);  // back at zero, touching column 2's top
    EXPECT_FLOAT_EQ(spans[3].height, 1.5f);
}

TEST(ScopeSpans, ConsecutiveColumnsAlwaysTouch) {
    Frame f;
    for (std::size_t k = 0; k < f.size(); ++k) f[k] = (k / 37) % 2 == 0 ? 0.9f : -0.6f;
    const auto spans = scope_spans(f, HEADER_SCOPE);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].y, spans[i - 1].y + spans[i - 1].height) << i;
        EXPECT_GE(spans[i].y + spans[i].height, spans[i - 1].y) << i;
    }
}

TEST(ScopeSpans, ANarrowScopeDrawsOneColumnOverTheWholeFrame) {
    Frame f = filled(0.0f);
    f[1023] = 1.0f;
    const auto spans = scope_spans(f, {0, 0, 10, 32});
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FLOAT_EQ(spans[0].y, CENTRE - 7.2f);
    EXPECT_FLOAT_EQ(spans[0].height, 7.2f);
}

TEST(ScopeSpans, AWideScopeLeavesSomeColumnsEmptyAtZero) {
    // 2048 columns: column 0 gets no sample (0..0), column 1 gets sample 0.
    const auto spans = scope_spans(filled(1.0f), {0, 0, 2064, 32});
    ASSERT_EQ(spans.size(), 2048u);
    EXPECT_FLOAT_EQ(spans[0].y, CENTRE);
    EXPECT_FLOAT_EQ(spans[0].height, 1.5f);
    EXPECT_FLOAT_EQ(spans[1].y, CENTRE - 7.2f);
    EXPECT_FLOAT_EQ(spans[1].height, 7.2f);
    EXPECT_FLOAT_EQ(spans[2].y, CENTRE - 7.2f);  // empty again, joined to column 1
    EXPECT_FLOAT_EQ(spans[2].height, 7.2f);
}

TEST(ScopeView, DrawsTheBuffersFrameInTheTraceColour) {
    // Half a period high, half low: a trigger at the first sample shows the
    // frame exactly as pushed.
    tessel::OscBuffer buffer;
    for (int k = 0; k < 1024; ++k) buffer.push(k < 512 ? 1.0f : -1.0f);
    toolkit::Renderer r({112, 32}, 1.0f);
    r.begin_frame(Color::BLACK);
    draw_scope(r.painter(), HEADER_SCOPE, buffer, ACCENT);
    r.end_frame();
    using trellis_test::near_colour;
    // The high half: a 1.5-high trace from y 8.8 covers row 9.
    for (const int x : {10, 30, 54}) EXPECT_TRUE(near_colour(r.pixel(x, 9), ACCENT)) << x;
    // The edge between columns 47 and 48 (x = 56) is one vertical line.
    for (const int y : {10, 14, 18, 22}) EXPECT_TRUE(near_colour(r.pixel(56, y), ACCENT)) << y;
    // Between trace and zero line the well shows.
    EXPECT_TRUE(near_colour(r.pixel(30, 13), Color::rgb8(10, 11, 13)));
    EXPECT_TRUE(near_colour(r.pixel(80, 13), Color::rgb8(10, 11, 13)));
}

std::vector<unsigned char> bytes(const toolkit::Renderer& r) {
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    return {data, data + cairo_image_surface_get_stride(r.surface()) * r.height_px()};
}

TEST(ScopeView, ATickRedrawsTheInsideOfTheWellAsAWholeDrawWould) {
    tessel::OscBuffer first;
    tessel::OscBuffer second;
    for (int k = 0; k < 1024; ++k) {
        first.push(std::sin(0.02f * static_cast<float>(k)));
        second.push(0.8f * std::sin(0.05f * static_cast<float>(k) + 1.0f));
    }
    const toolkit::Rectangle bounds{3.3f, 5.6f, 112, 32};
    const Color under = Color::rgb8(30, 33, 38);
    for (const float scale : {1.0f, 1.75f}) {
        toolkit::Renderer whole({124, 44}, scale);
        whole.begin_frame(under);
        draw_scope(whole.painter(), bounds, second, ACCENT);
        whole.end_frame();

        toolkit::Renderer ticked({124, 44}, scale);
        ScopeState state;
        const toolkit::Rectangle everything{0, 0, 124, 44};
        ticked.begin_frame(under);
        draw_scope_keeping(ticked.painter(), state, bounds, everything, first, ACCENT);
        ticked.end_frame();
        // As the runtime redraws an area: the whole device pixels it touches.
        const toolkit::Rectangle inside = scope_inside(bounds);
        const toolkit::PixelRect area{
            static_cast<int>(std::floor(inside.x * scale)),
            static_cast<int>(std::floor(inside.y * scale)),
            static_cast<int>(std::ceil(inside.right() * scale) - std::floor(inside.x * scale)),
            static_cast<int>(std::ceil(inside.bottom() * scale) - std::floor(inside.y * scale))};
        const toolkit::Rectangle viewport{
            static_cast<float>(area.x) / scale, static_cast<float>(area.y) / scale,
            static_cast<float>(area.width) / scale, static_cast<float>(area.height) / scale};
        // Cleared to another colour: only the kept well may show through.
        ticked.begin_frame(Color::rgb8(200, 0, 0), area);
        draw_scope_keeping(ticked.painter(), state, bounds, viewport, second, ACCENT);
        ticked.end_frame();
        EXPECT_TRUE(bytes(ticked) == bytes(whole)) << scale;
        EXPECT_FALSE(state.well.empty()) << scale;
    }
}

TEST(ScopeView, ColumnsFillAsEachFilledAlone) {
    // Columns on whole device pixels go out in one fill, others one by one;
    // either way the pixels are those of each column filled alone.
    struct Case {
        toolkit::Rectangle bounds;
        float scale;
    };
    const Case cases[] = {{{0, 0, 112, 32}, 1.0f},
                          {{6, 3.4f, 112, 32}, 1.0f},
                          {{7, 2.25f, 144, 40}, 2.0f},
                          {{2.5f, 1.3f, 112, 32}, 1.0f},
                          {{4, 4, 112, 32}, 1.75f}};
    std::uint32_t seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    for (const Case& c : cases) {
        // Noise at four levels and slow random walks: short and tall columns.
        for (int round = 0; round < 8; ++round) {
            Frame f;
            float walk = 0.0f;
            for (float& s : f) {
                walk = round % 2 == 0 ? 0.25f * static_cast<float>(round / 2 + 1) * next()
                                      : std::fmax(-1.0f, std::fmin(1.0f, walk + 0.1f * next()));
                s = walk;
            }
            const auto spans = scope_spans(f, c.bounds);
            // Over two colours, in a frame of the whole window and in one
            // of a small area, as a tick redraws.
            const toolkit::Size size{c.bounds.right() + 4.0f, c.bounds.bottom() + 4.0f};
            const toolkit::Rectangle stripe{0, 0, size.width, c.bounds.y + 14.3f};
            const auto frame = [&](toolkit::Renderer& r, std::optional<toolkit::PixelRect> area,
                                   auto fill) {
                r.begin_frame(Color::rgb8(10, 11, 13), area);
                fill_rect(r.painter(), stripe, Color::rgb8(90, 40, 160));
                fill(r.painter());
                r.end_frame();
            };
            for (const auto area : {std::optional<toolkit::PixelRect>{},
                                    std::optional<toolkit::PixelRect>{{9, 3, 40, 30}}}) {
                toolkit::Renderer together(size, c.scale);
                frame(together, area,
                      [&](toolkit::Painter& p) { fill_scope_spans(p, spans, ACCENT); });
                toolkit::Renderer alone(size, c.scale);
                frame(alone, area, [&](toolkit::Painter& p) {
                    for (const toolkit::Rectangle& span : spans) fill_rect(p, span, ACCENT);
                });
                EXPECT_TRUE(bytes(together) == bytes(alone))
                    << c.bounds.x << "," << c.bounds.y << " x" << c.scale << " round " << round
                    << (area ? " in an area" : "");
            }
        }
    }
}

}  // namespace
}  // namespace trellis
