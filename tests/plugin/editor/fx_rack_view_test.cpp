#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "fx_rack/fx_chain_view.h"
#include "runtime/runtime.h"
#include "runtime/user_interface.h"
#include "shell/shell_frame.h"

namespace ravelino {
namespace {

using editor_test::Call;
using editor_test::Fixture;
using tessel::FxKind;
using toolkit::Point;
using toolkit::Rectangle;

constexpr toolkit::Size RACK_SIZE{894.0f, 330.0f};
// A chain row's box: the chain section less its body padding on both sides.
constexpr float ROW_WIDTH = trellis::FX_CHAIN_WIDTH - 16.0f;

void collect(const toolkit::Node& node, Point origin, toolkit::Size size,
             std::vector<Rectangle>& out) {
    const Rectangle b{origin.x + node.bounds.x, origin.y + node.bounds.y, node.bounds.width,
                      node.bounds.height};
    auto fits = [&](const toolkit::Rectangle& r) {
        return std::abs(r.width - size.width) < 0.5f && std::abs(r.height - size.height) < 0.5f;
    };
    // A box wrapping a child of its own size counts once, as the child.
    const bool wraps =
        std::any_of(node.children.begin(), node.children.end(), [&](const toolkit::Node& c) {
            return c.bounds.x == 0.0f && c.bounds.y == 0.0f && fits(c.bounds);
        });
    if (fits(b) && !wraps) out.push_back(b);
    for (const toolkit::Node& child : node.children) collect(child, {b.x, b.y}, size, out);
}

// The rack of an open window, built anew after every message as the editor
// builds its view; the messages go to the editor's update. A left release
// also sends the rack's Drop, as the editor's subscription does.
class RackDriver {
  public:
    explicit RackDriver(Fixture& f) : gui(f.open()) {
        ui_.emplace(view(), RACK_SIZE, toolkit::Tree{}, renderer_);
    }

    void send(const toolkit::Event& e, Point at) {
        cursor_ = toolkit::mouse::Cursor::available(at);
        std::vector<ShellMessage> out;
        ui_->update({&e, 1}, cursor_, renderer_, clipboard_, out);
        const auto* released = std::get_if<toolkit::mouse::ButtonReleased>(&e);
        if (released != nullptr) out.push_back(fx_rack_message(trellis::fx_rack::Drop{}));
        for (ShellMessage& m : out) {
            messages.push_back(m);
            (void)gui->update(std::move(m));
        }
        rebuild();
    }
    // Builds the view again from the state, keeping the widgets' states.
    void rebuild() {
        toolkit::Tree tree = std::move(*ui_).into_cache();
        ui_.emplace(view(), RACK_SIZE, std::move(tree), renderer_);
    }
    void move(Point p) { send(toolkit::mouse::CursorMoved{p}, p); }
    void press(Point p) {
        move(p);
        send(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}, p);
    }
    void release(Point p) { send(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left}, p); }
    void drag(Point from, Point to) {
        press(from);
        move({from.x, (from.y + to.y) / 2.0f});
        move(to);
        release(to);
    }

