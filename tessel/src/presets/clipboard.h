// The seam between the preset text and the system clipboard. The editor's
// window layer implements Clipboard; the two bridge operations turn its
// failures into the texts the status line shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "presets/result.h"

namespace tessel {

enum class ClipboardFailure : std::uint8_t {
    ContentNotAvailable = 0,  // nothing in the requested format, or empty
    ClipboardNotSupported = 1,
    ClipboardOccupied = 2,  // held by another party
    ConversionFailure = 3,
    Unknown = 4,  // carries the system's own description
};

// Whether getting access to the clipboard failed, or the transfer itself.
enum class ClipboardStage : std::uint8_t { Open = 0, Transfer = 1 };

struct ClipboardError {
    ClipboardStage stage = ClipboardStage::Transfer;
    ClipboardFailure failure = ClipboardFailure::Unknown;
    std::string detail;  // the system's text, shown for Unknown only
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // The clipboard's text (possibly empty), or why none could be had.
    [[nodiscard]] virtual std::variant<std::string, ClipboardError> read_text() = 0;
    // Replaces the clipboard's text; nothing on success.
    [[nodiscard]] virtual std::optional<ClipboardError> write_text(std::string text) = 0;
};

// The user-facing description of one failure.
[[nodiscard]] std::string clipboard_failure_description(ClipboardFailure failure,
                                                        std::string_view detail);

// The text, or "clipboard open failed: {}" / "clipboard read failed: {}". A
// failed read is never turned into an empty text.
[[nodiscard]] Result<std::string> clipboard_read_text(Clipboard& clipboard);

// Success, or "clipboard open failed: {}" / "clipboard write failed: {}".
[[nodiscard]] Status clipboard_write_text(Clipboard& clipboard, std::string text);

}  // namespace tessel
