/*
 * Carries preset text between the editor's clipboard interface and the toolkit's process-wide
 * clipboard object. Each bridge call opens the service first and starts the transfer only if the
 * open reported no error, so an error names either the Open or the Transfer stage. On the way up
 * the failure kind is translated and the detail passes through unchanged.
 */
#include "shell/clipboard_bridge.h"

#include <utility>

#include "shell/x11_clipboard.h"

namespace trellis {
namespace {

tessel::ClipboardError bridged(tessel::ClipboardStage stage, const toolkit::ClipboardError& e) {
    return {stage, clipboard_failure_of(e.kind), e.detail};
}

}  // namespace

std::optional<toolkit::ClipboardError> SystemClipboardService::open() {
    return toolkit::SystemClipboard::instance().open();
}

std::optional<toolkit::ClipboardError> SystemClipboardService::set_text(std::string text) {
    return toolkit::SystemClipboard::instance().write_text(std::move(text));
}

toolkit::ClipboardRead SystemClipboardService::get_text() {
    return toolkit::SystemClipboard::instance().read_text();
}

tessel::ClipboardFailure clipboard_failure_of(toolkit::ClipboardFailure kind) {
    switch (kind) {
        case toolkit::ClipboardFailure::ContentNotAvailable:
            return tessel::ClipboardFailure::ContentNotAvailable;
        case toolkit::ClipboardFailure::ClipboardNotSupported:
            return tessel::ClipboardFailure::ClipboardNotSupported;
        case toolkit::ClipboardFailure::ClipboardOccupied:
            return tessel::ClipboardFailure::ClipboardOccupied;
        case toolkit::ClipboardFailure::ConversionFailure:
            return tessel::ClipboardFailure::ConversionFailure;
        // Unknown leaves the switch instead of returning, so it shares the final return with a
        // value that matches no enumerator.
        case toolkit::ClipboardFailure::Unknown:
            break;
    }
    return tessel::ClipboardFailure::Unknown;
}

std::variant<std::string, tessel::ClipboardError> ClipboardBridge::read_text() {
    if (auto e = service_.open()) return bridged(tessel::ClipboardStage::Open, *e);
    toolkit::ClipboardRead read = service_.get_text();
    if (read.error) return bridged(tessel::ClipboardStage::Transfer, *read.error);
    // A member of a local is not moved implicitly on return; without the move the text would be
    // copied into the variant.
    return std::move(read.text);
}

std::optional<tessel::ClipboardError> ClipboardBridge::write_text(std::string text) {
    if (auto e = service_.open()) return bridged(tessel::ClipboardStage::Open, *e);
    if (auto e = service_.set_text(std::move(text))) {
        return bridged(tessel::ClipboardStage::Transfer, *e);
    }
    return std::nullopt;
}

}  // namespace trellis