    // Boxes of the given size in the view, in the order they are drawn.
    [[nodiscard]] std::vector<Rectangle> boxes(toolkit::Size size) const {
        std::vector<Rectangle> out;
        collect(ui_->layout(), {0.0f, 0.0f}, size, out);
        return out;
    }
    // The rows' boxes: the chain's kept ground lays out a face of the same
    // size under each of the eight places first.
    [[nodiscard]] std::vector<Rectangle> rows() const {
        std::vector<Rectangle> all = boxes({ROW_WIDTH, 30.0f});
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                 all.size(), tessel::fx_kind_count)));
        return all;
    }
    [[nodiscard]] Point row_centre(std::size_t slot) const {
        const Rectangle r = rows().at(slot);
        return {r.x + r.width / 2.0f, r.y + r.height / 2.0f};
    }
    // The grip sits at the row's left end.
    [[nodiscard]] Point grip(std::size_t slot) const {
        const Rectangle r = rows().at(slot);
        return {r.x + 12.0f, r.y + 15.0f};
    }
    // The Mix knob: left of the 36 px value text and the row's spacing.
    [[nodiscard]] Point mix_knob(std::size_t slot) const {
        const Rectangle r = rows().at(slot);
        return {r.right() - 8.0f - 36.0f - 6.0f - 12.0f, r.y + 15.0f};
    }
    [[nodiscard]] Point toggle(std::size_t slot) const {
        const Rectangle row = rows().at(slot);
        for (const Rectangle& t : boxes({22.0f, 23.0f})) {
            if (t.y >= row.y && t.bottom() <= row.bottom())
                return {t.x + t.width / 2.0f, t.y + t.height / 2.0f};
        }
        ADD_FAILURE() << "no toggle in slot " << slot;
        return {};
    }

    toolkit::Renderer& render() {
        canvas_.emplace(RACK_SIZE, 1.0f);
        canvas_->begin_frame(trellis::SHELL_BACKGROUND);
        ui_->draw(*canvas_, toolkit::DrawStyle{}, cursor_);
        canvas_->end_frame();
        return *canvas_;
    }

    std::unique_ptr<RavelinoGui> gui;
    std::vector<ShellMessage> messages;

  private:
    toolkit::Element<ShellMessage> view() {
        const trellis::ModulationInputs modulation{gui->params->mod, gui->params->fx,
                                                   gui->mod_offsets.get()};
        return trellis::fx_chain_view<ShellMessage>(
            gui->rack, gui->params->fx, &fx_rack_message,
            trellis::FxPanelInputs{modulation, std::nullopt, 120.0f}, &param_message);
    }

    toolkit::Renderer renderer_{RACK_SIZE, 1.0f};
    toolkit::MemoryClipboard clipboard_;
    toolkit::mouse::Cursor cursor_ = toolkit::mouse::Cursor::unavailable();
    std::optional<toolkit::UserInterface<ShellMessage>> ui_;
    std::optional<toolkit::Renderer> canvas_;
};

std::array<FxKind, 8> chain(const OrganParams& params) {
    const tessel::FxOrderWord word = tessel::fx_chain_order(params.fx);
    std::array<FxKind, 8> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = tessel::fx_order_slot(word, i);
    return order;
}

std::vector<const framework::params::Param*> begun(const Fixture& f) {
    std::vector<const framework::params::Param*> out;
    for (const Call& c : f.context.calls)
        if (c.kind == Call::Kind::Begin) out.push_back(c.param);
    return out;
}

// Brightest channel over a box of a rendered image.
float brightest(const toolkit::Renderer& r, Rectangle box) {
    float most = 0.0f;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.bottom()); ++y) {
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.right()); ++x) {
            const toolkit::Color c = r.pixel(x, y);
            most = std::max({most, c.r, c.g, c.b});
        }
    }
    return most;
}

TEST(FxRackView, ANewWindowShowsReverbAndTheChainInTheSlotParametersOrder) {
    // A press on each row's name selects the effect the slot parameters put there.
    const std::array<FxKind, 8> order = {FxKind::Rotary,  FxKind::Delay,     FxKind::Filter,
                                         FxKind::EQ,      FxKind::Chorus,    FxKind::Reverb,
                                         FxKind::Flanger, FxKind::Distortion};
    Fixture f(HostKind::Clap, true);
    for (const tessel::ParamWrite& w : tessel::fx_order_param_writes(f.params->fx, order))
        w.param->set_normalized(w.normalized);
    RackDriver d(f);
    EXPECT_EQ(d.gui->rack.selected_kind, static_cast<std::uint8_t>(FxKind::Reverb));
    ASSERT_EQ(d.rows().size(), 8u);
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        d.press(d.row_centre(slot));
        d.release(d.row_centre(slot));
        EXPECT_EQ(d.gui->rack.selected_kind, static_cast<std::uint8_t>(order[slot]))
            << "slot " << slot;
    }
    EXPECT_TRUE(f.context.calls.empty());
}

