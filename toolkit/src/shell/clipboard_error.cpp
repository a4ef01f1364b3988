/*
 * Picks a fixed English sentence by the error's kind, and reads the detail string only when no
 * case has returned.
 */
#include "shell/clipboard_error.h"

namespace toolkit {

std::string ClipboardError::description() const {
    // With no default label, compilers that check enum switches can warn when a new kind lacks a
    // case.
    switch (kind) {
        case ClipboardFailure::ContentNotAvailable:
            return "The clipboard contents were not available in the requested format or the "
                   "clipboard is empty.";
        case ClipboardFailure::ClipboardNotSupported:
            return "The selected clipboard is not supported with the current system configuration.";
        case ClipboardFailure::ClipboardOccupied:
            return "The native clipboard is not accessible due to being held by another party.";
        case ClipboardFailure::ConversionFailure:
            return "The image or the text that was about the be transferred to/from the clipboard "
                   "could not be converted "
                   "to the appropriate format.";
        // Leaves the switch so that Unknown and any value outside the enumerators share the final
        // return.
        case ClipboardFailure::Unknown:
            break;
    }
    // An empty detail leaves the text ending after the colon and space.
    return "Unknown error while interacting with the clipboard: " + detail;
}

}  // namespace toolkit
