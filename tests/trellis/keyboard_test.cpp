/*
 * These tests pin a piano keyboard widget at three levels: the arithmetic that turns a width into
 * a note range, key rectangles and hit tests; the note messages, statuses and damage its events
 * produce; and the pixels it draws. Event tests feed mouse and finger events one at a time to a
 * real user interface and compare the published strings, so the order of messages counts as much
 * as their content. Drawing tests render into an in-memory renderer and sample points picked from
 * the 25-wide key layout, or compare two renderings. Expected positions and colours are worked out
 * from that fixed size, so changing the size or range invalidates most of the numbers below.
 */
#include "widgets/keyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pixel_probe.h"
#include "runtime/user_interface.h"
#include "widgets/drop_sink.h"

namespace trellis {
namespace {

using toolkit::Event;
using toolkit::Point;
using toolkit::Size;
using trellis_test::near_colour;
namespace mouse = toolkit::mouse;
namespace touch = toolkit::touch;

// The editor's keyboard: 36..96 over 900 x 48, so white keys are 25 wide and
// black keys 15 wide and 29.76 high. C2 (36) spans x 0..25, D2 (38) 25..50,
// C#2 (37) 17.5..32.5.
constexpr Size SIZE{900.0f, 48.0f};

// The handlers turn each note into text, so a test reads the order of presses and releases from
// one list: "on 36" then "off 36". The held keys, palette and labels vary by test, while range and
// height stay fixed because the sampled coordinates depend on them.
Keyboard<std::string> editor_keyboard(const HeldKeys& held = {}, bool reverse = true,
                                      std::vector<KeyLabel> labels = {}) {
    return Keyboard<std::string>()
        .range(36, 96)
        .height(toolkit::Length::fixed(48.0f))
        .held(held)
        .held_colour(ACCENT)
        .reverse_palette(reverse)
        .labels(std::move(labels))
        .on_press([](std::uint8_t n) { return "on " + std::to_string(n); })
        .on_release([](std::uint8_t n) { return "off " + std::to_string(n); });
}

// With no explicit range the width decides, and every expected range runs from C to C, which gives
// 7 white keys an octave plus the closing one: 24..96 is 6 octaves, so 6 * 7 + 1 = 43.
TEST(KeyboardRange, FollowsTheWidthWithoutAnExplicitRange) {
    struct Row {
        float width;
        NoteRange expected;
        int white_keys;
    };
    // At 900 wide the 43 white keys come to about 20.9 each. At 4000 many more of that size would
    // fit, yet the range stops at 0..120, the last C below 128. NaN and infinity must give the
    // one-octave fallback too, since a width that is not finite cannot be divided into keys.
    const Row rows[] = {
        {900.0f, {24, 96}, 43},
        {100.0f, {60, 72}, 8},
        {4000.0f, {0, 120}, 71},
        {0.0f, {60, 72}, 8},  // narrower than a key: still one octave
        {std::numeric_limits<float>::quiet_NaN(), {60, 72}, 8},
        {std::numeric_limits<float>::infinity(), {60, 72}, 8},
    };
    for (const Row& r : rows) {
        const NoteRange got = keyboard_range(std::nullopt, r.width);
        EXPECT_EQ(got, r.expected) << r.width;
        EXPECT_EQ(white_key_count(got), r.white_keys) << r.width;
    }
}

TEST(KeyboardRange, AnExplicitRangeIsOrderedAndKeptBelow128) {
    // The width of 10 is far too small for 36 white keys, which shows that an explicit range wins
    // over the width. Swapped ends are put in order, and an upper end of 200 is cut to 127.
    EXPECT_EQ(keyboard_range(NoteRange{36, 96}, 10.0f), (NoteRange{36, 96}));
    EXPECT_EQ(keyboard_range(NoteRange{96, 36}, 10.0f), (NoteRange{36, 96}));
    EXPECT_EQ(keyboard_range(NoteRange{120, 200}, 10.0f), (NoteRange{120, 127}));
    EXPECT_EQ(white_key_count({36, 96}), 36);
    EXPECT_EQ(white_key_count({37, 37}), 1);  // a lone black key still divides by one
}

TEST(KeyboardGeometry, KeysOfTheEditorKeyboard) {
    // The bounds start at (10, 5) rather than the origin, so a key rectangle that forgets the
    // offset fails here.
    const KeyGeometry g = keyboard_geometry({10, 5, 900, 48}, NoteRange{36, 96});
    EXPECT_FLOAT_EQ(g.white_width, 25.0f);
    EXPECT_FLOAT_EQ(g.black_width, 15.0f);
    EXPECT_FLOAT_EQ(g.black_height, 29.76f);
    struct Row {
        unsigned note;
        toolkit::Rectangle rect;
    };
    // A white key starts at 10 + 25 * (white keys before it): note 48 has seven, so 185. A black
    // key is centred on the line between its white neighbours: note 54 has eleven white keys
    // before that line, so 10 + 275 - 7.5 = 277.5.
    const Row rows[] = {
        {36, {10, 5, 25, 48}},  {37, {27.5f, 5, 15, 29.76f}},  {38, {35, 5, 25, 48}},
        {48, {185, 5, 25, 48}}, {54, {277.5f, 5, 15, 29.76f}}, {96, {885, 5, 25, 48}},
    };
    for (const Row& r : rows) {
        const toolkit::Rectangle k = g.key_rect(r.note);
        EXPECT_FLOAT_EQ(k.x, r.rect.x) << r.note;
        EXPECT_FLOAT_EQ(k.y, r.rect.y) << r.note;
        EXPECT_FLOAT_EQ(k.width, r.rect.width) << r.note;
        EXPECT_FLOAT_EQ(k.height, r.rect.height) << r.note;
    }
}

TEST(KeyboardGeometry, HitTestTriesBlackKeysOverTheirHeightOnly) {
    const KeyGeometry g = keyboard_geometry({0, 0, 900, 48}, NoteRange{36, 96});
    struct Row {
        Point p;
        std::optional<std::uint8_t> key;
    };
    // Black keys lie over the white ones, so they have to be tried first: x 20 is inside both C2
    // (0..25) and C#2 (17.5..32.5), and only the height of 29.76 decides between them. At (37, 10)
    // the point is in the gap between C#2 and D#2, which starts at 42.5, so D2 answers even that
    // high up. The right and bottom edges are exclusive: x 900 and y 48 hit nothing.
    const Row rows[] = {
        {{5, 40}, 36},
        {{20, 10}, 37},
        {{20, 35}, 36},  // below the black key
        {{30, 29}, 37},
        {{37, 10}, 38},
        {{899, 47}, 96},
        {{12, 48}, std::nullopt},  // just below the keyboard
        {{-1, 10}, std::nullopt},
        {{900, 10}, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(keyboard_key_at(g, r.p), r.key) << r.p.x << "," << r.p.y;
}

// One input step: a mouse or finger event at a point (the mouse's steps move
// the cursor there first, as the window does).
struct Step {
    enum class Kind {
        Move,
        Press,
        Release,
        RightPress,
        FingerDown,
        FingerMove,
        FingerUp,
        FingerLost
    };
    Kind kind;
    // Stays at the origin for a mouse release, which does not use it: the cursor remains where the
    // last mouse step put it.
    Point at{};
};
Step move(float x, float y) {
    return {Step::Kind::Move, {x, y}};
}
Step press(float x, float y) {
    return {Step::Kind::Press, {x, y}};
}
Step release() {
    return {Step::Kind::Release};
}

// The statuses hold one entry per event sent, not per step: a press step adds two, for the move
// and then the button.
struct Played {
    std::vector<std::string> messages;
    std::vector<toolkit::Status> statuses;
};

// Runs the steps through one interface, so the pressed key carries over from step to step, and
// returns everything published. The cursor starts unavailable and only mouse steps change it;
// finger steps carry their position in the event itself, always with finger id 1.
Played play(const std::vector<Step>& steps, Keyboard<std::string> keyboard = editor_keyboard()) {
    toolkit::Renderer renderer(SIZE, 1.0f);
    toolkit::MemoryClipboard clipboard;
    toolkit::UserInterface<std::string> ui(std::move(keyboard), SIZE, toolkit::Tree{}, renderer);
    Played out;
    toolkit::Cursor cursor = toolkit::Cursor::unavailable();
    // Each event goes in its own update call, with the cursor as it stands at that moment.
    // Batching them would show every event the last cursor position, and front() would report the
    // first status only.
    const auto send = [&](const Event& e) {
        const auto r = ui.update(std::span(&e, 1), cursor, renderer, clipboard, out.messages);
        out.statuses.push_back(r.statuses.front());
    };
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::Kind::Move:
                cursor = toolkit::Cursor::available(s.at);
                send(mouse::CursorMoved{s.at});
                break;
            case Step::Kind::Press:
                cursor = toolkit::Cursor::available(s.at);
                send(mouse::CursorMoved{s.at});
                send(mouse::ButtonPressed{mouse::Button::Left});
                break;
            case Step::Kind::RightPress:
                cursor = toolkit::Cursor::available(s.at);
                send(mouse::CursorMoved{s.at});
                send(mouse::ButtonPressed{mouse::Button::Right});
                break;
            case Step::Kind::Release:
                send(mouse::ButtonReleased{mouse::Button::Left});
                break;
            case Step::Kind::FingerDown:
                send(touch::FingerPressed{1, s.at});
                break;
            case Step::Kind::FingerMove:
                send(touch::FingerMoved{1, s.at});
                break;
            case Step::Kind::FingerUp:
                send(touch::FingerLifted{1, s.at});
                break;
            case Step::Kind::FingerLost:
                send(touch::FingerLost{1, s.at});
                break;
        }
    }
    return out;
}

TEST(KeyboardEvents, PressesGlissandosAndReleasesPublishNotes) {
    using K = Step::Kind;
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // One key at most is held, whichever device pressed it. In the last row the mouse holds 36,
    // the finger's press lets it go and takes 38, and the mouse release then ends 38. Gliding
    // works for the mouse only: the finger moved to x 62 is over E2 (40), but still ends with "off
    // 38". Leaving the keys releases the held note and ends the glide, so coming back over D2
    // plays nothing until a new press.
    const Row rows[] = {
        {"press and release a white key", {press(12, 40), release()}, {"on 36", "off 36"}},
        {"a black key over its upper part", {press(25, 10), release()}, {"on 37", "off 37"}},
        {"glide to the next key",
         {press(12, 40), move(37, 40), release()},
         {"on 36", "off 36", "on 38", "off 38"}},
        {"glide within one key publishes nothing more",
         {press(12, 40), move(5, 20), release()},
         {"on 36", "off 36"}},
        {"glide onto a black key", {press(12, 10), move(25, 10)}, {"on 36", "off 36", "on 37"}},
        {"glide off every key, then back: no new press",
         {press(12, 40), move(12, 60), move(37, 40), release()},
         {"on 36", "off 36"}},
        {"a press that ends anywhere releases its key",
         {press(12, 40), move(400, 300), release()},
         {"on 36", "off 36"}},
        {"press outside every key", {press(12, 60), release()}, {}},
        {"hovering without a press", {move(12, 40), move(37, 40)}, {}},
        {"other buttons are ignored", {{K::RightPress, {12, 40}}, release()}, {}},
        {"touch plays without glissando",
         {{K::FingerDown, {37, 40}}, {K::FingerMove, {62, 40}}, {K::FingerUp, {62, 40}}},
         {"on 38", "off 38"}},
        {"a lost touch releases",
         {{K::FingerDown, {37, 40}}, {K::FingerLost, {0, 0}}},
         {"on 38", "off 38"}},
        {"a finger outside the keys", {{K::FingerDown, {37, 80}}, {K::FingerUp, {37, 80}}}, {}},
        {"a second press lets the first key go",
         {press(12, 40), {K::FingerDown, {37, 40}}, release()},
         {"on 36", "off 36", "on 38", "off 38"}},
    };
    // The names are streamed into the failure message because all rows share this one expectation.
    for (const Row& r : rows) EXPECT_EQ(play(r.steps).messages, r.expected) << r.name;
}

TEST(KeyboardEvents, AHeldKeyGoingUpOrDownAsksForItsOwnStripAlone) {
    HeldKeys held{};
    toolkit::Renderer renderer(SIZE, 1.0f);
    toolkit::MemoryClipboard clipboard;
    // The source reads the test's own array by reference and hands back a copy at each call, so
    // flipping an entry below is seen at the next tick without rebuilding the view.
    toolkit::UserInterface<std::string> ui(editor_keyboard().held_source([&held] { return held; }),
                                           SIZE, toolkit::Tree{}, renderer);
    std::vector<std::string> messages;
    // A redraw request is the event on which the widget compares the source with what it last saw.
    // The cursor stays unavailable, so hovering cannot add damage of its own.
    const auto tick = [&] {
        const Event e = toolkit::window::RedrawRequested{};
        return ui.update(std::span(&e, 1), toolkit::Cursor::unavailable(), renderer, clipboard,
                         messages);
    };
    // Nothing has been seen before the first tick, so there is no difference to narrow down and
    // the whole width is asked for. This tick has to come before the loop, or its first row would
    // get the full keyboard instead of a strip.
    const auto first = tick();
    ASSERT_EQ(first.damage.size(), 1u) << "the first look: the whole keyboard";
    EXPECT_EQ(first.damage[0].width, SIZE.width);
    struct Row {
        const char* name;
        unsigned note;
        float left, right;  // what the strip must cover
    };
    // The order matters, since each row flips its note and leaves it so: 38 goes down in the first
    // row, is still down while 37 changes, and goes up in the third. The strip must then cover 37
    // alone, not 38 again. C7 tests the right end, 875..900.
    const Row rows[] = {{"D2 down", 38, 25.0f, 50.0f},
                        {"C#2 down", 37, 17.5f, 32.5f},
                        {"D2 up", 38, 25.0f, 50.0f},
                        {"C7 down", 96, 875.0f, 900.0f}};
    for (const Row& r : rows) {
        held[r.note] = !held[r.note];
        const auto result = tick();
        // The change has to be reported as damage only; a full redraw request would make the strip
        // pointless.
        EXPECT_FALSE(result.redraw) << r.name;
        ASSERT_EQ(result.damage.size(), 1u) << r.name;
        const toolkit::Rectangle& a = result.damage[0];
        EXPECT_LE(a.x, r.left) << r.name;
        EXPECT_GE(a.right(), r.right) << r.name;
        // A white key is 25 wide, so 40 leaves room for a margin around it but not for a second
        // white key.
        EXPECT_LT(a.width, 40.0f) << r.name << ": a strip, not the keyboard";
        EXPECT_EQ(a.height, SIZE.height) << r.name;
    }
    EXPECT_TRUE(tick().damage.empty()) << "nothing moved, nothing asked";
}

TEST(KeyboardEvents, CapturesPressesAndReleasesOfItsKeysOnly) {
    using toolkit::Status;
    // move, press; move (glide); release
    const Played on_key = play({press(12, 40), move(37, 40), release()});
    // Moves stay uncaptured even while gliding, so other widgets can still follow the pointer. A
    // release is captured only when a key was held, which is why the second case ignores all three
    // of its events.
    EXPECT_EQ(on_key.statuses, (std::vector<Status>{Status::Ignored, Status::Captured,
                                                    Status::Ignored, Status::Captured}));
    const Played off_keys = play({press(12, 60), release()});
    EXPECT_EQ(off_keys.statuses,
              (std::vector<Status>{Status::Ignored, Status::Ignored, Status::Ignored}));
}

TEST(KeyboardEvents, WithoutHandlersNothingIsPublished) {
    // This keyboard has neither on_press nor on_release, so the same steps that publish two
    // messages elsewhere must run through without calling an empty handler.
    const Played p = play({press(12, 40), release()}, Keyboard<std::string>().range(36, 96));
    EXPECT_TRUE(p.messages.empty());
}

TEST(KeyboardEvents, ThePointingHandShowsOverKeysOnly) {
    toolkit::Renderer renderer(SIZE, 1.0f);
    toolkit::UserInterface<std::string> ui(editor_keyboard(), SIZE, toolkit::Tree{}, renderer);
    using I = mouse::Interaction;
    EXPECT_EQ(ui.mouse_interaction(renderer, toolkit::Cursor::available({12, 40})), I::Pointer);
    // y 50 is below the 48-high keyboard, so the column of C2 alone is not enough to show the
    // hand.
    EXPECT_EQ(ui.mouse_interaction(renderer, toolkit::Cursor::available({12, 50})), I::None);
    EXPECT_EQ(ui.mouse_interaction(renderer, toolkit::Cursor::unavailable()), I::None);
}

// Collects the notes reported when a keyboard state is destroyed with a key still down; gestures
// of parameters do not concern these tests and are discarded.
struct NoteLog final : DropSink {
    std::vector<int> notes;
    void gesture_dropped(framework::params::Param&) override {}
    void note_dropped(std::uint8_t note) override { notes.push_back(note); }
};

TEST(KeyboardEvents, ADroppedStateReportsTheKeyItHolds) {
    NoteLog log;
    // Has to be a named local declared after the log: locals go in reverse order, so the scope
    // ends before the log it points to, and both outlive the interfaces in the inner blocks, whose
    // destruction is what is being tested.
    const DropSinkScope scope(&log);
    toolkit::Renderer renderer(SIZE, 1.0f);
    toolkit::MemoryClipboard clipboard;
    std::vector<std::string> messages;
    // The position is passed as the cursor itself, so a press needs no move before it, unlike in
    // play().
    const auto send = [&](auto& ui, const Event& e, Point at) {
        ui.update(std::span(&e, 1), toolkit::Cursor::available(at), renderer, clipboard, messages);
    };
    {
        toolkit::UserInterface<std::string> ui(editor_keyboard(), SIZE, toolkit::Tree{}, renderer);
        send(ui, mouse::ButtonPressed{mouse::Button::Left}, {37, 40});
        send(ui, mouse::CursorMoved{{62, 40}}, {62, 40});  // glide: 40 is held now
        // The view is rebuilt with the same keyboard: the state stays.
        toolkit::UserInterface<std::string> rebuilt(editor_keyboard(), SIZE,
                                                    std::move(ui).into_cache(), renderer);
        // Moving the cache hands the held key to the rebuilt interface. A report here would mean
        // that every rebuild of the view cut off the sounding note.
        EXPECT_TRUE(log.notes.empty());
    }  // the window closes
    // Exactly one entry: two interfaces are destroyed at the brace, but only the rebuilt one holds
    // the state, and the one moved from must not report the note again. It is 40, the key glided
    // to, not the 38 first pressed.
    EXPECT_EQ(log.notes, std::vector<int>{40});
    // There is no "off 40" because no event ended the press. The drop sink is the only way the
    // owner learns that the note must stop.
    EXPECT_EQ(messages, (std::vector<std::string>{"on 38", "off 38", "on 40"}));

    log.notes.clear();
    {
        toolkit::UserInterface<std::string> ui(editor_keyboard(), SIZE, toolkit::Tree{}, renderer);
        send(ui, mouse::ButtonPressed{mouse::Button::Left}, {37, 40});
        send(ui, mouse::ButtonReleased{mouse::Button::Left}, {37, 40});
    }
    EXPECT_TRUE(log.notes.empty());  // nothing held, nothing to report
}

// ---- drawing ----

Color scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
// The result is always opaque, whatever the alpha of the two ends, to match pixels read from a
// frame drawn over solid black.
Color lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

// Renders the keyboard through the widget (the cached path) at a scale,
// with the button pressed at `pressed` when given; `frames` draws repeat so
// later frames come from the cache.
class Drawn {
  public:
    // The interface lives only inside the constructor; the renderer stays, so at() reads the last
    // frame drawn. The press is never released, which keeps the key down through all frames, and
    // the cursor stays over it as well.
    Drawn(Keyboard<std::string> keyboard, float scale, std::optional<Point> pressed = {},
          int frames = 2)
        : scale_(scale), renderer_(SIZE, scale) {
        toolkit::MemoryClipboard clipboard;
        toolkit::UserInterface<std::string> ui(std::move(keyboard), SIZE, toolkit::Tree{},
                                               renderer_);
        std::vector<std::string> messages;
        toolkit::Cursor cursor = toolkit::Cursor::unavailable();
        if (pressed) {
            cursor = toolkit::Cursor::available(*pressed);
            const Event e = mouse::ButtonPressed{mouse::Button::Left};
            ui.update(std::span(&e, 1), cursor, renderer_, clipboard, messages);
        }
        for (int i = 0; i < frames; ++i) {
            // Each frame starts again from black, so a cached frame has to put the whole keyboard
            // back and cannot lean on pixels left by the one before.
            renderer_.begin_frame(Color::BLACK);
            ui.draw(renderer_, {}, cursor);
            renderer_.end_frame();
        }
    }
    // The pixel under a logical point.
    [[nodiscard]] Color at(float x, float y) const {
        // Logical points are scaled and rounded down to the pixel that contains them: at 1.75, x
        // 37.5 becomes 65.625 and reads column 65.
        return renderer_.pixel(static_cast<int>(std::floor(x * scale_)),
                               static_cast<int>(std::floor(y * scale_)));
    }

