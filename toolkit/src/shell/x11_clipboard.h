#pragma once
// The X11 CLIPBOARD selection for UTF-8 text. One process-wide connection
// with a hidden window serves our selection from a thread of its own, so a
// copied text stays pastable after the editor window closes. Reads of
// another program's selection wait at most a timeout; reading our own
// selection needs no round trip. When the connection goes (unload, exit)
// while we still own the selection, the text is handed to the clipboard
// manager if the desktop runs one.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/clipboard_error.h"
#include "widget/clipboard.h"

namespace toolkit {

class SystemClipboard {
  public:
    static SystemClipboard& instance();
    ~SystemClipboard();
    SystemClipboard(const SystemClipboard&) = delete;
    SystemClipboard& operator=(const SystemClipboard&) = delete;

    // Connects on first use, and again after a failure or a lost connection.
    [[nodiscard]] std::optional<ClipboardError> open();
    // Closes the connection, handing a text we still own to the desktop's
    // clipboard manager first (as at unload); the next use connects again.
    void close();
    [[nodiscard]] std::optional<ClipboardError> write_text(std::string text);
    [[nodiscard]] ClipboardRead read_text(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

  private:
    SystemClipboard();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The system clipboard as text inputs use it.
class SystemClipboardAdapter final : public Clipboard {
  public:
    std::optional<std::string> read() override;
    void write(std::string text) override;
};

}  // namespace toolkit
