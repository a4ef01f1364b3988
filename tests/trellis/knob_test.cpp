/*
 * Feeds scripted input to a knob and checks the edits, capture status, cursor hiding and cursor
 * shapes that come back, then its geometry and drawn pixels. Small helpers build the steps, a
 * Harness sends them through one retained tree, and same_edits compares what was published with
 * the expected gestures. The fixture installs a recording cursor service, which counts hides and
 * supplies the global pointer position that a locked drag needs. An open drag lives in the tree,
 * so dropping the tree or binding its state to another parameter has its own tests. The pixel
 * tests skip events and draw straight into a renderer.
 */
#include "widgets/knob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pixel_probe.h"
#include "render/renderer.h"
#include "widget/clipboard.h"
#include "widget/element.h"
#include "widgets/drop_sink.h"

namespace trellis {
namespace {

using framework::params::EnumVariant;
using framework::params::FloatRange;
using toolkit::Point;
using Interaction = toolkit::mouse::Interaction;
using Mods = toolkit::keyboard::Modifiers;
namespace mouse = toolkit::mouse;
namespace touch = toolkit::touch;

// A labelled knob of diameter 36 laid out at (10, 20): a 48 x 54 box whose
// face centre is (34, 38); its modulation ring has radius 12.
constexpr float X0 = 10.0f;
constexpr float Y0 = 20.0f;
constexpr float CX = 34.0f;
constexpr float CY = 38.0f;
constexpr float D = 36.0f;

// One scripted input. Wheel, modifier and touch steps leave cursor empty; the Harness then keeps
// the last pointer position, which starts at the face centre, so a wheel step with nothing before
// it lands on the knob.
struct Step {
    toolkit::Event event;
    std::optional<Point> cursor;  // where the pointer is when the event arrives
    int later_ms = 0;             // time since the previous step
    bool disable = false;         // the view rebuilds the knob disabled before this step
};

Step press(float x = CX, float y = CY) {
    return {mouse::ButtonPressed{mouse::Button::Left}, Point{x, y}};
}
Step release(float x = CX, float y = CY) {
    return {mouse::ButtonReleased{mouse::Button::Left}, Point{x, y}};
}
Step move(float x, float y) {
    return {mouse::CursorMoved{{x, y}}, Point{x, y}};
}
// The pointer moved dy from the press (a locked drag measures from there).
Step up(float pixels) {
    // Because the origin stays at the press, up(30) twice is two moves of 30 px, 60 px in all, and
    // up(0) is no movement.
    return move(CX, CY - pixels);
}
Step wheel(float amount, mouse::ScrollDelta::Unit unit = mouse::ScrollDelta::Unit::Lines) {
    return {mouse::WheelScrolled{{unit, 0.0f, amount}}, std::nullopt};
}
Step mods(std::uint8_t bits) {
    return {toolkit::keyboard::ModifiersChanged{Mods(bits)}, std::nullopt};
}
// The delay decides whether a second press counts as a double click: the rows use 100 ms for one
// that does and 400 ms for one that does not.
Step later(int ms, Step s) {
    s.later_ms = ms;
    return s;
}
// The disabling outlasts this step, because the Harness keeps the rebuilt knob for the steps that
// follow.
Step disabled(Step s) {
    s.disable = true;
    return s;
}
// The three touch helpers share finger id 1, so a press, its moves and its lift belong to the same
// touch.
Step finger_press(float x, float y) {
    return {touch::FingerPressed{1, {x, y}}, std::nullopt};
}
Step finger_move(float x, float y) {
    return {touch::FingerMoved{1, {x, y}}, std::nullopt};
}
Step finger_lift(float x, float y) {
    return {touch::FingerLifted{1, {x, y}}, std::nullopt};
}

// Runs a knob as the toolkit does: one retained state, events with the
// pointer position, and every published Set applied to its parameter before
// the next event (as the editor's update does).
class Harness {
  public:
    explicit Harness(Knob knob) : knob_(std::move(knob)) {
        // The clock captures this and reads now_, so double-click timing follows the scripted
        // delays, not real time. A Harness must therefore stay where it was built: a moved or
        // copied one would hold a knob that still reads the first object.
        knob_ = std::move(knob_).clock([this] { return now_; });
        tree_ = toolkit::make_tree(knob_);
        // The box is laid out once and used for every later event; rebuilding the knob as disabled
        // does not lay it out again.
        node_ = knob_.layout(tree_, renderer_, toolkit::Limits::none());
        node_.move_to({X0, Y0});
    }