TEST(FxRackView, DraggingARowByItsGripReordersTheChainOnce) {
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
        std::array<FxKind, 8> expected;
    };
    using enum FxKind;
    // The new window's chain: Filter, Distortion, EQ, Chorus, Flanger, Delay, Rotary, Reverb.
    const Case cases[] = {
        {"second row onto the fifth",
         1,
         4,
         {Filter, EQ, Chorus, Flanger, Distortion, Delay, Rotary, Reverb}},
        {"second row onto the first",
         1,
         0,
         {Distortion, Filter, EQ, Chorus, Flanger, Delay, Rotary, Reverb}},
        {"last row onto the third",
         7,
         2,
         {Filter, Distortion, Reverb, EQ, Chorus, Flanger, Delay, Rotary}},
    };
    for (const Case& c : cases) {
        Fixture f(HostKind::Clap, true);
        RackDriver d(f);
        const Point to = d.row_centre(c.to);
        const std::uint8_t grabbed = static_cast<std::uint8_t>(chain(*f.params)[c.from]);
        d.drag(d.grip(c.from), to);
        EXPECT_EQ(chain(*f.params), c.expected) << c.name;
        // One gesture per slot parameter, in slot order.
        std::vector<const framework::params::Param*> slots;
        for (const auto& p : f.params->fx.kind) slots.push_back(&p);
        EXPECT_EQ(begun(f), slots) << c.name;
        EXPECT_EQ(d.gui->rack.selected_kind, grabbed) << c.name;
        EXPECT_FALSE(d.gui->rack.dragging()) << c.name;
    }
}

TEST(FxRackView, ADropOnTheOwnGapOrOutsideTheRowsWritesNothing) {
    struct Case {
        const char* name;
        std::size_t from;
        std::function<Point(const RackDriver&)> to;
    };
    const Case cases[] = {
        {"own gap", 2, [](const RackDriver& d) { return d.row_centre(2); }},
        {"on the hint below the rows", 2,
         [](const RackDriver& d) {
             const Rectangle last = d.rows().at(7);
             return Point{last.x + 40.0f, 300.0f};
         }},
        {"on the effect panel", 2,
         [](const RackDriver&) {
             return Point{600.0f, 100.0f};
         }},
    };
    for (const Case& c : cases) {
        Fixture f(HostKind::Clap, true);
        RackDriver d(f);
        const auto before = chain(*f.params);
        d.drag(d.grip(c.from), c.to(d));
        EXPECT_EQ(chain(*f.params), before) << c.name;
        EXPECT_TRUE(f.context.calls.empty()) << c.name;
        EXPECT_FALSE(d.gui->rack.dragging()) << c.name;
    }
}

TEST(FxRackView, TheLiftedRowIsCentredOnThePointerAndNeverAboveTheChain) {
    struct Case {
        float pointer_below_top;
        float row_top;
    };
    const Case cases[] = {{10.0f, 0.0f}, {15.0f, 0.0f}, {100.0f, 85.0f}, {200.5f, 185.5f}};
    for (const Case& c : cases) {
        Fixture f(HostKind::Clap, true);
        RackDriver d(f);
        const float chain_top = d.rows().front().y;
        d.press(d.grip(0));
        d.move({d.grip(0).x, chain_top + c.pointer_below_top});
        const std::vector<Rectangle> rows = d.rows();
        ASSERT_EQ(rows.size(), 9u) << "eight places and the lifted row";
        EXPECT_FLOAT_EQ(rows.back().y - chain_top, c.row_top) << c.pointer_below_top;
        // The other rows keep their places; the gap keeps the grabbed row's.
        for (std::size_t slot = 0; slot < 8; ++slot)
            EXPECT_FLOAT_EQ(rows[slot].y, chain_top + 33.0f * static_cast<float>(slot));
        d.release({d.grip(0).x, chain_top + c.pointer_below_top});
        EXPECT_EQ(d.rows().size(), 8u);
    }
}

