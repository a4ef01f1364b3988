/*
 * Wraps a Clipboard's text reads and writes so that failures come back as readable messages. Both
 * calls pass a ClipboardError through failure_message, which puts the failed step in front of the
 * wording from clipboard_failure_description.
 */
#include "presets/clipboard.h"

#include <utility>

namespace tessel {
namespace {

// The verb is used only when the failure came after opening: an Open error during a write still
// reads "clipboard open failed: ".
std::string failure_message(std::string_view transfer_verb, const ClipboardError& error) {
    std::string message = "clipboard ";
    message += error.stage == ClipboardStage::Open ? std::string_view("open") : transfer_verb;
    message += " failed: ";
    message += clipboard_failure_description(error.failure, error.detail);
    return message;
}

}  // namespace

std::string clipboard_failure_description(ClipboardFailure failure, std::string_view detail) {
    switch (failure) {
        case ClipboardFailure::ContentNotAvailable:
            return "The clipboard contents were not available in the requested format or the "
                   "clipboard is empty.";
        case ClipboardFailure::ClipboardNotSupported:
            return "The selected clipboard is not supported with the current system "
                   "configuration.";
        case ClipboardFailure::ClipboardOccupied:
            return "The native clipboard is not accessible due to being held by another party.";
        case ClipboardFailure::ConversionFailure:
            return "The image or the text that was about the be transferred to/from the "
                   "clipboard could not be converted to the appropriate format.";
        // detail appears in the text for this case only; the cases above return fixed sentences
        // and drop it.
        case ClipboardFailure::Unknown:
            break;
    }
    std::string text = "Unknown error while interacting with the clipboard: ";
    text += detail;
    return text;
}

Result<std::string> clipboard_read_text(Clipboard& clipboard) {
    auto read = clipboard.read_text();
    if (auto* error = std::get_if<ClipboardError>(&read)) {
        return Failure{failure_message("read", *error)};
    }
    // The error case has returned above, so the text can be moved out.
    return std::get<std::string>(std::move(read));
}

Status clipboard_write_text(Clipboard& clipboard, std::string text) {
    // A value here is the error; an empty result means the write succeeded.
    if (const auto error = clipboard.write_text(std::move(text))) {
        return Failure{failure_message("write", *error)};
    }
    return {};
}

}  // namespace tessel