    // Time, disabling and pointer are brought up to date before the event goes in, so the knob
    // sees the world as it is when the event arrives. Edits are appended to out, which collects a
    // whole sequence over several calls, while the returned status is for this event alone.
    toolkit::Status send(const Step& s, EditList& out) {
        now_ += std::chrono::milliseconds(s.later_ms);
        if (s.disable) knob_ = Knob(knob_).disabled(true);
        if (s.cursor) cursor_ = *s.cursor;
        std::vector<ParamEdit> published;
        toolkit::Shell<ParamEdit> shell(published);
        const auto status = knob_.on_event(tree_, s.event, toolkit::Layout(node_),
                                           toolkit::Cursor::available(cursor_), renderer_,
                                           clipboard_, shell, {0, 0, 200, 200});
        for (const ParamEdit& e : published) {
            // Later events depend on this: on the enumerated knob a wheel line takes 3/12 to 4/12,
            // and the next two lines down reach 2/12 because they start from the stored 4/12.
            if (e.kind == ParamEdit::Kind::Set) e.param->set_normalized(e.value);
        }
        out.insert(out.end(), published.begin(), published.end());
        return status;
    }
    // Asks for the shape at the last pointer position. Touch steps do not move that pointer, so
    // after a finger drag the answer is still for the place where the mouse was left.
    [[nodiscard]] Interaction interaction() const {
        return knob_.mouse_interaction(tree_, toolkit::Layout(node_),
                                       toolkit::Cursor::available(cursor_), {0, 0, 200, 200},
                                       renderer_);
    }
    // Destroys the retained state, as when the widget leaves the view. If a drag is open, this is
    // where its gesture is reported and the cursor shown again.
    void drop() { tree_ = {}; }

  private:
    Knob knob_;
    toolkit::Tree tree_;
    toolkit::Node node_;
    toolkit::Renderer renderer_{{200.0f, 200.0f}, 1.0f};
    toolkit::MemoryClipboard clipboard_;
    Point cursor_{CX, CY};
    std::chrono::steady_clock::time_point now_{std::chrono::seconds(100)};
};

::testing::AssertionResult same_edits(const EditList& got, const EditList& want) {
    auto show = [](const EditList& l) {
        std::ostringstream s;
        for (const ParamEdit& e : l) {
            // Indexed by the number of the edit kind, so the order here must follow the order of
            // ParamEdit::Kind.
            static const char* kinds[] = {"Begin", "Set", "End", "SetOnce"};
            s << kinds[static_cast<int>(e.kind)] << "(" << e.param->name();
            if (e.kind == ParamEdit::Kind::Set) s << " " << e.value;
            s << ") ";
        }
        return s.str();
    };
    bool same = got.size() == want.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        same = got[i].kind == want[i].kind && got[i].param == want[i].param &&
               got[i].param_kind == want[i].param_kind &&
               std::fabs(got[i].value - want[i].value) < 1e-5f;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << show(got) << "\n want " << show(want);
}

// Thirteen choices make twelve steps, so entry i has the normalized value i/12: the rows start at
// 3/12, which is "1/1", and a reset goes to entry 0, "Hz".
EnumParam sync_division() {
    static const char* names[] = {"Hz",   "4/1", "2/1",  "1/1",  "1/2",   "1/4", "1/4T",
                                  "1/8D", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
    std::vector<EnumVariant> v;
    for (const char* n : names) v.push_back({n, n});
    return EnumParam("Sync", 0, std::move(v));
}

class KnobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A drag can lock the pointer because a global position is known here; CursorShapes clears
        // it to test a drag without one.
        cursor.position = toolkit::GlobalPoint{500, 400};
        toolkit::set_cursor_services(&cursor);
    }
    // The service pointer refers to a member of this fixture, so it is cleared before the fixture
    // is destroyed.
    void TearDown() override { toolkit::set_cursor_services(nullptr); }

    Knob labelled(FloatParam& p) { return Knob(p, D).label("Depth").label_font(KNOB_LABEL_FONT); }
    // A ring over 0.2 to 0.6 with one source. With a null amount the ring has nothing of its own
    // to edit, and a press on it turns the knob.
    Knob ringed(FloatParam* amount) {
        KnobRing ring;
        ring.source_colours = {ACCENT};
        ring.range_a = 0.2f;
        ring.range_b = 0.6f;
        return labelled(lin).ring(ring).amount(amount);
    }

