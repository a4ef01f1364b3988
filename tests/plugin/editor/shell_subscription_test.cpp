/*
 * Feeds toolkit events, each with its captured or ignored status, into the functions that turn
 * them into editor messages. The first tests call the filters for computer keys, browser keys and
 * rack drops directly; an empty result means that the event yields no message. The last test sends
 * events through the subscription of an open editor, where the host kind and the browser's open
 * flag decide which filters are listening.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include "editor/shell_subscription.h"
#include "editor_fixture.h"

namespace ravelino {
namespace {

using toolkit::Status;
using toolkit::keyboard::Code;
using toolkit::keyboard::KeyPressed;
using toolkit::keyboard::KeyReleased;
using toolkit::keyboard::Modifiers;
using toolkit::keyboard::Named;

// Sets only the physical position and leaves the logical key empty, so a computer key must be
// recognised by its position.
toolkit::Event press(Code code, std::uint8_t modifiers = 0, bool repeat = false) {
    return KeyPressed{{}, code, Modifiers(modifiers), "", repeat};
}
// The reverse of press: the logical key is set and the position is unidentified, as the browser
// keys go by meaning.
toolkit::Event named(Named key) {
    return KeyPressed{{key, ""}, Code::Unidentified, {}, "", false};
}

TEST(ComputerKeyEvent, FiltersPressesButAlwaysPassesReleases) {
    using K = ComputerKeyEvent::Kind;
    EXPECT_EQ(computer_key_event(press(Code::KeyA), Status::Ignored)->character, U'a');
    EXPECT_EQ(computer_key_event(press(Code::KeyA), Status::Ignored)->kind, K::Press);
    // Shift neither blocks the key nor changes its character to upper case.
    EXPECT_EQ(computer_key_event(press(Code::KeyA, Modifiers::SHIFT), Status::Ignored)->character,
              U'a');
    // Presses with these modifiers are turned away, so a keyboard shortcut doesn't also play a
    // note.
    for (const std::uint8_t m : {Modifiers::CONTROL, Modifiers::ALT, Modifiers::LOGO}) {
        EXPECT_FALSE(computer_key_event(press(Code::KeyA, m), Status::Ignored)) << int(m);
    }
    // A held key repeats its press; passing the repeats on would ask for the same note again and
    // again.
    EXPECT_FALSE(computer_key_event(press(Code::KeyA, 0, true), Status::Ignored));
    // A captured press has been used by a widget, such as a text field, and must not sound as
    // well.
    EXPECT_FALSE(computer_key_event(press(Code::KeyA), Status::Captured));
    EXPECT_FALSE(computer_key_event(press(Code::KeyQ), Status::Ignored));
    // A release passes despite Control and the capture. Filtering it like a press would leave a
    // note sounding if either came about while the key was down.
    const auto up = computer_key_event(
        KeyReleased{{}, Code::Semicolon, Modifiers(Modifiers::CONTROL)}, Status::Captured);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->kind, K::Release);
    EXPECT_EQ(up->character, U';');
    // Once the window has lost the focus, key releases may go elsewhere, so the held notes are let
    // go at once.
    EXPECT_EQ(computer_key_event(toolkit::window::Unfocused{}, Status::Ignored)->kind,
              K::ReleaseAll);
    EXPECT_FALSE(computer_key_event(toolkit::window::Focused{}, Status::Ignored));
}

TEST(ComputerKeyEvent, TwentyPositionsByTheirUsCharacter) {
    const std::pair<Code, char32_t> keys[] = {
        {Code::KeyA, U'a'}, {Code::KeyD, U'd'}, {Code::KeyE, U'e'},   {Code::KeyF, U'f'},
        {Code::KeyG, U'g'}, {Code::KeyH, U'h'}, {Code::KeyJ, U'j'},   {Code::KeyK, U'k'},
        {Code::KeyL, U'l'}, {Code::KeyO, U'o'}, {Code::KeyP, U'p'},   {Code::KeyS, U's'},
        {Code::KeyT, U't'}, {Code::KeyU, U'u'}, {Code::KeyW, U'w'},   {Code::KeyX, U'x'},
        {Code::KeyY, U'y'}, {Code::KeyZ, U'z'}, {Code::Quote, U'\''}, {Code::Semicolon, U';'}};
    for (const auto& [code, character] : keys) EXPECT_EQ(computer_key_character(code), character);
    // Q sits among the playing keys yet has no character here, so neighbours of mapped keys must
    // not be assumed to play.
    for (const Code other : {Code::KeyB, Code::KeyQ, Code::Digit1, Code::Comma, Code::Space}) {
        EXPECT_FALSE(computer_key_character(other));
    }
}

TEST(BrowserKeyEvent, EnterOnlyWhenUncapturedArrowsAndEscapeAlways) {
    using Kind = tessel::PresetBrowserMessage::Kind;
    EXPECT_EQ(browser_key_event(named(Named::Enter), Status::Ignored)->kind, Kind::Submit);
    // The search field reports its own submit when it captures Enter; forwarding the key too would
    // submit twice.
    EXPECT_FALSE(browser_key_event(named(Named::Enter), Status::Captured));
    // The arrows and Escape must work while the search field has the focus, so the status makes no
    // difference to them.
    for (const Status s : {Status::Ignored, Status::Captured}) {
        const auto down = browser_key_event(named(Named::ArrowDown), s);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->kind, Kind::Step);
        EXPECT_TRUE(down->next);
        EXPECT_FALSE(browser_key_event(named(Named::ArrowUp), s)->next);
        EXPECT_EQ(browser_key_event(named(Named::Escape), s)->kind, Kind::Cancel);
    }
    EXPECT_FALSE(browser_key_event(named(Named::Tab), Status::Ignored));
    // Only the press counts; acting on the release too would handle one stroke twice.
    EXPECT_FALSE(
        browser_key_event(KeyReleased{{Named::Escape, ""}, Code::Escape, {}}, Status::Ignored));
}

// A widget under the pointer may capture the release, but the rack still has to learn that the
// button went up.
TEST(RackDropEvent, AnyLeftReleaseCapturedOrNot) {
    using toolkit::mouse::Button;
    EXPECT_TRUE(rack_drop_event(toolkit::mouse::ButtonReleased{Button::Left}, Status::Captured));
    EXPECT_TRUE(rack_drop_event(toolkit::mouse::ButtonReleased{Button::Left}, Status::Ignored));
    EXPECT_FALSE(rack_drop_event(toolkit::mouse::ButtonReleased{Button::Right}, Status::Ignored));
    EXPECT_FALSE(rack_drop_event(toolkit::mouse::ButtonPressed{Button::Left}, Status::Ignored));
}

// The messages one event yields through the editor's current subscriptions.
std::vector<ShellMessage> through(const RavelinoGui& gui, const toolkit::Event& e,
                                  Status s = Status::Ignored) {
    std::vector<ShellMessage> out;
    // The subscription is built from the editor's state on each call, so a change to the editor
    // shows in the next event sent.
    shell_subscription(gui).collect(e, s, out);
    return out;
}

TEST(ShellSubscription, StreamsFollowTheEditorsState) {
    editor_test::Fixture clap;
    auto gui = clap.open();
    // Frame and resize always; one message each.
    const auto frame = through(*gui, toolkit::window::RedrawRequested{});
    ASSERT_EQ(frame.size(), 1u);
    // The message is a variant holding a ShellEvent, itself a variant, hence the two steps to
    // reach the kind.
    EXPECT_TRUE(std::holds_alternative<Tick>(std::get<ShellEvent>(frame[0])));
    const auto resized = through(*gui, toolkit::window::Resized{{1000, 700}});
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<WindowResized>(std::get<ShellEvent>(resized[0])));
    // The rack's drop always.
    EXPECT_EQ(through(*gui, toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left}).size(),
              1u);
    // No computer keys under CLAP; browser keys only while it is open.
    EXPECT_TRUE(through(*gui, press(Code::KeyA)).empty());
    EXPECT_TRUE(through(*gui, named(Named::Escape)).empty());
    // Setting the flag directly leaves out the update, which shows that the flag alone turns the
    // browser keys on.
    gui->browser.open = true;
    EXPECT_EQ(through(*gui, named(Named::Escape)).size(), 1u);

    editor_test::Fixture standalone(HostKind::Standalone);
    // The temporary editor lives until this statement ends; the messages are returned by value and
    // outlast it.
    const auto keys = through(*standalone.open(), press(Code::KeyA));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ComputerKeyEvent>(std::get<ShellEvent>(keys[0])));
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
