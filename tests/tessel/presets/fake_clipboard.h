// An in-memory clipboard that can be told to fail at either stage.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "presets/clipboard.h"

namespace tessel {

class FakeClipboard final : public Clipboard {
  public:
    std::optional<std::string> text;     // nothing: the clipboard holds no text
    std::optional<ClipboardError> fail;  // every call fails with this while set
    int writes = 0;

    std::variant<std::string, ClipboardError> read_text() override {
        if (fail) return *fail;
        if (!text)
            return ClipboardError{
                ClipboardStage::Transfer, ClipboardFailure::ContentNotAvailable, {}};
        return *text;
    }

    std::optional<ClipboardError> write_text(std::string t) override {
        if (fail) return fail;
        ++writes;
        text = std::move(t);
        return std::nullopt;
    }
};

}  // namespace tessel