    toolkit::RecordingCursorServices cursor;
    FloatParam lin{"Lin", 0.5f, FloatRange::linear(0, 1)};
    // Values snap to tenths, so a drag from 0.5 has to pass 0.55 before there is anything new to
    // set.
    FloatParam stepped = FloatParam("Stepped", 0.5f, FloatRange::linear(0, 1)).with_step_size(0.1f);
    // Runs from -1 to 1, so its default of 0 is 0.5 normalized, the start value of the ring rows.
    FloatParam amount{"Amount", 0.0f, FloatRange::linear(-1, 1)};
    EnumParam sync = sync_division();
};

ParamEdit B(framework::params::Param& p) {
    return ParamEdit::begin(p);
}
// The value is normalized: 0.6 on the amount parameter stands for 0.2 in its -1 to 1 range.
ParamEdit S(framework::params::Param& p, float v) {
    return ParamEdit::set(p, v);
}
ParamEdit E(framework::params::Param& p) {
    return ParamEdit::end(p);
}

constexpr std::uint8_t SHIFT = Mods::SHIFT;
constexpr std::uint8_t CONTROL = Mods::CONTROL;

// Each row plays its steps on a fresh Harness and checks four things: the exact edits, the highest
// number of cursor hides seen, the hides left at the end and, where given, the final cursor shape.
// Dropping the state must then bring the hides back to zero, whatever the row left open.
TEST_F(KnobTest, EventSequencesPublishTheirGestures) {
    struct Row {
        // The defaults fit a locked drag that has ended: one hide while it ran, none left after
        // it. Rows that never lock, such as wheel, touch, Control-click and disabled ones, have to
        // pass 0 for hides.
        Row(const char* name, Knob knob, framework::params::Param& param, float start,
            std::vector<Step> steps, EditList expected, int hides = 1, int hidden_after = 0,
            std::optional<Interaction> shape_after = std::nullopt)
            : name(name),
              knob(std::move(knob)),
              param(param),
              start(start),
              steps(std::move(steps)),
              expected(std::move(expected)),
              hides(hides),
              hidden_after(hidden_after),
              shape_after(shape_after) {}
        const char* name;
        // Moved into the Harness when the row runs, so a row can be played once.
        Knob knob;
        framework::params::Param& param;
        float start;  // normalized
        std::vector<Step> steps;
        EditList expected;
        int hides;  // most cursor hides outstanding at once during the row
        // Counted after the last step but before the state is dropped. It is 1 for the row that
        // ends with a drag still open.
        int hidden_after;
        std::optional<Interaction> shape_after;
    };
    // The full range takes 300 px, so 100 px is 1/3, and Shift divides that by five: 1/3 / 5 =
    // 1/15.
    const float fifteenth = 1.0f / 15.0f;
    // Drag values follow from 300 px for the range. Shift mid-drag: 30 px gives 0.1, 30 px with
    // Shift adds 0.02, and 30 px down takes 0.1 off again, leaving 0.02. The stepped drag keeps
    // its unsnapped position: 12 px reach 0.54, which still snaps to 0.5, and 12 more reach 0.58,
    // which sets 0.6. Past the end the position is clamped, not stored up: 0.9 plus 60 px stops at
    // 1.0, the next 60 px publish nothing, and 30 px down gives 0.9 at once. A gesture without a
    // new value is still a Begin and an End.
    Row rows[] = {
        {"drag 100 px up raises a third",
         labelled(lin),
         lin,
         0.0f,
         {press(), up(100), release()},
         {B(lin), S(lin, 1.0f / 3), E(lin)}},
        {"Shift drags a fifth as far",
         labelled(lin),
         lin,
         0.0f,
         {mods(SHIFT), press(), up(100), release()},
         {B(lin), S(lin, fifteenth), E(lin)}},
        {"Shift pressed mid-drag applies from the next move, no jump",
         labelled(lin),
         lin,
         0.0f,
         {press(), up(30), mods(SHIFT), up(30), mods(0), up(-30), release()},
         {B(lin), S(lin, 0.1f), S(lin, 0.12f), S(lin, 0.02f), E(lin)}},
        {"slow drag over a stepped parameter sets only new steps",
         labelled(stepped),
         stepped,
         0.5f,
         {press(), up(12), up(12), release()},
         {B(stepped), S(stepped, 0.6f), E(stepped)}},
        {"drag past the end clamps and comes straight back",
         labelled(lin),
         lin,
         0.9f,
         {press(), up(60), up(60), up(-30), release()},
         {B(lin), S(lin, 1.0f), S(lin, 0.9f), E(lin)}},
        {"a still locked drag publishes nothing",
         labelled(lin),
         lin,
         0.3f,
         {press(), up(0), up(0), release()},
         {B(lin), E(lin)}},
        {"press outside the box",
         labelled(lin),
         lin,
         0.3f,
         {press(5, 5), up(50), release()},
         {},
         0},
        {"right button",
         labelled(lin),
         lin,
         0.3f,
         {{mouse::ButtonPressed{mouse::Button::Right}, Point{CX, CY}}, up(50)},
         {},
         0},
        {"double click resets",
         labelled(lin),
         lin,
         0.0f,
         {press(), release(), later(100, press()), release()},
         {B(lin), E(lin), B(lin), S(lin, 0.5f), E(lin)}},
        {"a slow second click is a plain gesture",
         labelled(lin),
         lin,
         0.0f,
         {press(), release(), later(400, press()), release()},
         {B(lin), E(lin), B(lin), E(lin)}},
        {"a distant second click is a plain gesture",
         labelled(lin),
         lin,
         0.0f,
         {press(), release(), later(100, press(CX + 7, CY)), release(CX + 7, CY)},
         {B(lin), E(lin), B(lin), E(lin)}},
        {"a triple click drags",
         labelled(lin),
         lin,
         0.0f,
         {press(), release(), later(100, press()), release(), later(100, press()), up(30),
          release()},
         {B(lin), E(lin), B(lin), S(lin, 0.5f), E(lin), B(lin), S(lin, 0.6f), E(lin)}},
        {"Control-click at the default is Begin and End",
         labelled(lin),
         lin,
         0.5f,
         {mods(CONTROL), press(), up(30), release()},
         {B(lin), E(lin)},
         0},
        {"Control-click resets",
         labelled(lin),
         lin,
         0.2f,
         {mods(CONTROL), press(), release()},
         {B(lin), S(lin, 0.5f), E(lin)},
         0},
        {"wheel lines step only when the snapped value moves",
         labelled(stepped),
         stepped,
         0.5f,
         {wheel(1), wheel(1), wheel(1), wheel(1)},
         {B(stepped), S(stepped, 0.6f), E(stepped)},
         0},
        {"wheel pixels and Shift",
         labelled(lin),
         lin,
         0.0f,
         {wheel(30, mouse::ScrollDelta::Unit::Pixels), mods(SHIFT), wheel(1)},
         {B(lin), S(lin, 0.1f), E(lin), B(lin), S(lin, 0.104f), E(lin)},
         0},
        {"wheel away from the knob or during a drag",
         labelled(lin),
         lin,
         0.5f,
         {move(150, 150), wheel(5), press(), wheel(5), release()},
         {B(lin), E(lin)}},
        {"touch drag runs free, measured event to event",
         labelled(lin),
         lin,
         0.0f,
         {finger_press(CX, CY), finger_move(CX, CY - 30), finger_move(CX, CY - 60),
          finger_lift(CX, CY - 60)},
         {B(lin), S(lin, 0.1f), S(lin, 0.2f), E(lin)},
         0},
        {"enumerated knob: a wheel line is one division",
         Knob(sync, D).show_value(true),
         sync,
         3.0f / 12,
         {wheel(1), wheel(-2)},
         {B(sync), S(sync, 4.0f / 12), E(sync), B(sync), S(sync, 2.0f / 12), E(sync)},
         0},
        {"enumerated knob: drags and resets by division",
         Knob(sync, D),
         sync,
         3.0f / 12,
         {press(), up(20), up(30), release(), later(100, press()), release()},
         {B(sync), S(sync, 4.0f / 12), S(sync, 5.0f / 12), E(sync), B(sync), S(sync, 0.0f),
          E(sync)}},
        {"disabled ignores input",
         Knob(labelled(lin)).disabled(true),
         lin,
         0.5f,
         {press(), up(30), wheel(3), release(), mods(CONTROL), press()},
         {},
         0},
        {"disabled mid-drag ends the gesture",
         labelled(lin),
         lin,
         0.0f,
         {press(), up(30), disabled(up(60)), release()},
         {B(lin), S(lin, 0.1f), E(lin)},
         1,
         0,
         Interaction::None},
        {"a press while a drag is open ends it first",
         labelled(lin),
         lin,
         0.0f,
         {press(), up(30), later(400, press())},
         {B(lin), S(lin, 0.1f), E(lin), B(lin)},
         1,
         1,
         Interaction::Hidden},
        {"ring drag edits the amount, Shift fine",
         ringed(&amount),
         amount,
         0.5f,
         {press(CX, CY - 12), move(CX, CY - 42), mods(SHIFT), move(CX, CY - 42),
          release(CX, CY - 12)},
         {B(amount), S(amount, 0.6f), S(amount, 0.62f), E(amount)},
         1,
         0,
         Interaction::ResizingVertically},
        {"a ring without amount is part of the knob",
         ringed(nullptr),
         lin,
         0.0f,
         {press(CX, CY - 12), up(42), release()},
         {B(lin), S(lin, 0.1f), E(lin)}},
        {"a finger on the ring turns the knob",
         ringed(&amount),
         lin,
         0.0f,
         {finger_press(CX, CY - 12), finger_move(CX, CY - 42), finger_lift(CX, CY - 42)},
         {B(lin), S(lin, 0.1f), E(lin)},
         0},
        {"disabled mid ring drag ends it",
         ringed(&amount),
         amount,
         0.5f,
         {press(CX, CY - 12), disabled(up(30))},
         {B(amount), E(amount)}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share the fixture's parameters, and earlier rows have changed them, so each one
        // sets its own start value before the knob sees any event.
        row.param.set_normalized(row.start);
        Harness h(std::move(row.knob));
        EditList out;
        int hides = 0;
        for (const Step& s : row.steps) {
            h.send(s, out);
            // Sampled after every step, because a finished drag has already shown the cursor again
            // and the final count alone would hide that it was ever hidden.
            hides = std::max(hides, cursor.hidden_count());
        }
        EXPECT_TRUE(same_edits(out, row.expected));
        EXPECT_EQ(hides, row.hides);
        EXPECT_EQ(cursor.hidden_count(), row.hidden_after);
        if (row.shape_after) {
            EXPECT_EQ(h.interaction(), *row.shape_after);
        }
        // The row that ends inside a drag still holds one hide here; destroying the state has to
        // release it.
        h.drop();
        EXPECT_EQ(cursor.hidden_count(), 0);
        // Both counters are cleared together, so the next row starts from a balanced count.
        cursor.hides = cursor.shows = 0;
    }
}

// One Harness runs through the whole sequence, so the order matters: the first release closes the
// drag and is captured, while the second finds nothing open and is ignored. Hovering and modifier
// changes are ignored too, which leaves them for other widgets.
TEST_F(KnobTest, CapturesWhatItActsOnAndNeverHover) {
    Harness h(labelled(lin));
    EditList out;
    using toolkit::Status;
    EXPECT_EQ(h.send(move(CX, CY), out), Status::Ignored);
    EXPECT_EQ(h.send(mods(SHIFT), out), Status::Ignored);
    EXPECT_EQ(h.send(wheel(1), out), Status::Captured);
    EXPECT_EQ(h.send(press(), out), Status::Captured);
    EXPECT_EQ(h.send(up(10), out), Status::Captured);
    EXPECT_EQ(h.send(release(), out), Status::Captured);
    EXPECT_EQ(h.send(release(), out), Status::Ignored);
    EXPECT_EQ(h.send(press(200, 200), out), Status::Ignored);
}

// The shape depends on where the pointer is and on whether a drag is locked. The box covers x 10
// to 58 and y 20 to 74, so (54, 58) lies outside the round face and still counts as the knob. A
// locked drag stays Hidden even when up(300) puts the pointer far outside the box.
TEST_F(KnobTest, CursorShapes) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        Interaction expected;
    };
    const Row rows[] = {
        {"over the box", {move(CX + 20, CY + 20)}, Interaction::Pointer},
        {"elsewhere", {move(100, 100)}, Interaction::None},
        {"on the ring", {move(CX + 12, CY)}, Interaction::ResizingVertically},
        {"locked value drag", {press(), up(300)}, Interaction::Hidden},
        {"touch drag", {finger_press(CX, CY), finger_move(CX, 0)}, Interaction::Pointer},
        {"locked ring drag", {press(CX, CY - 12), up(5)}, Interaction::Hidden},
        {"disabled, on the ring", {disabled(move(CX + 12, CY))}, Interaction::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h(ringed(&amount));
        EditList out;
        for (const Step& s : row.steps) h.send(s, out);
        EXPECT_EQ(h.interaction(), row.expected);
    }
    // Without that position the pointer cannot be locked, so the cursor stays visible and keeps
    // the shape of the ring.
    cursor.position.reset();  // no global position: the ring drag runs free
    Harness h(ringed(&amount));
    EditList out;
    h.send(press(CX, CY - 12), out);
    EXPECT_EQ(h.interaction(), Interaction::ResizingVertically);
}

// Keeps the parameters of gestures that were cut off when their widget state was destroyed, in the
// order reported. Notes are discarded because the test looks at gestures alone.
struct RecordingSink final : DropSink {
    std::vector<framework::params::Param*> gestures;
    void gesture_dropped(framework::params::Param& p) override { gestures.push_back(&p); }
    void note_dropped(std::uint8_t) override {}
};

// A destroyed state has no event in progress through which to publish an End, so the open gesture
// goes to the drop sink instead. Both kinds of drag are tried: one from the centre must report
// lin, one from the ring must report amount.
TEST_F(KnobTest, DroppedMidDragReportsTheGestureAndShowsTheCursor) {
    RecordingSink sink;
    // Declared after the sink, so it is destroyed first and the sink outlives its registration.
    DropSinkScope scope(&sink);
    for (const bool ring : {false, true}) {
        Harness h(ringed(&amount));
        EditList out;
        h.send(ring ? press(CX, CY - 12) : press(), out);
        h.send(up(40), out);
        // Makes sure the drag really locked; otherwise the zero expected after the drop would
        // prove nothing.
        ASSERT_EQ(cursor.hidden_count(), 1);
        h.drop();
        EXPECT_EQ(cursor.hidden_count(), 0);
        ASSERT_EQ(sink.gestures.size(), 1u);
        EXPECT_EQ(sink.gestures[0], ring ? static_cast<framework::params::Param*>(&amount)
                                         : static_cast<framework::params::Param*>(&lin));
        // The sink is shared by both passes and by the released case below, each of which counts
        // from empty.
        sink.gestures.clear();
    }
    // Dropped after the release: nothing was open.
    Harness h(labelled(lin));
    EditList out;
    h.send(press(), out);
    h.send(release(), out);
    h.drop();
    EXPECT_TRUE(sink.gestures.empty());
}

// Calls knob_on_event directly, since a Harness holds on to one knob and this case needs two knobs
// on the same retained state.
TEST_F(KnobTest, GestureFollowsItsParameterWhenTheViewRebindsTheState) {
    // The same position in a rebuilt view binds another parameter mid-drag.
    Knob first = labelled(lin);
    toolkit::Tree tree = toolkit::make_tree(first);
    toolkit::Node node =
        first.layout(tree, toolkit::Renderer({100, 100}, 1.0f), toolkit::Limits::none());
    node.move_to({X0, Y0});
    const KnobInput at_centre{node.bounds, Point{CX, CY}, {}};
    EditList out;
    knob_on_event(tree.state_as<KnobState>(), first, at_centre,
                  mouse::ButtonPressed{mouse::Button::Left}, out);
    Knob second = labelled(stepped);
    // The move is 38 px up, enough to change stepped from 0.5 to 0.6 if the drag carried over. The
    // expected list shows that it does not: lin gets its End, stepped gets no edit, and the cursor
    // comes back.
    knob_on_event(tree.state_as<KnobState>(), second, at_centre, mouse::CursorMoved{{CX, 0}}, out);
    EXPECT_TRUE(same_edits(out, {B(lin), E(lin)}));
    EXPECT_EQ(cursor.hidden_count(), 0);
}

TEST(KnobGeometry, BoxCentreAnglesAndRing) {
    // The text row adds 12 to the width and 18 to the height. Showing the value reserves the same
    // space as a label, so a 24 knob grows to 36 x 42.
    EXPECT_EQ(knob_size(36, true), (toolkit::Size{48, 54}));
    EXPECT_EQ(knob_size(36, false), (toolkit::Size{36, 36}));
    // The centre is half the box width across but half the diameter down, since the text sits
    // below the face: 100 + 24 = 124 and 50 + 18 = 68.
    EXPECT_EQ(knob_centre({100, 50, 48, 54}, 36), (Point{124, 68}));
    FloatParam p("P", 0.0f, FloatRange::linear(0, 1));
    const toolkit::LengthSize bare = Knob(p, 24).size();
    EXPECT_EQ(bare.width, toolkit::Length::fixed(24));
    EXPECT_EQ(bare.height, toolkit::Length::fixed(24));
    const toolkit::LengthSize valued = Knob(p, 24).show_value(true).size();
    EXPECT_EQ(valued.width, toolkit::Length::fixed(36));
    EXPECT_EQ(valued.height, toolkit::Length::fixed(42));

    struct AngleRow {
        float value;
        float degrees;
        Point at;  // on a circle of radius 10 around (0, 0)
    };
    // Angles run clockwise from the top and sweep 270 degrees from 225, so 0.5 gives 225 + 135 =
    // 360. With y pointing down, a point is (r sin, -r cos): at 225 degrees and radius 10 that is
    // (-7.07, 7.07).
    const AngleRow angles[] = {
        {0.0f, 225.0f, {-7.0710678f, 7.0710678f}},  // lower left
        {0.5f, 360.0f, {0.0f, -10.0f}},             // top
        {1.0f, 495.0f, {7.0710678f, 7.0710678f}},   // lower right
    };
    for (const AngleRow& a : angles) {
        EXPECT_NEAR(knob_angle(a.value) * 180.0f / toolkit::PI, a.degrees, 1e-3f);
        const Point q = knob_point({0, 0}, 10.0f, knob_angle(a.value));
        EXPECT_NEAR(q.x, a.at.x, 1e-4f);
        EXPECT_NEAR(q.y, a.at.y, 1e-4f);
    }

    // Each part must lie inside the one before it, from the value track down to the edge of the
    // cap.
    const KnobRadii r = knob_radii(36);
    EXPECT_EQ(r.track, 15.0f);
    EXPECT_EQ(r.ring, 12.0f);
    EXPECT_EQ(r.rim, 11.0f);
    EXPECT_EQ(r.cap, 9.5f);
    EXPECT_EQ(r.cap_edge, 9.0f);
    // The ring accepts 1.5 px on either side of its radius of 12, ends included: 10.5 and 13.5
    // hit, 13.6 misses, and so does the centre.
    EXPECT_TRUE(knob_ring_hit({0, 0}, 36, {0, -13.5f}));
    EXPECT_TRUE(knob_ring_hit({0, 0}, 36, {10.5f, 0}));
    EXPECT_FALSE(knob_ring_hit({0, 0}, 36, {0, -13.6f}));
    EXPECT_FALSE(knob_ring_hit({0, 0}, 36, {0, 0}));
}

// Pixels of a knob whose face is centred on (34, 38) in a 100 x 100 window.
class KnobPixels : public ::testing::TestWithParam<float> {
  protected:
    // Draws one frame into a new renderer and returns it for reading pixels. The state belongs to
    // the caller, so passing the same one again shows what is kept between frames.
    std::unique_ptr<toolkit::Renderer> render(Knob knob, KnobState& state) {
        auto r = std::make_unique<toolkit::Renderer>(toolkit::Size{100.0f, 100.0f}, GetParam());
        r->begin_frame(Color::BLACK);
        const toolkit::Size s = knob_size(knob.diameter(), knob.has_text_row());
        // Taking half the box width from CX keeps the face in place with or without a text row:
        // the box starts at x = 10 when 48 wide and at 16 when 36 wide.
        draw_knob(*r, state, knob, {CX - s.width / 2.0f, Y0, s.width, s.height});
        r->end_frame();
        return r;
    }
    // The device pixel under a logical point.
    Color at(const std::unique_ptr<toolkit::Renderer>& r, Point p) {
        const float s = GetParam();
        // Rounds down to the pixel that contains the point: at scale 1.75, (34, 23.3) is 59.5 by
        // 40.775 and reads pixel (59, 40).
        return r->pixel(static_cast<int>(std::floor(p.x * s)),
                        static_cast<int>(std::floor(p.y * s)));
    }
    FloatParam p{"P", 0.5f, FloatRange::linear(0, 1)};
};

TEST_P(KnobPixels, ValueArcTrackAndDisabledColours) {
    // The extra 0.3 moves the sample slightly inward from the track's radius of 15.
    const Point top{CX, CY - 15.0f + 0.3f};  // the track, at value 0.5
    // 0.85 is nearly due right of the centre: 225 + 229.5 = 454.5 degrees, which is 94.5 clockwise
    // from the top.
    const Point right = knob_point({CX, CY}, 15.0f, knob_angle(0.85f));
    const Point indicator = knob_point({CX, CY}, 5.0f, knob_angle(1.0f));
    p.set_normalized(1.0f);
    {
        KnobState s;
        const auto r = render(Knob(p, D).label("Depth").label_font(KNOB_LABEL_FONT), s);
        EXPECT_TRUE(trellis_test::near_colour(at(r, top), ACCENT));
        EXPECT_TRUE(trellis_test::near_colour(at(r, right), ACCENT));
        // The indicator is sampled 5 px from the centre, where it points at value 1, and with a
        // looser tolerance than the arcs.
        EXPECT_TRUE(trellis_test::near_colour(at(r, indicator), TEXT, 12.0f / 255));
    }
    {
        KnobState s;
        const auto r = render(Knob(p, D).disabled(true), s);
        EXPECT_TRUE(trellis_test::near_colour(at(r, top), LINE));
        EXPECT_TRUE(trellis_test::near_colour(at(r, indicator), TEXT_DIM, 12.0f / 255));
    }
    p.set_normalized(0.5f);
    {
        // Bipolar at the middle: no value arc, the track shows.
        KnobState s;
        const auto r = render(Knob(p, D).bipolar(true), s);
        EXPECT_TRUE(trellis_test::near_colour(at(r, top), WELL_RAISED));
        EXPECT_TRUE(trellis_test::near_colour(at(r, right), WELL_RAISED));
    }
    {
        // Host modulation moves the drawn value, not the one a drag starts from.
        p.set_modulation_offset(0.4f);
        KnobState s;
        const auto r = render(Knob(p, D), s);
        // The drawn value is 0.5 + 0.4 = 0.9, so the arc now covers the sample at 0.85.
        EXPECT_TRUE(trellis_test::near_colour(at(r, right), ACCENT));
        p.set_modulation_offset(0.0f);
    }
}

TEST_P(KnobPixels, RingShowsItsRangeAndMarker) {
    const Point low = knob_point({CX, CY}, 12.0f, knob_angle(0.25f));
    const Point mid = knob_point({CX, CY}, 12.0f, knob_angle(0.4f));
    const Point high = knob_point({CX, CY}, 12.0f, knob_angle(0.55f));
    const Color green = Color::rgb8(94, 206, 109);
    KnobRing ring;
    ring.source_colours = {green};
    // The ends are given in falling order on purpose: the ring must still cover 0.2 to 0.5, which
    // includes the samples at 0.25 and 0.4 and leaves out 0.55.
    ring.range_a = 0.5f;
    ring.range_b = 0.2f;
    {
        KnobState s;
        const auto r = render(Knob(p, D).ring(ring), s);
        EXPECT_TRUE(trellis_test::near_colour(at(r, low), green));
        EXPECT_TRUE(trellis_test::near_colour(at(r, mid), green));
        // The wider tolerance makes a negative check stricter: the pixel has to be clearly
        // different from green, not just slightly off.
        EXPECT_FALSE(trellis_test::near_colour(at(r, high), green, 40.0f / 255));
    }
    {
        // Two sources draw the ring neutral; a marker sits on it.
        ring.source_colours.push_back(ACCENT);
        // The marker sits at the mid sample, which reads its colour, while the low sample still
        // shows the ring itself.
        ring.marker = 0.4f;
        KnobState s;
        const auto r = render(Knob(p, D).ring(ring), s);
        EXPECT_TRUE(trellis_test::near_colour(at(r, low), TEXT_SECONDARY));
        EXPECT_TRUE(trellis_test::near_colour(at(r, mid), TEXT));
    }
    {
        // An empty range is a dot, not an arc; a disabled knob has no ring.
        ring.source_colours = {green};
        ring.marker.reset();
        ring.range_a = ring.range_b = 0.4f;
        KnobState s;
        const auto r = render(Knob(p, D).ring(ring), s);
        EXPECT_TRUE(trellis_test::near_colour(at(r, mid), green));
        EXPECT_FALSE(trellis_test::near_colour(at(r, low), green, 40.0f / 255));
        KnobState t;
        const auto off = render(Knob(p, D).ring(ring).disabled(true), t);
        EXPECT_FALSE(trellis_test::near_colour(at(off, mid), green, 40.0f / 255));
    }
}

TEST_P(KnobPixels, FaceIsCachedUntilItsKeyChanges) {
    forget_knob_faces();  // another test's face of the same look would be taken instead
    KnobState s;
    p.set_normalized(0.25f);
    const Knob k(p, D);
    render(Knob(k), s);
    ASSERT_TRUE(s.face_key.has_value());
    EXPECT_FALSE(s.face.is_empty());
    // A copy, not a reference: a reference would follow any change to the state's key, and the
    // comparisons below could never fail.
    const KnobFaceKey first = *s.face_key;
    render(Knob(k), s);
    EXPECT_EQ(*s.face_key, first);
    p.set_normalized(0.75f);
    const auto r = render(Knob(k), s);
    EXPECT_EQ(*s.face_key, first) << "a new value keeps the face";
    // The value's arc, drawn over the kept face, shows the new value.
    EXPECT_TRUE(
        trellis_test::near_colour(at(r, knob_point({CX, CY}, 15.0f, knob_angle(0.7f))), ACCENT));
    // Dropping the state releases the cached face as well.
    knob_state_drop(s);
    EXPECT_TRUE(s.face.is_empty());
}

// The fractional scale puts logical points between device pixels, so the same checks also run
// where edges do not line up with the grid.
INSTANTIATE_TEST_SUITE_P(Scales, KnobPixels, ::testing::Values(1.0f, 1.75f));

}  // namespace
}  // namespace trellis
