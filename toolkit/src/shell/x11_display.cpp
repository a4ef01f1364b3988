#include "shell/x11_display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace toolkit::x11 {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<Display*> ours;
  std::vector<Display*> dead;
  XErrorHandler previous = nullptr;
  bool installed = false;
};

Registry& registry() {
  static Registry r;
  return r;
}

bool contains(const std::vector<Display*>& v, Display* d) { return std::find(v.begin(), v.end(), d) != v.end(); }

int on_error(Display* display, XErrorEvent* event) {
  Registry& r = registry();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(r.mutex);
    if (contains(r.ours, display)) return 0;
    previous = r.previous;
  }
  return previous ? previous(display, event) : 0;
}

void on_io_exit(Display* display, void*) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!contains(r.dead, display)) r.dead.push_back(display);
}

}  // namespace

Display* open_display() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.installed) {
    r.previous = XSetErrorHandler(on_error);
    r.installed = true;
  }
  r.ours.push_back(display);
  XSetIOErrorExitHandler(display, on_io_exit, nullptr);
  return display;
}

void close_display(Display* display) {
  if (!display) return;
  Registry& r = registry();
  bool alive = true;
  {
    std::lock_guard lock(r.mutex);
    alive = !contains(r.dead, display);
  }
  if (alive) XCloseDisplay(display);
  std::lock_guard lock(r.mutex);
  std::erase(r.ours, display);
  std::erase(r.dead, display);
}

bool is_alive(Display* display) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return display && !contains(r.dead, display);
}

}  // namespace toolkit::x11