  private:
    float scale_;
    toolkit::Renderer renderer_;
};

// Gradients run over a box's height: the colour at a logical y inside it.
Color gradient_at(Color top, Color bottom, float box_height, float y) {
    // The y is measured from the top of the box, which for these keys is the top of the keyboard.
    // For a 47-high held key at y 40.5 the colour is 40.5 / 47 = 0.86 of the way from top to
    // bottom.
    return lerp(top, bottom, y / box_height);
}

// Four steps of an 8-bit channel, to absorb rounding and the half pixel between a sample and the
// pixel's centre at fractional scales.
constexpr float TOLERANCE = 4.0f / 255.0f;

TEST(KeyboardDrawing, HeldKeysAreLitInTheHeldColour) {
    HeldKeys held{};
    held[38] = true;  // D2, x 25..50
    held[37] = true;  // C#2, x 17.5..32.5, face x 19.3..30.7, 27.26 high
    for (const float scale : {1.0f, 1.75f}) {
        // Two frames are drawn by default, so the colours below are those of a frame that can come
        // from the cache, not of the first drawing alone.
        const Drawn d(editor_keyboard(held), scale);
        // The held white key: 47 high, ACCENT x 0.78 at the top to ACCENT.
        EXPECT_TRUE(near_colour(d.at(37.5f, 40.5f),
                                gradient_at(scaled(ACCENT, 0.78f), ACCENT, 47.0f, 40.5f),
                                TOLERANCE))
            << scale;
        EXPECT_TRUE(near_colour(d.at(45.5f, 46.5f),
                                gradient_at(scaled(ACCENT, 0.78f), ACCENT, 47.0f, 46.5f),
                                TOLERANCE))
            << scale;
        // The held black key's face.
        EXPECT_TRUE(near_colour(d.at(25.0f, 20.5f),
                                gradient_at(scaled(ACCENT, 0.75f), ACCENT, 27.26f, 20.5f),
                                TOLERANCE))
            << scale;
        // The unlit neighbours keep the reverse palette's faces.
        const KeyboardPalette& c = keyboard_palette(true);
        // E2 spans 50..75, so x 62.5 is its centre, and x 50 below is the centre of D#2. Unlit
        // faces are shorter than lit ones, 44 against 47 for white keys and 23.76 against 27.26
        // for black, so the gradient is divided by a different height.
        EXPECT_TRUE(near_colour(d.at(62.5f, 40.5f),
                                gradient_at(c.white_face_top, c.white_face_bottom, 44.0f, 40.5f),
                                TOLERANCE))
            << scale;
        EXPECT_TRUE(near_colour(d.at(50.0f, 20.5f),
                                gradient_at(c.black_face_top, c.black_face_bottom, 23.76f, 20.5f),
                                TOLERANCE))
            << scale;
    }
}

TEST(KeyboardDrawing, BothPalettesColourTheUnlitKeys) {
    for (const bool reverse : {true, false}) {
        const KeyboardPalette& c = keyboard_palette(reverse);
        const Drawn d(editor_keyboard({}, reverse), 1.0f);
        EXPECT_TRUE(near_colour(d.at(37.5f, 30.5f),
                                gradient_at(c.white_face_top, c.white_face_bottom, 44.0f, 30.5f),
                                TOLERANCE))
            << reverse;
        // y 46.5 is under the 44-high face of an unlit white key, where the edge colour shows
        // instead of the gradient.
        EXPECT_TRUE(near_colour(d.at(37.5f, 46.5f), c.white_edge, TOLERANCE)) << reverse;
        EXPECT_TRUE(near_colour(d.at(25.0f, 15.5f),
                                gradient_at(c.black_face_top, c.black_face_bottom, 23.76f, 15.5f),
                                TOLERANCE))
            << reverse;
    }
    // The reverse palette swaps the roles of the colours: the edge of its white keys is the body
    // colour of the other palette's black keys.
    EXPECT_EQ(keyboard_palette(true).white_edge, keyboard_palette(false).black_body_top);
}

TEST(KeyboardDrawing, APressedKeyThatIsAlsoHeldIsDrawnOnceInTheHeldColours) {
    HeldKeys held{};
    held[38] = true;
    const Drawn held_only(editor_keyboard(held), 1.0f);
    // The pointer rests on the pressed key in this rendering and the next, but is unavailable in
    // the held-only one. Equality therefore shows both that the two highlights do not add up and
    // that a lit key is not lightened further for the pointer.
    const Drawn both(editor_keyboard(held), 1.0f, Point{37, 40});
    const Drawn pressed_only(editor_keyboard(), 1.0f, Point{37, 40});
    // x 37.5 lies between C#2, which ends at 32.5, and D#2, which starts at 42.5, so D2 is visible
    // even at y 10.5.
    for (const float y : {10.5f, 30.5f, 40.5f}) {
        EXPECT_TRUE(near_colour(both.at(37.5f, y), held_only.at(37.5f, y), 1.0f / 255.0f)) << y;
        EXPECT_TRUE(near_colour(pressed_only.at(37.5f, y), held_only.at(37.5f, y), 1.0f / 255.0f))
            << y;
    }
}

TEST(KeyboardDrawing, TheKeyUnderThePointerIsLightened) {
    const KeyboardPalette& c = keyboard_palette(true);
    toolkit::Renderer renderer(SIZE, 1.0f);
    toolkit::UserInterface<std::string> ui(editor_keyboard(), SIZE, toolkit::Tree{}, renderer);
    renderer.begin_frame(Color::BLACK);
    ui.draw(renderer, {}, toolkit::Cursor::available({37, 40}));
    renderer.end_frame();
    // The lift of 0.05 is nearly 13 steps of 255, more than three times the tolerance, so a key
    // left unlightened cannot pass.
    const auto lift = [](Color k) { return Color{k.r + 0.05f, k.g + 0.05f, k.b + 0.05f, 1.0f}; };
    EXPECT_TRUE(near_colour(
        renderer.pixel(37, 30),
        gradient_at(lift(c.white_face_top), lift(c.white_face_bottom), 44.0f, 30.5f), TOLERANCE));
    // The neighbour E2 must keep its plain face, so the lightening stops at the key under the
    // pointer.
    EXPECT_TRUE(near_colour(renderer.pixel(62, 30),
                            gradient_at(c.white_face_top, c.white_face_bottom, 44.0f, 30.5f),
                            TOLERANCE));
}

// The most any channel of any pixel differs between two renderings.
float max_difference(const toolkit::Renderer& a, const toolkit::Renderer& b, int x0, int x1, int y0,
                     int y1) {
    // Alpha is left out, and x1 and y1 are exclusive. Taking the maximum instead of an average
    // keeps a thin leftover strip from being lost among thousands of equal pixels.
    float worst = 0.0f;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Color p = a.pixel(x, y);
            const Color q = b.pixel(x, y);
            worst =
                std::fmax(worst, std::fmax(std::fmax(std::fabs(p.r - q.r), std::fabs(p.g - q.g)),
                                           std::fabs(p.b - q.b)));
        }
    }
    return worst;
}

