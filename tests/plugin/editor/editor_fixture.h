// A window's worth of shared objects for editor tests, a GUI context that
// records every call (and may apply values like a host), and an in-memory
// clipboard that can fail.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/ravelino_gui.h"

namespace ravelino::editor_test {

// One recorded gesture step. The parameter is held by address, so tests compare it with a
// parameter of the same fixture; value carries meaning for Set and is 0 for Begin and End.
struct Call {
    enum class Kind { Begin, Set, End } kind;
    const framework::params::Param* param;
    float value;
};

// Appends each gesture call in order of arrival. By default a set is recorded without touching the
// parameter; with apply it is also written through, as the paste test needs in order to read the
// value back.
class RecordingContext final : public GuiContext {
  public:
    explicit RecordingContext(HostKind kind = HostKind::Clap, bool apply = false)
        : kind_(kind), apply_(apply) {}
    void begin_set_parameter(framework::params::Param& p) override {
        calls.push_back({Call::Kind::Begin, &p, 0.0f});
    }
    void set_parameter_normalized(framework::params::Param& p, float v) override {
        calls.push_back({Call::Kind::Set, &p, v});
        if (apply_) p.set_normalized(v);
    }
    void end_set_parameter(framework::params::Param& p) override {
        calls.push_back({Call::Kind::End, &p, 0.0f});
    }
    HostKind host_kind() const override { return kind_; }

    std::vector<Call> calls;

  private:
    HostKind kind_;
    bool apply_;
};

// While failure is set, reads and writes both return it, and it stays until the test resets it. A
// failed write leaves the earlier text in place.
class FakeClipboard final : public tessel::Clipboard {
  public:
    std::optional<tessel::ClipboardError> failure;
    std::string text;
    std::variant<std::string, tessel::ClipboardError> read_text() override {
        if (failure) return *failure;
        return text;
    }
    std::optional<tessel::ClipboardError> write_text(std::string t) override {
        if (failure) return failure;
        text = std::move(t);
        return std::nullopt;
    }
};

struct Fixture {
    explicit Fixture(HostKind kind = HostKind::Clap, bool apply = false) : context(kind, apply) {}

    EditorHandles handles() const {
        return {params, note_queue, osc_buffer, mod_source_values, mod_offsets, host_tempo};
    }
    // The window gets raw pointers to this fixture's context and clipboard and a clock that
    // captures this, so it must be destroyed before the fixture. Declaring the window after the
    // fixture gives that order.
    std::unique_ptr<RavelinoGui> open() {
        EditorContext c;
        c.gui = &context;
        c.state = state;
        c.clipboard = &clipboard;
        // Reads the member at each call, so assigning now moves time for a window that is already
        // open.
        c.now = [this] { return now; };
        return shell_new(handles(), std::move(c));
    }

    std::shared_ptr<OrganParams> params = std::make_shared<OrganParams>();
    std::shared_ptr<NoteQueue> note_queue = std::make_shared<NoteQueue>();
    std::shared_ptr<tessel::OscBuffer> osc_buffer = std::make_shared<tessel::OscBuffer>();
    std::shared_ptr<tessel::SharedValues> mod_source_values =
        std::make_shared<tessel::SharedValues>(tessel::MOD_SOURCE_COUNT);
    std::shared_ptr<tessel::SharedValues> mod_offsets =
        std::make_shared<tessel::SharedValues>(tessel::MOD_OFFSET_COUNT);
    std::shared_ptr<tessel::SharedValues> host_tempo = std::make_shared<tessel::SharedValues>(1);
    std::shared_ptr<framework::EditorState> state = framework::default_editor_state(900, 580);
    RecordingContext context;
    FakeClipboard clipboard;
    // Starts an hour past the clock's epoch, so a deadline a second in the past is still a
    // positive time.
    EditorClock::time_point now = EditorClock::time_point{} + std::chrono::hours(1);
};

}  // namespace ravelino::editor_test

#endif  // RAVELINO_EDITOR