TEST(FxRackView, AnEffectThatIsOffDimsItsRowAndItsMixKnobRestsWhileItsToggleWorks) {
    Fixture f(HostKind::Clap, true);
    f.params->fx.reverb.mix.set_plain(0.5);
    const std::size_t slot = 7;  // Reverb, last in the new window's chain
    struct Look {
        float name;
        float mix;
    };
    auto look = [&](RackDriver& d) {
        const Rectangle row = d.rows().at(slot);
        const toolkit::Renderer& r = d.render();
        // The name starts right of the toggle; the Mix value is the row's last 36 px.
        const Point toggle = d.toggle(slot);
        return Look{brightest(r, {toggle.x + 18.0f, row.y + 8.0f, 50.0f, 14.0f}),
                    brightest(r, {row.right() - 8.0f - 36.0f, row.y + 8.0f, 36.0f, 14.0f})};
    };
    RackDriver d(f);
    ASSERT_TRUE(f.params->fx.reverb.on.value());
    const Look on = look(d);
    EXPECT_GT(on.name, trellis::TEXT_SECONDARY.r + 0.05f);
    EXPECT_GT(on.mix, trellis::TEXT_DIM.b + 0.1f);

    // Off through its own toggle: one gesture on the On switch.
    d.press(d.toggle(slot));
    d.release(d.toggle(slot));
    ASSERT_FALSE(f.params->fx.reverb.on.value());
    EXPECT_EQ(begun(f), std::vector<const framework::params::Param*>{&f.params->fx.reverb.on});
    const Look off = look(d);
    EXPECT_LE(off.name, trellis::TEXT_DIM.b + 0.02f);
    EXPECT_LE(off.mix, trellis::TEXT_DIM.b + 0.02f);

    // The Mix knob ignores a drag; the press selects the row instead.
    f.context.calls.clear();
    d.gui->rack.selected_kind = static_cast<std::uint8_t>(FxKind::Filter);
    const Point knob = d.mix_knob(slot);
    d.drag(knob, {knob.x, knob.y - 60.0f});
    EXPECT_TRUE(f.context.calls.empty());
    EXPECT_NEAR(f.params->fx.reverb.mix.plain(), 0.5, 1e-6);
    EXPECT_EQ(d.gui->rack.selected_kind, static_cast<std::uint8_t>(FxKind::Reverb));

    // And back on: the knob turns again.
    d.press(d.toggle(slot));
    d.release(d.toggle(slot));
    f.context.calls.clear();
    d.drag(knob, {knob.x, knob.y - 60.0f});
    EXPECT_EQ(begun(f), std::vector<const framework::params::Param*>{&f.params->fx.reverb.mix});
    EXPECT_GT(f.params->fx.reverb.mix.plain(), 0.5f);
}

// The grip at a row's left end: six dots in two columns of three, in the
// dim text colour, drawn without any font.
TEST(FxRackView, TheGripShowsSixDotsInTwoColumnsOfThree) {
    Fixture f(HostKind::Clap, true);
    RackDriver d(f);
    const Rectangle row = d.rows().at(0);
    const toolkit::Renderer& r = d.render();
    const toolkit::Color under = r.pixel(static_cast<int>(row.x) + 4, static_cast<int>(row.y) + 15);
    // Runs of lit pixels along each axis of the grip's box.
    const int left = static_cast<int>(row.x) + 8;
    const int top = static_cast<int>(row.y) + 5;
    std::vector<bool> lit_x(12, false), lit_y(20, false);
    float brightest_dot = 0.0f;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 12; ++x) {
            const toolkit::Color c = r.pixel(left + x, top + y);
            if (c.g - under.g > 0.06f) {
                lit_x[static_cast<std::size_t>(x)] = true;
                lit_y[static_cast<std::size_t>(y)] = true;
            }
            brightest_dot = std::max(brightest_dot, c.g);
        }
    }
    auto runs = [](const std::vector<bool>& lit) {
        int n = 0;
        for (std::size_t i = 0; i < lit.size(); ++i) n += lit[i] && (i == 0 || !lit[i - 1]);
        return n;
    };
    EXPECT_EQ(runs(lit_x), 2);
    EXPECT_EQ(runs(lit_y), 3);
    // A dot's full pixel is the dim text colour.
    EXPECT_NEAR(brightest_dot, trellis::TEXT_DIM.g, 0.02f);
}

// The chain list is drawn once and reused; a change the host makes without
// touching the window still shows on the next frame.
TEST(FxRackView, TheChainRedrawsForValuesTheHostChanges) {
    struct Case {
        const char* name;
        std::function<void(OrganParams&)> change;
    };
    const Case cases[] = {
        {"an effect switched off", [](OrganParams& p) { p.fx.reverb.on.set_normalized(0.0f); }},
        {"a Mix turned", [](OrganParams& p) { p.fx.reverb.mix.set_normalized(0.9f); }},
        {"the order changed",
         [](OrganParams& p) {
             const std::array<FxKind, 8> order = {
                 FxKind::Reverb, FxKind::Filter,  FxKind::Distortion, FxKind::EQ,
                 FxKind::Chorus, FxKind::Flanger, FxKind::Delay,      FxKind::Rotary};
             for (const tessel::ParamWrite& w : tessel::fx_order_param_writes(p.fx, order))
                 w.param->set_normalized(w.normalized);
         }},
    };
    auto chain_pixels = [](RackDriver& d) {
        const toolkit::Renderer& r = d.render();
        std::vector<float> out;
        for (int y = 0; y < 330; y += 2)
            for (int x = 0; x < 240; x += 2) out.push_back(r.pixel(x, y).r + r.pixel(x, y).g);
        return out;
    };
    for (const Case& c : cases) {
        Fixture f(HostKind::Clap, true);
        RackDriver d(f);
        const auto before = chain_pixels(d);
        d.rebuild();
        EXPECT_EQ(chain_pixels(d), before) << c.name << ": nothing changed";
        c.change(*f.params);
        d.rebuild();
        EXPECT_NE(chain_pixels(d), before) << c.name;
    }
}