TEST(KeyboardDrawing, TheCachedFrameMatchesAFullDraw) {
    // Frame 1 lights some keys, frame 2 others: the strips of frame 1 must
    // not survive, and every lit or hovered strip must look like a full draw.
    HeldKeys first{};
    // Note 42 is lit in both frames, 40 and 61 go out, and 41, 49 and 60 come on, so the second
    // frame has keys that stay, leave and arrive, some of them overlapping neighbours.
    first[40] = first[42] = first[61] = true;
    HeldKeys second{};
    second[41] = second[42] = second[49] = second[60] = true;
    const std::vector<KeyLabel> labels = {{60, 'A'}, {61, 'W'}, {62, 'S'}};
    for (const float scale : {1.0f, 1.75f}) {
        const Size size{900.0f, 64.0f};
        // The fractional origin and width put the key edges between pixels, where a strip cut at
        // the wrong pixel leaves a visible seam.
        const toolkit::Rectangle bounds{0.3f, 7.6f, 899.4f, 48.0f};
        // White keys are about 24.98 wide here, so 330 into the keyboard is just past the line
        // between the 13th and 14th, on the black key 58. A hovered black key overlaps two white
        // ones, which makes its strip a harder case.
        const toolkit::Cursor cursor = toolkit::Cursor::available({bounds.x + 330.0f, 20.0f});
        // Kept across both cached frames, because what the second may reuse depends on what the
        // first left behind. It is new for each scale, together with its renderer.
        KeyboardState state;
        toolkit::Renderer cached(size, scale);
        for (const HeldKeys& held : {first, second}) {
            const KeyboardLook look{NoteRange{36, 96}, labels, held, ACCENT, true};
            cached.begin_frame(Color::BLACK);
            keyboard_draw_cached(cached, look, keyboard_geometry(bounds, look.range), state,
                                 cursor);
            cached.end_frame();
        }
        toolkit::Renderer full(size, scale);
        const KeyboardLook look{NoteRange{36, 96}, labels, second, ACCENT, true};
        full.begin_frame(Color::BLACK);
        keyboard_draw(full.painter(), look, keyboard_geometry(bounds, look.range), state, cursor);
        full.end_frame();
        const auto px = [scale](float v) { return static_cast<int>(std::floor(v * scale)); };
        // The whole image is compared, 1575 by 112 pixels at scale 1.75, so drawing outside the
        // keyboard's bounds is caught too.
        EXPECT_LE(max_difference(cached, full, 0, px(900.0f), 0, px(64.0f)), 2.0f / 255.0f)
            << scale;
    }
}

