// The editor's way to the system clipboard for preset text: the preset code
// speaks tessel::Clipboard, the window layer offers open, set text and get
// text with its own failure kinds; the bridge carries each failure through
// with the stage it happened in, so the user reads which step failed.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "presets/clipboard.h"
#include "shell/clipboard_error.h"

namespace trellis {

// The three operations of a system clipboard.
class ClipboardService {
  public:
    virtual ~ClipboardService() = default;
    [[nodiscard]] virtual std::optional<toolkit::ClipboardError> open() = 0;
    [[nodiscard]] virtual std::optional<toolkit::ClipboardError> set_text(std::string text) = 0;
    [[nodiscard]] virtual toolkit::ClipboardRead get_text() = 0;
};

// The X11 CLIPBOARD selection, served by the process-wide connection that
// outlives the editor window.
class SystemClipboardService final : public ClipboardService {
  public:
    std::optional<toolkit::ClipboardError> open() override;
    std::optional<toolkit::ClipboardError> set_text(std::string text) override;
    toolkit::ClipboardRead get_text() override;
};

[[nodiscard]] tessel::ClipboardFailure clipboard_failure_of(toolkit::ClipboardFailure kind);

class ClipboardBridge final : public tessel::Clipboard {
  public:
    explicit ClipboardBridge(ClipboardService& service) : service_(service) {}

    std::variant<std::string, tessel::ClipboardError> read_text() override;
    std::optional<tessel::ClipboardError> write_text(std::string text) override;

  private:
    ClipboardService& service_;
};

}  // namespace trellis