// The key read every frame from the parameters picked out when the view was
// built digests what the key worked out anew digests, for the effect it was
// built for and any other selected since, whatever the choices hold.
TEST(FxRackView, TheEffectSectionKeyFromItsPickedParametersMatchesTheKeyWorkedOutAnew) {
    Fixture f(HostKind::Clap, true);
    tessel::FxParams& fx = f.params->fx;
    const trellis::ModulationInputs modulation{f.params->mod, fx};
    const trellis::FxPanelInputs inputs{modulation, std::nullopt, 120.0f};
    auto state_of = [](std::size_t kind) {
        trellis::FxRackState state;
        state.selected_kind = static_cast<std::uint8_t>(kind);
        return state;
    };
    for (std::size_t built = 0; built < tessel::fx_kind_count; ++built) {
        const trellis::FxRackState at_build = state_of(built);
        const auto followed = trellis::fx_followed_choices(static_cast<FxKind>(built), fx, inputs);
        const trellis::FxEffectSectionKey key(at_build, fx, followed);
        for (int round = 0; round < 3; ++round) {
            for (std::size_t shown = 0; shown < tessel::fx_kind_count; ++shown) {
                const trellis::FxRackState state = state_of(shown);
                EXPECT_EQ(key(state, fx), trellis::fx_effect_section_key(state, fx, followed))
                    << "built for " << built << ", showing " << shown << ", round " << round;
            }
            // Every parameter of the built effect moved between rounds.
            for (const framework::params::Param* p :
                 trellis::fx_effect_params(fx, static_cast<FxKind>(built))) {
                auto* moved = const_cast<framework::params::Param*>(p);
                moved->set_normalized(round == 0 ? 1.0f : 0.35f);
            }
        }
    }
}

TEST(FxRackView, TheSectionTitleToggleSwitchesTheSelectedEffect) {
    Fixture f(HostKind::Clap, true);
    RackDriver d(f);
    d.press(d.row_centre(0));  // Filter
    d.release(d.row_centre(0));
    const std::vector<Rectangle> compact = d.boxes({18.0f, 18.0f});
    ASSERT_FALSE(compact.empty());
    const Point at{compact.front().x + 9.0f, compact.front().y + 9.0f};
    const bool was_on = f.params->fx.filter.on.value();
    d.press(at);
    d.release(at);
    EXPECT_NE(f.params->fx.filter.on.value(), was_on);
    EXPECT_EQ(begun(f), std::vector<const framework::params::Param*>{&f.params->fx.filter.on});
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR

namespace ravelino {
namespace {

// The delay's display at 1/4 shows the echoes of the tempo the audio thread published.
TEST(FxRackView, ASyncedDelayDisplayFollowsTheHostTempo) {
    auto draw = [](float bpm) {
        Fixture f;
        const auto quarter = f.params->fx.delay.sync.text_to_normalized("1/4");
        EXPECT_TRUE(quarter.has_value());
        f.params->fx.delay.sync.set_normalized(quarter.value_or(0.0f));
        f.host_tempo->store_all(std::array<float, 1>{bpm});
        auto gui = f.open();
        gui->page = 1;
        (void)gui->update(fx_rack_message(
            trellis::fx_rack::Select{static_cast<std::uint8_t>(tessel::FxKind::Delay)}));
        toolkit::Runtime<ShellMessage> rt(*gui, {900.0f, 580.0f}, 1.0f);
        rt.draw();
        // The panel's display, left of the pad.
        std::vector<float> shades;
        for (int y = 175; y < 425; ++y) {
            for (int x = 255; x < 685; ++x) {
                const toolkit::Color c = rt.renderer().pixel(x, y);
                shades.push_back(c.r + c.g + c.b);
            }
        }
        return shades;
    };
    const auto slow = draw(60.0f);
    EXPECT_EQ(slow, draw(60.0f)) << "the same tempo draws the same";
    EXPECT_NE(slow, draw(180.0f));
}

}  // namespace
}  // namespace ravelino