// Draws the keyboard over 36..96 in one pass at scale 1.
class FullDraw {
  public:
    // The geometry is built from look_.range, so look_ has to stay declared before g_: members are
    // initialised in declaration order, not in the order of this list.
    FullDraw(float width, float height, std::vector<KeyLabel> labels)
        : r_({width, height}, 1.0f),
          look_{NoteRange{36, 96}, std::move(labels), {}, ACCENT, false},
          g_(keyboard_geometry({0, 0, width, height}, look_.range)) {
        KeyboardState state;
        r_.begin_frame(Color::BLACK);
        keyboard_draw(r_.painter(), look_, g_, state, toolkit::Cursor::unavailable());
        r_.end_frame();
    }
    [[nodiscard]] const toolkit::Renderer& image() const { return r_; }
    [[nodiscard]] const KeyGeometry& geometry() const { return g_; }

  private:
    toolkit::Renderer r_;
    KeyboardLook look_;
    KeyGeometry g_;
};

// The label row (11.2 above the bottom) of a key's column, a few rows high.
float label_row_difference(const FullDraw& a, int a_key_x, const FullDraw& b, int b_key_x) {
    // One geometry serves both images, so they must have the same size. Comparing a key's column
    // with another column cancels the face gradient, which depends on y alone, and leaves the
    // label as the difference.
    const KeyGeometry& g = a.geometry();
    const int w = static_cast<int>(g.white_width);
    // At a height of 48 this is row 36, so rows 33 to 39 are compared, all below the black keys,
    // which end at 29.76. The two columns skipped at each side keep the key borders out.
    const int y = static_cast<int>(g.bounds.height - 11.2f);
    float worst = 0.0f;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int x = 2; x < w - 2; ++x) {
            const Color c = a.image().pixel(a_key_x + x, y + dy);
            const Color d = b.image().pixel(b_key_x + x, y + dy);
            worst = std::fmax(worst, std::fabs(c.r - d.r));
        }
    }
    return worst;
}

