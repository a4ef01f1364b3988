/*
 * Tests the Organ page from its summary texts to its drawn pixels. The layout and input tests
 * build organ_panel_view over a fixture's parameters in a UserInterface, without a real window.
 * Input travels from synthetic mouse events through the UserInterface, which yields ShellMessages,
 * to the gui's update, whose effect is read from the calls recorded by the fixture's context.
 * Tests that change a parameter behind the page's back rebuild the view from the retained tree and
 * look at what was ended or redrawn. The model has to be set before the view is built, because the
 * view holds the controls of one model only.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/organ_panel.h"
#include "editor_fixture.h"
#include "runtime/user_interface.h"

namespace ravelino {
namespace {

using editor_test::Fixture;

TEST(OrganPanel, ContinentalSummaries) {
    struct Case {
        std::array<float, 6> sliders;
        RegistrationSummary expected;
    };
    // Each digit is the slider rounded to the nearest whole number: 2.5 gives 3, 2.49 gives 2 and
    // 7.6 gives 8. The silence warning depends on the last two sliders, so four sliders at 8 still
    // warn when both of those are 0.
    const Case cases[] = {
        {{0, 8, 0, 0, 0, 8}, {"0 8 0 0 · 0 8", "16' 8' 4' IV · ~ M", false}},
        {{2.5f, 2.49f, 7.6f, 8, 0, 8}, {"3 2 8 8 · 0 8", "16' 8' 4' IV · ~ M", false}},
        {{8, 8, 8, 8, 0, 0}, {"8 8 8 8 · 0 0", "~ and M are both down: nothing sounds.", true}},
        // Shown as 0, yet the reed still sounds: no warning.
        {{0, 0, 0, 0, 0, 0.2f}, {"0 0 0 0 · 0 0", "16' 8' 4' IV · ~ M", false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(continental_summary(c.sliders), c.expected) << c.expected.text;
    }
}

TEST(OrganPanel, CompactSummaries) {
    struct Case {
        std::array<bool, 7> tabs;
        std::array<bool, 5> boosters;
        RegistrationSummary expected;
    };
    // The fifth booster value is MTB On. While it is 0 the other four have no effect on the text,
    // as in the second row, where all four are set and the voice tabs are still listed. While it
    // is 1 the voice tabs are ignored: the first three values supply 16', 8' and 4', and the
    // fourth adds "All" but does not count as a footage, so on its own it leaves the treble
    // silent.
    const char* voices = "Voice tabs, at the footages their names give.";
    const char* mtb = "MTB On: the Booster replaces the voice tabs.";
    const Case cases[] = {
        {{0, 1, 0, 1, 0, 0, 0}, {}, {"Strings 16' + Flute 8' · Trumpet 8'", voices, false}},
        {{1, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 0}, {"Bass 16' · Strings 4'", voices, false}},
        {{}, {}, {"No voice tabs down", "No tab is down: the treble is silent.", true}},
        {{1, 1, 1, 1, 1, 1, 1},
         {0, 0, 0, 1, 1},
         {"Booster, no footage", "MTB On with no 16', 8' or 4' tab: the treble is silent.", true}},
        {{}, {1, 1, 0, 0, 1}, {"Booster 16' 8'", mtb, false}},
        {{}, {1, 0, 1, 1, 1}, {"Booster 16' 4' · All", mtb, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact_summary(c.tabs, c.boosters), c.expected) << c.expected.text;
    }
}

// Every node lies inside its parent: nothing is cut off or spills over.
void expect_contained(const toolkit::Node& node, toolkit::Rectangle parent,
                      const std::string& path) {
    // A node's bounds are relative to its parent, so the parent's absolute corner is added before
    // comparing.
    const toolkit::Rectangle b{parent.x + node.bounds.x, parent.y + node.bounds.y,
                               node.bounds.width, node.bounds.height};
    // Half a pixel of tolerance, so that fractional layout positions do not fail the check.
    constexpr float SLACK = 0.5f;
    EXPECT_GE(b.x, parent.x - SLACK) << path;
    EXPECT_GE(b.y, parent.y - SLACK) << path;
    EXPECT_LE(b.right(), parent.right() + SLACK) << path;
    EXPECT_LE(b.bottom(), parent.bottom() + SLACK) << path;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        // The child is checked against this node's box, not the page's, so an overflow is reported
        // where it begins. The path collects child indices: "/0/2" is the third child of the
        // root's first child.
        expect_contained(node.children[i], b, path + "/" + std::to_string(i));
    }
}

// The page area a window leaves: the header (44), the zone bar (24), the
// keyboard (48), the window column's spacings and padding.
toolkit::Size page_area(toolkit::Size window) {
    // The three bars take 44 + 24 + 48 = 116 of the height and spacings and padding the other 12,
    // so a 900 x 580 window leaves a page of 894 x 452.
    return {window.width - 6.0f, window.height - 128.0f};
}

TEST(OrganPanel, BothModelsFitThePageAtEveryScale) {
    // The first six sizes grow both sides by about the same factor, up to 2 at 1800 x 1160. The
    // last two stretch one side only, which leaves the other at its base length.
    const toolkit::Size windows[] = {{900, 580},   {1000, 640},  {1125, 725}, {1350, 870},
                                     {1575, 1015}, {1800, 1160}, {1800, 580}, {900, 1200}};
    for (const bool compact : {false, true}) {
        for (const toolkit::Size window : windows) {
            Fixture f;
            f.params->model.set_index(compact ? 1 : 0);
            f.params->mtbs[4].set_value(true);  // the voice tabs' header note shows
            auto gui = f.open();
            const toolkit::Size page = page_area(window);
            toolkit::Renderer r(page, 1.0f);
            // The scope is opened before the view is built and laid out. It needs a name: an
            // unnamed temporary would end with this statement, and the page would be built outside
            // it.
            const trellis::UiScale::Scope scale(
                trellis::fit_ui_scale(window.width, window.height, 900.0f, 580.0f));
            toolkit::UserInterface<ShellMessage> ui(organ_panel_view(*gui), page, {}, r);
            expect_contained(ui.layout(), {0, 0, page.width, page.height},
                             std::string(compact ? "compact " : "continental ") +
                                 std::to_string(window.width) + "x" +
                                 std::to_string(window.height));
        }
    }
}

// Turns a message into a short word so that a whole gesture can be compared as one string. A value
// becomes a rounded percentage, so 0.5 reads "S50". A message of another type becomes "?", which
// makes it show up in the comparison instead of being lost.
std::string message_text(const ShellMessage& m) {
    if (const auto* e = std::get_if<ParamEdit>(&m)) {
        switch (e->kind) {
            case ParamEdit::Kind::Begin:
                return "B";
            case ParamEdit::Kind::End:
                return "E";
            default:
                return "S" + std::to_string(static_cast<int>(e->value * 100.0f + 0.5f));
        }
    }
    if (const auto* s = std::get_if<SetModel>(&m)) {
        return "model " + std::to_string(static_cast<int>(s->model));
    }
    return "?";
}

// Points on the page at 900 x 580 (from its layout): the 16' drawbar's track
// top, the model switch's buttons, the first voice tab.
constexpr toolkit::Point DRAWBAR_16_TOP{28.0f, 116.0f};
constexpr toolkit::Point DRAWBAR_16_MIDDLE{28.0f, 211.4f};
constexpr toolkit::Point CONTINENTAL_BUTTON{517.0f, 10.0f};
constexpr toolkit::Point COMPACT_BUTTON{588.0f, 10.0f};
constexpr toolkit::Point FIRST_VOICE_TAB{34.0f, 140.0f};
// The vibrato tabs are pressed on the Compact and the Speed knob on the Continental. Their points
// lie close together, but the two models are never laid out at once. A change to the page's layout
// means measuring these points again.
constexpr toolkit::Point VIBRATO_ON_TAB{34.0f, 400.0f};
constexpr toolkit::Point VIBRATO_FAST_TAB{92.0f, 400.0f};
constexpr toolkit::Point SPEED_KNOB{94.0f, 388.0f};

TEST(OrganPanel, ControlsPublishEditsAndTheModelSwitchAsksForAModel) {
    struct Row {
        const char* name;
        bool compact;
        bool mtb_on;
        std::vector<toolkit::Point> drag;  // press at the first point, move, release at the last
        std::string expected;
    };
    const Row rows[] = {
        {"drawbar dragged from the top to the middle",
         false,
         false,
         {DRAWBAR_16_TOP, DRAWBAR_16_MIDDLE},
         "B S100 S50 E"},
        {"Compact button on the Continental", false, false, {COMPACT_BUTTON}, "model 1"},
        {"Continental button on the Continental: the same message again",
         false,
         false,
         {CONTINENTAL_BUTTON},
         "model 0"},
        {"Continental button on the Compact", true, false, {CONTINENTAL_BUTTON}, "model 0"},
        {"a voice tab switches", true, false, {FIRST_VOICE_TAB}, "B S100 E"},
        {"voice tabs rest while MTB On is down", true, true, {FIRST_VOICE_TAB}, ""},
        // Vibrato is off in the init sound: Fast and Heavy rest, On does not.
        {"vibrato On tab", true, false, {VIBRATO_ON_TAB}, "B S100 E"},
        {"vibrato Fast tab while vibrato is off", true, false, {VIBRATO_FAST_TAB}, ""},
        {"Speed knob while vibrato is off", false, false, {SPEED_KNOB, {94.0f, 340.0f}}, ""},
    };
    for (const Row& row : rows) {
        Fixture f(HostKind::Clap, true);  // the host takes every value it is given
        f.params->model.set_index(row.compact ? 1 : 0);
        f.params->mtbs[4].set_value(row.mtb_on);
        auto gui = f.open();
        const toolkit::Size page = page_area({900, 580});
        toolkit::Renderer r(page, 1.0f);
        toolkit::UserInterface<ShellMessage> ui(organ_panel_view(*gui), page, {}, r);
        toolkit::MemoryClipboard clipboard;
        std::vector<ShellMessage> messages;
        auto send = [&](const toolkit::Event& e, toolkit::Point at) {
            // The UserInterface appends to the list, so the messages from this index on are the
            // new ones. Each is handed to the gui once and stays in the list for the comparison
            // below.
            const std::size_t seen = messages.size();
            ui.update({&e, 1}, toolkit::mouse::Cursor::available(at), r, clipboard, messages);
            for (std::size_t i = seen; i < messages.size(); ++i) (void)gui->update(messages[i]);
        };
        const toolkit::Point first = row.drag.front();
        send(toolkit::mouse::CursorMoved{first}, first);
        send(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}, first);
        // The first point is visited again after the press, so a row with one point is a click
        // with a move that goes nowhere. The drawbar row expects a single S100, which means this
        // repeated move must not publish the same value again.
        for (const toolkit::Point p : row.drag) send(toolkit::mouse::CursorMoved{p}, p);
        send(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left}, row.drag.back());
        std::string text;
        // GCC 12 falsely warns of overlap in an inlined std::string concatenation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        for (const ShellMessage& m : messages) text += (text.empty() ? "" : " ") + message_text(m);
#pragma GCC diagnostic pop
        EXPECT_EQ(text, row.expected) << row.name;
        // Every gesture the page opened reached the host closed.
        int open = 0;
        // Counts up on Begin and down on End, so a row whose control rests, with no calls at all,
        // also ends at 0.
        for (const auto& call : f.context.calls) {
            if (call.kind == editor_test::Call::Kind::Begin) ++open;
            if (call.kind == editor_test::Call::Kind::End) --open;
        }
        EXPECT_EQ(open, 0) << row.name;
    }
}

// The button is pressed and never released, so the End cannot come from a mouse event. It has to
// come from replacing the view, or the host would be left with an open gesture on a drawbar that
// is no longer shown.
TEST(OrganPanel, AModelChangeMidDragStillEndsTheGesture) {
    Fixture f(HostKind::Clap, true);
    auto gui = f.open();
    const toolkit::Size page = page_area({900, 580});
    toolkit::Renderer r(page, 1.0f);
    std::optional<toolkit::UserInterface<ShellMessage>> ui;
    ui.emplace(organ_panel_view(*gui), page, toolkit::Tree{}, r);
    toolkit::MemoryClipboard clipboard;
    std::vector<ShellMessage> messages;
    const toolkit::Event events[] = {toolkit::mouse::CursorMoved{DRAWBAR_16_TOP},
                                     toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}};
    ui->update(events, toolkit::mouse::Cursor::available(DRAWBAR_16_TOP), r, clipboard, messages);
    for (ShellMessage& m : messages) (void)gui->update(std::move(m));
    ASSERT_EQ(f.context.calls.size(), 2u);  // Begin, Set
    // The host switches the model: the next view has no drawbars.
    f.params->model.set_index(1);
    // The old tree carries the pressed drawbar's state into the new view. Moving it out leaves the
    // old interface spent, and emplace then replaces it.
    toolkit::Tree tree = std::move(*ui).into_cache();
    ui.emplace(organ_panel_view(*gui), page, std::move(tree), r);
    // The End is already recorded here, although no further message went through the gui's update.
    // The assertion also guards the index 2 used below.
    ASSERT_EQ(f.context.calls.size(), 3u);
    EXPECT_EQ(f.context.calls[2].kind, editor_test::Call::Kind::End);
    EXPECT_EQ(f.context.calls[2].param, &f.params->sliders[0]);
}

// Renders the page again from the retained tree, as a Tick after a host
// change does; the panels' cached faces must not hide the change.
class PageRender {
  public:
    // Keeps a reference, so the gui must outlive this object. The first picture is drawn at once,
    // and pixels can be called straight away.
    explicit PageRender(RavelinoGui& gui) : gui_(gui) { draw(); }
    void draw() {
        // The first call has no interface yet and starts from an empty tree. Later calls hand on
        // the previous one, which keeps whatever the widgets cached; a fresh tree each time would
        // let a stale cache go unnoticed.
        toolkit::Tree tree = ui_ ? std::move(*ui_).into_cache() : toolkit::Tree{};
        ui_.emplace(organ_panel_view(gui_), page_, std::move(tree), r_);
        r_.begin_frame(toolkit::Color::BLACK);
        ui_->draw(r_, {}, toolkit::mouse::Cursor::unavailable());
        r_.end_frame();
    }
    [[nodiscard]] std::vector<toolkit::Color> pixels(toolkit::Rectangle box) const {
        std::vector<toolkit::Color> out;
        // Reads row by row with the right and bottom edges left out. At scale 1 a layout unit is
        // one pixel, so a 40 x 220 box gives 8800 colours, and the box has to lie within the 894 x
        // 452 page.
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.bottom()); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.right()); ++x)
                out.push_back(r_.pixel(x, y));
        return out;
    }

  private:
    RavelinoGui& gui_;
    toolkit::Size page_ = page_area({900, 580});
    // Initialised from page_, so it must stay declared after it.
    toolkit::Renderer r_{page_, 1.0f};
    std::optional<toolkit::UserInterface<ShellMessage>> ui_;
};

// Both lists must come from the same box, since b is indexed by the length of a. A channel may
// differ by up to 0.02, about 5 steps of 255, and alpha is not compared.
bool same(const std::vector<toolkit::Color>& a, const std::vector<toolkit::Color>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i].r - b[i].r) > 0.02f || std::fabs(a[i].g - b[i].g) > 0.02f ||
            std::fabs(a[i].b - b[i].b) > 0.02f)
            return false;
    }
    return true;
}

TEST(OrganPanel, HostChangesShowAtTheNextViewInEveryPanel) {
    struct Case {
        const char* name;
        bool compact;
        std::function<void(OrganParams&)> change;
        toolkit::Rectangle where;  // the part of the page that must change
    };
    const Case cases[] = {
        {"16' drawbar",
         false,
         [](OrganParams& p) { p.sliders[0].set_value(8.0f); },
         {8, 110, 40, 220}},
        {"Tuning knob",
         false,
         [](OrganParams& p) { p.tuning.set_normalized(0.0f); },
         {460, 362, 60, 80}},
        {"Flute knob",
         false,
         [](OrganParams& p) { p.flute_hz.set_normalized(1.0f); },
         {640, 380, 50, 72}},
        {"host modulation of the Gain knob",
         false,
         [](OrganParams& p) { p.gain.set_modulation_offset(-1.0f); },
         {560, 362, 70, 80}},
        {"Oboe tab", true, [](OrganParams& p) { p.tabs[2].set_value(true); }, {124, 100, 52, 50}},
        {"vibrato on", true, [](OrganParams& p) { p.vib_on.set_value(true); }, {0, 362, 184, 90}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.params->model.set_index(c.compact ? 1 : 0);
        auto gui = f.open();
        PageRender page(*gui);
        const auto before = page.pixels(c.where);
        page.draw();
        // Redrawing without a change has to give the same picture first. Otherwise a page that
        // varied from frame to frame would pass the check after the change as well.
        EXPECT_TRUE(same(before, page.pixels(c.where))) << c.name << ": steady without a change";
        // Writes to the parameters directly, with no message to the gui, so only the next view can
        // pick the change up.
        c.change(*f.params);
        page.draw();
        EXPECT_FALSE(same(before, page.pixels(c.where))) << c.name;
    }
}

TEST(OrganPanel, Snapshots) {
    const char* dir = std::getenv("RAVELINO_ORGAN_PNG_DIR");
    // Without the variable the test is skipped and no picture is written. With it, four are saved,
    // from organ_continental_100.png to organ_compact_175.png.
    if (!dir) GTEST_SKIP() << "set RAVELINO_ORGAN_PNG_DIR to write the Organ page's pictures";
    for (const bool compact : {false, true}) {
        for (const float scale : {1.0f, 1.75f}) {
            Fixture f;
            f.params->model.set_index(compact ? 1 : 0);
            auto gui = f.open();
            const toolkit::Size page = page_area({900, 580});
            // The scale goes to the renderer while the page keeps its 894 x 452 layout units, so
            // both pictures of a model show the same layout at different pixel densities.
            toolkit::Renderer r(page, scale);
            toolkit::UserInterface<ShellMessage> ui(organ_panel_view(*gui), page, {}, r);
            r.begin_frame(toolkit::Color::rgb8(8, 9, 10));
            ui.draw(r, {}, toolkit::mouse::Cursor::unavailable());
            r.end_frame();
            ASSERT_TRUE(r.save_png(std::string(dir) + "/organ_" +
                                   (compact ? "compact" : "continental") + "_" +
                                   (scale > 1.0f ? "175" : "100") + ".png"));
        }
    }
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
