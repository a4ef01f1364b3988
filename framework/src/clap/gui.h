// The editor window under CLAP: clap.gui with the "x11" API (embedded only), driven by the
// host's clap.timer-support (a 15 ms frame timer) and clap.posix-fd-support (the X
// connection), whose plug-in sides the instance offers with it; and the GUI context through
// which the window's editor edits parameters.
#pragma once

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "clap/clap_ext_extra.h"
#include "editor.h"
#include "gui_context.h"

#if __has_include(<clap/ext/posix-fd-support.h>)
#include <clap/ext/posix-fd-support.h>
#else
static constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";
enum { CLAP_POSIX_FD_READ = 1 << 0, CLAP_POSIX_FD_WRITE = 1 << 1, CLAP_POSIX_FD_ERROR = 1 << 2 };
extern "C" {
typedef uint32_t clap_posix_fd_flags_t;
typedef struct clap_plugin_posix_fd_support {
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;
typedef struct clap_host_posix_fd_support {
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;
}
#endif

namespace framework::clap {

class Instance;

// The frame timer's period.
inline constexpr std::uint32_t FRAME_PERIOD_MS = 15;

// The context handed to each window: edits go to the instance, which stores the value at
// once and queues the gesture for the host. Detached when the instance goes away.
class ClapGuiContext final : public GuiContext {
  public:
    explicit ClapGuiContext(Instance& instance) : instance_(&instance) {}

    [[nodiscard]] HostKind host_kind() const override { return HostKind::Clap; }
    bool begin_set_parameter(const params::Param& param) override;
    bool set_parameter_normalized(const params::Param& param, float normalized) override;
    bool end_set_parameter(const params::Param& param) override;

    void detach() { instance_ = nullptr; }

  private:
    Instance* instance_;
};

// One instance's clap.gui. Main thread only. The window opens when the host gives its
// parent window and closes on destroy; the size is the editor's logical size at the host's
// scale factor. The host may resize it freely down to the state's smallest size (the
// content scales itself to the window).
class Gui {
  public:
    Gui(const clap_host_t* host, Editor& editor, std::shared_ptr<EditorState> state,
        std::shared_ptr<GuiContext> context);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    [[nodiscard]] static bool is_api_supported(const char* api, bool is_floating);
    static bool get_preferred_api(const char** api, bool* is_floating);
    bool create(const char* api, bool is_floating);
    void destroy();
    bool set_scale(double scale);
    bool get_size(std::uint32_t* width, std::uint32_t* height) const;
    static bool get_resize_hints(clap_gui_resize_hints_t* hints);
    bool adjust_size(std::uint32_t* width, std::uint32_t* height) const;
    bool set_size(std::uint32_t width, std::uint32_t height);
    bool set_parent(const clap_window_t* window);
    bool show();
    bool hide();

    void on_timer(clap_id timer_id);
    void on_fd(int fd, clap_posix_fd_flags_t flags);

    [[nodiscard]] bool is_created() const { return created_; }
    [[nodiscard]] bool is_open() const { return window_ != nullptr; }

  private:
    [[nodiscard]] PhysicalSize size() const;
    void close_window();

    const clap_host_t* host_;
    Editor& editor_;
    std::shared_ptr<EditorState> state_;
    std::shared_ptr<GuiContext> context_;
    const clap_host_timer_support_t* host_timer_ = nullptr;
    const clap_host_posix_fd_support_t* host_fd_ = nullptr;
    bool created_ = false;
    bool visible_ = true;
    std::unique_ptr<EditorWindow> window_;
    std::optional<clap_id> timer_;
    int fd_ = -1;  // registered with the host, or -1
};

// The clap.gui, clap.timer-support and clap.posix-fd-support records by id, or nullptr.
[[nodiscard]] const void* find_gui_extension(const char* id);

}  // namespace framework::clap
