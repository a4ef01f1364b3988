#pragma once
// The ways the system clipboard can fail, each with its own text for the user.

#include <cstdint>
#include <optional>
#include <string>

namespace toolkit {

enum class ClipboardFailure : std::uint8_t {
    ContentNotAvailable,    // nothing in the requested format, or an empty clipboard
    ClipboardNotSupported,  // no clipboard of this kind here (no display)
    ClipboardOccupied,      // held by another party (it did not answer in time)
    ConversionFailure,      // the data could not be converted
    Unknown,                // anything else, with the system's own description
};

struct ClipboardError {
    ClipboardFailure kind = ClipboardFailure::Unknown;
    std::string detail;  // the system's description, for Unknown
    [[nodiscard]] std::string description() const;
};

struct ClipboardRead {
    std::string text;
    std::optional<ClipboardError> error;
    [[nodiscard]] bool ok() const { return !error.has_value(); }
};

}  // namespace toolkit
