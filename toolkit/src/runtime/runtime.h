#pragma once
// The application loop: events go to the element tree, then to the
// subscriptions' filters with the status the tree gave them; each message
// goes to update in order; then view rebuilds the tree, the retained state
// is reconciled, tasks run against the new tree, and the frame is redrawn.
// Background work runs on the executor pool and its messages are handled
// at the next frame. The same runtime runs inside a window or headless.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/executor.h"
#include "runtime/subscription.h"
#include "runtime/task.h"
#include "runtime/user_interface.h"
#include "runtime/window_handler.h"

namespace toolkit {

template <typename Message>
class Program {
  public:
    virtual ~Program() = default;
    virtual Task<Message> update(Message message) = 0;
    virtual Element<Message> view() = 0;
    virtual Subscription<Message> subscription() { return Subscription<Message>::none(); }
};

template <typename Message>
class Runtime final : public WindowHandler {
  public:
    static constexpr int MAX_TASK_ROUNDS = 16;

    Runtime(Program<Message>& program, Size logical, float scale,
            std::shared_ptr<Clipboard> clipboard = std::make_shared<MemoryClipboard>())
        : program_(program), renderer_(logical, scale), clipboard_(std::move(clipboard)) {
        subscription_ = program_.subscription();
        rebuild();
    }

    // Frame notifications reach the subscriptions only when the gate says so
    // (for instance when the audio side raised its redraw flag). No gate: every frame.
    void set_frame_gate(std::function<bool()> gate) { frame_gate_ = std::move(gate); }
    void set_background(Color c) {
        background_ = c;
        needs_redraw_ = true;
    }
    void set_default_text_color(Color c) { style_.text_color = c; }

    void push_event(Event event) override { queue_.push_back(std::move(event)); }

    ~Runtime() override {
        // Join the pool before the inbox its jobs post to goes away.
        executor_.reset();
    }

    // Handles the queued events, finished background work, and the messages they produce.
    void process() {
        std::vector<Message> messages = inbox_->take();
        bool pointer_moved = false;
        while (!queue_.empty()) {
            Event event = std::move(queue_.front());
            queue_.pop_front();
            if (const auto* moved = std::get_if<mouse::CursorMoved>(&event)) {
                cursor_ = Cursor::available(moved->position);
                pointer_moved = true;
            }
            if (std::holds_alternative<mouse::CursorLeft>(event)) {
                cursor_ = Cursor::unavailable();
                pointer_moved = true;
            }
            if (const auto* f = std::get_if<touch::FingerPressed>(&event))
                cursor_ = Cursor::available(f->position);
            if (const auto* f = std::get_if<touch::FingerMoved>(&event))
                cursor_ = Cursor::available(f->position);
            const auto result = ui_->update(std::span<const Event>(&event, 1), cursor_, renderer_,
                                            *clipboard_, messages);
            needs_redraw_ = needs_redraw_ || result.redraw;
            subscription_.collect(event, result.statuses.front(), messages);
        }
        run(std::move(messages));
        // The cursor shape follows the pointer even when nothing is redrawn.
        if (pointer_moved && !needs_redraw_)
            interaction_ = ui_->mouse_interaction(renderer_, cursor_);
    }

    // Feeds messages straight to update (as if a widget had published them).
    void dispatch(std::vector<Message> messages) { run(std::move(messages)); }

    const Renderer* frame() override {
        if (!frame_gate_ || frame_gate_())
            push_event(window::RedrawRequested{std::chrono::steady_clock::now()});
        process();
        if (!needs_redraw_) return nullptr;
        draw();
        return &renderer_;
    }

    void draw() {
        renderer_.begin_frame(background_);
        interaction_ = ui_->draw(renderer_, style_, cursor_);
        renderer_.end_frame();
        needs_redraw_ = false;
    }

    void resize(Size logical, float scale) override {
        renderer_.resize(logical, scale);
        ui_->resize(logical, renderer_);
        push_event(window::Resized{logical});
        needs_redraw_ = true;
    }

    [[nodiscard]] Interaction interaction() const override { return interaction_; }
    [[nodiscard]] Renderer& renderer() override { return renderer_; }
    [[nodiscard]] UserInterface<Message>& ui() { return *ui_; }
    [[nodiscard]] bool needs_redraw() const { return needs_redraw_; }
    [[nodiscard]] Clipboard& clipboard() { return *clipboard_; }
    void operate(Operation& operation) {
        ui_->operate(renderer_, operation);
        needs_redraw_ = true;  // an operation may change what is shown (focus, scrolling)
    }

  private:
    void rebuild() {
        Tree cache;
        if (ui_) cache = std::move(*ui_).into_cache();
        ui_.reset();
        ui_.emplace(program_.view(), renderer_.logical_size(), std::move(cache), renderer_);
        needs_redraw_ = true;
    }

    void run(std::vector<Message> messages) {
        for (int round = 0; round < MAX_TASK_ROUNDS && !messages.empty(); ++round) {
            std::vector<Message> follow_up;
            std::vector<std::shared_ptr<Operation>> operations;
            for (auto& m : messages) {
                Task<Message> task = program_.update(std::move(m));
                for (auto& fm : task.messages()) follow_up.push_back(std::move(fm));
                for (auto& op : task.operations()) operations.push_back(std::move(op));
                for (auto& job : task.jobs()) {
                    if (!executor_) executor_ = std::make_unique<Executor>();
                    executor_->spawn(
                        [inbox = inbox_, job = std::move(job)] { inbox->post(job()); });
                }
            }
            rebuild();
            for (auto& op : operations) ui_->operate(renderer_, *op);
            subscription_ = program_.subscription();
            messages = std::move(follow_up);
        }
    }

    Program<Message>& program_;
    Renderer renderer_;
    std::shared_ptr<Clipboard> clipboard_;
    std::shared_ptr<Inbox<Message>> inbox_ = std::make_shared<Inbox<Message>>();
    std::unique_ptr<Executor> executor_;
    std::optional<UserInterface<Message>> ui_;
    Subscription<Message> subscription_;
    std::deque<Event> queue_;
    std::function<bool()> frame_gate_;
    Cursor cursor_;
    DrawStyle style_;
    Color background_ = Color::BLACK;
    Interaction interaction_ = Interaction::None;
    bool needs_redraw_ = true;
};

// Renders the application's first frame headless and writes it as PNG;
// false when the file cannot be written.
template <typename Message>
bool snapshot(Program<Message>& program, Size logical, float scale, const std::string& path) {
    Runtime<Message> runtime(program, logical, scale);
    runtime.process();
    runtime.draw();
    return runtime.renderer().save_png(path);
}

}  // namespace toolkit
