#pragma once
// The application loop: events go to the element tree, then to the
// subscriptions' filters with the status the tree gave them; each message
// goes to update in order; then view rebuilds the tree, the retained state
// is reconciled, tasks run against the new tree, and the frame is redrawn.
// Background work runs on the executor pool and its messages are handled
// at the next frame. The same runtime runs inside a window or headless.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "runtime/executor.h"
#include "runtime/frame_clock.h"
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
    // A digest of everything view() reads, when the program can tell: while it
    // stays the same after update, the built view is kept as it is (no view,
    // no layout) and only the areas widgets ask for are redrawn. None: the
    // view is built again after every update.
    virtual std::optional<std::uint64_t> view_key() { return std::nullopt; }
    // A digest of the values the view's live parts read for themselves. When
    // an update moves it and keeps the view, they are told to look again, so
    // what they show follows an edit at once. None: they look at frame
    // notifications alone.
    virtual std::optional<std::uint64_t> live_key() { return std::nullopt; }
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
            if (!is_frame_notification(event)) {
                interaction_stale_ = true;
            } else if (ui_) {
                // The walk shows every live part the values as they are now:
                // unless an update moves them again, no second walk is needed.
                live_key_ = program_.live_key();
            }
            const auto result = ui_->update(std::span<const Event>(&event, 1), cursor_, renderer_,
                                            *clipboard_, messages);
            needs_redraw_ = needs_redraw_ || result.redraw;
            damage_.insert(damage_.end(), result.damage.begin(), result.damage.end());
            covers_.insert(covers_.end(), result.covers.begin(), result.covers.end());
            frame_wanted_ = frame_wanted_ || result.frame;
            subscription_.collect(event, result.statuses.front(), messages);
        }
        run(std::move(messages));
        // The cursor shape follows the pointer even when nothing is redrawn.
        if (pointer_moved && !needs_redraw_ && damage_.empty()) look_at_interaction();
    }

    // Feeds messages straight to update (as if a widget had published them).
    void dispatch(std::vector<Message> messages) { run(std::move(messages)); }

    const Renderer* frame() override {
        if (!frame_gate_ || frame_gate_()) {
            push_event(window::RedrawRequested{frame_now()});
            frame_wanted_ = false;
        } else if (frame_wanted_) {
            // A part that put off showing a value catches up although the
            // gate stays shut; the program's frame subscription sees nothing.
            push_event(window::LiveValuesMoved{});
            frame_wanted_ = false;
        }
        process();
        if (needs_redraw_) {
            draw();
            return &renderer_;
        }
        if (damage_.empty()) return nullptr;
        draw_areas();
        return &renderer_;
    }

    void draw() {
        renderer_.begin_frame(background_);
        interaction_ = ui_->draw(renderer_, style_, cursor_);
        interaction_stale_ = false;
        renderer_.end_frame();
        needs_redraw_ = false;
        damage_.clear();
        covers_.clear();
        drawn_areas_.reset();
    }

    // Redraws the whole pixels that the areas asked for touch, one area at a
    // time, and leaves the rest of the last frame as it is. With an overlay
    // up, the whole frame. Where a widget covers part of an area with its own
    // opaque pixels, what lies beneath is not painted there.
    void draw_areas() {
        if (ui_->has_overlay(renderer_)) {
            draw();
            return;
        }
        std::vector<PixelRect> drawn;
        const float s = renderer_.scale();
        std::vector<PixelRect> wanted;
        for (const Rectangle& area : damage_) {
            const int x0 = std::max(0, saturating_int(std::floor(area.x * s)));
            const int y0 = std::max(0, saturating_int(std::floor(area.y * s)));
            const int x1 =
                std::min(renderer_.width_px(), saturating_int(std::ceil(area.right() * s)));
            const int y1 =
                std::min(renderer_.height_px(), saturating_int(std::ceil(area.bottom() * s)));
            wanted.push_back(x1 > x0 && y1 > y0 ? PixelRect{x0, y0, x1 - x0, y1 - y0}
                                                : PixelRect{0, 0, 0, 0});
        }
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const PixelRect pixels = wanted[i];
            if (pixels.width <= 0 || pixels.height <= 0) continue;
            // An area inside another (a display's new picture inside the
            // whole display its new values redraw) is drawn with it, once.
            const auto holds = [&](std::size_t j) {
                const PixelRect& o = wanted[j];
                const bool inside = o.x <= pixels.x && o.y <= pixels.y &&
                                    pixels.x + pixels.width <= o.x + o.width &&
                                    pixels.y + pixels.height <= o.y + o.height;
                return j != i && inside && (!(o == pixels) || j < i);
            };
            bool held = false;
            for (std::size_t j = 0; j < wanted.size() && !held; ++j) held = holds(j);
            if (held) continue;
            const int x0 = pixels.x, y0 = pixels.y;
            const int x1 = pixels.x + pixels.width, y1 = pixels.y + pixels.height;
            const Rectangle viewport{static_cast<float>(x0) / s, static_cast<float>(y0) / s,
                                     static_cast<float>(x1 - x0) / s,
                                     static_cast<float>(y1 - y0) / s};
            const auto cover =
                std::find_if(covers_.begin(), covers_.end(), [&](const Rectangle& c) {
                    return c.x >= viewport.x && c.y >= viewport.y &&
                           c.right() <= viewport.right() && c.bottom() <= viewport.bottom();
                });
            std::optional<PixelRect> covered;
            if (cover != covers_.end()) {
                // Only the device pixels wholly inside the cover.
                const int cx0 = static_cast<int>(std::ceil(cover->x * s));
                const int cy0 = static_cast<int>(std::ceil(cover->y * s));
                const int cx1 = static_cast<int>(std::floor(cover->right() * s));
                const int cy1 = static_cast<int>(std::floor(cover->bottom() * s));
                if (cx1 > cx0 && cy1 > cy0) covered = PixelRect{cx0, cy0, cx1 - cx0, cy1 - cy0};
            }
            renderer_.begin_frame(background_, pixels, covered);
            if (cover != covers_.end()) renderer_.set_opaque_cover(*cover);
            ui_->draw_area(renderer_, style_, cursor_, viewport);
            renderer_.set_opaque_cover(std::nullopt);
            renderer_.end_frame();
            drawn.push_back(pixels);
        }
        // The cursor shape changes with what lies under the pointer: after
        // input, or where something was drawn anew.
        const bool under_pointer =
            cursor_.position &&
            std::any_of(damage_.begin(), damage_.end(),
                        [&](const Rectangle& a) { return a.contains(*cursor_.position); });
        if (interaction_stale_ || under_pointer) look_at_interaction();
        damage_.clear();
        covers_.clear();
        drawn_areas_ = std::move(drawn);
    }

    void resize(Size logical, float scale) override {
        renderer_.resize(logical, scale);
        ui_->resize(logical, renderer_);
        push_event(window::Resized{logical});
        needs_redraw_ = true;
    }

    [[nodiscard]] Interaction interaction() const override { return interaction_; }
    [[nodiscard]] std::optional<std::vector<PixelRect>> drawn_areas() const override {
        return drawn_areas_;
    }
    [[nodiscard]] Renderer& renderer() override { return renderer_; }
    [[nodiscard]] UserInterface<Message>& ui() { return *ui_; }
    [[nodiscard]] bool needs_redraw() const { return needs_redraw_; }
    [[nodiscard]] bool frame_wanted() const { return frame_wanted_; }
    [[nodiscard]] Clipboard& clipboard() { return *clipboard_; }
    void operate(Operation& operation) {
        ui_->operate(renderer_, operation);
        needs_redraw_ = true;  // an operation may change what is shown (focus, scrolling)
    }

  private:
    void look_at_interaction() {
        interaction_ = ui_->mouse_interaction(renderer_, cursor_);
        interaction_stale_ = false;
    }

    void rebuild() {
        Tree cache;
        if (ui_) cache = std::move(*ui_).into_cache();
        ui_.reset();
        ui_.emplace(program_.view(), renderer_.logical_size(), std::move(cache), renderer_);
        view_key_ = program_.view_key();
        live_key_ = program_.live_key();
        needs_redraw_ = true;
    }

    void notify_live_parts(std::vector<Message>& messages) {
        const Event event = window::LiveValuesMoved{};
        const auto result = ui_->update(std::span<const Event>(&event, 1), cursor_, renderer_,
                                        *clipboard_, messages);
        needs_redraw_ = needs_redraw_ || result.redraw;
        damage_.insert(damage_.end(), result.damage.begin(), result.damage.end());
        frame_wanted_ = frame_wanted_ || result.frame;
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
            const auto key = program_.view_key();
            if (!key || key != view_key_ || !operations.empty()) {
                rebuild();
            } else if (const auto live = program_.live_key(); live != live_key_) {
                live_key_ = live;
                notify_live_parts(follow_up);
            }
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
    bool interaction_stale_ = true;  // input came since the shape was last worked out
    bool needs_redraw_ = true;
    bool frame_wanted_ = false;      // a widget asked for a notification at the next frame
    std::vector<Rectangle> damage_;  // asked for since the last frame, when not all of it
    std::vector<Rectangle> covers_;  // parts of those their widgets paint opaquely
    std::optional<std::vector<PixelRect>> drawn_areas_;  // what the last frame drew; none: all
    std::optional<std::uint64_t> view_key_;
    std::optional<std::uint64_t> live_key_;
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
