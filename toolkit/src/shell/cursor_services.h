#pragma once
// The system cursor services that pointer-locked drags use: read the global
// cursor position, hide and show the cursor (hides nest: each hide needs one
// show), and move the cursor without the move reaching the widgets as user
// movement. The open window installs its services for the editor's thread;
// elsewhere (headless) a stand-in answers that the position is unknown.

#include <optional>

namespace toolkit {

struct GlobalPoint {
    double x = 0.0;
    double y = 0.0;
};

class CursorServices {
  public:
    virtual ~CursorServices() = default;
    [[nodiscard]] virtual std::optional<GlobalPoint> location() = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void warp(GlobalPoint to) = 0;
    // How many hides are outstanding.
    [[nodiscard]] virtual int hidden_count() const = 0;
};

// The services of the current thread's open window, or the stand-in.
[[nodiscard]] CursorServices& cursor_services();
// Installs services for the current thread (null restores the stand-in).
void set_cursor_services(CursorServices* services);

// Records calls instead of touching a display (headless runs and tests).
class RecordingCursorServices final : public CursorServices {
  public:
    std::optional<GlobalPoint> position;  // none: the location cannot be read
    int hides = 0;
    int shows = 0;
    int warps = 0;
    std::optional<GlobalPoint> last_warp;

    std::optional<GlobalPoint> location() override { return position; }
    void hide() override { ++hides; }
    void show() override {
        if (hides > shows) ++shows;
    }
    void warp(GlobalPoint to) override {
        ++warps;
        last_warp = to;
        position = to;
    }
    int hidden_count() const override { return hides - shows; }
};

}  // namespace toolkit