TEST(KeyboardDrawing, LabelsShowOnKeysAtLeast15WideAnd44High) {
    // The C2 key's label row against the D2 key's, which carries no label.
    const auto label_visible = [](float width, float height) {
        // The label list is empty, so what shows on C2 is its own note name.
        const FullDraw d(width, height, {});
        const int w = static_cast<int>(d.geometry().white_width);
        return label_row_difference(d, 0, d, w) > 0.1f;
    };
    EXPECT_TRUE(label_visible(900.0f, 48.0f));
    // Both limits are met exactly: 540 / 36 = 15 wide and 44 high. At 539 the white keys are 14.97
    // wide and the name disappears.
    EXPECT_TRUE(label_visible(540.0f, 44.0f));
    EXPECT_FALSE(label_visible(539.0f, 48.0f));  // white keys narrower than 15
    EXPECT_FALSE(label_visible(900.0f, 43.0f));
}

TEST(KeyboardDrawing, ALetterTakesThePlaceOfTheCName) {
    const FullDraw named(900.0f, 48.0f, {});
    const FullDraw lettered(900.0f, 48.0f, {{36, 'Q'}, {38, 'S'}});
    EXPECT_GT(label_row_difference(named, 0, lettered, 0), 0.1f);     // "C2" became "Q"
    EXPECT_GT(label_row_difference(lettered, 25, named, 25), 0.1f);   // D2 shows "S"
    // E2 has no letter in either drawing, so its column must stay the same; this shows that the
    // differences above come from the labels and not from the drawing as a whole.
    EXPECT_LT(label_row_difference(named, 50, lettered, 50), 0.01f);  // E2 unchanged
}

}  // namespace
}  // namespace trellis
