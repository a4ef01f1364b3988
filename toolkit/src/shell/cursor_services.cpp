#include "shell/cursor_services.h"

namespace toolkit {
namespace {

// Without a window nothing can be read, so drags run free with the cursor visible.
class NoCursorServices final : public CursorServices {
  public:
    std::optional<GlobalPoint> location() override { return std::nullopt; }
    void hide() override {}
    void show() override {}
    void warp(GlobalPoint) override {}
    int hidden_count() const override { return 0; }
};

thread_local CursorServices* current = nullptr;

}  // namespace

CursorServices& cursor_services() {
    static thread_local NoCursorServices none;
    return current ? *current : none;
}

void set_cursor_services(CursorServices* services) {
    current = services;
}

}  // namespace toolkit
