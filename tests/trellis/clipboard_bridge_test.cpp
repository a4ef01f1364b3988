/*
 * Checks that text passes through ClipboardBridge unchanged and that a failing system clipboard
 * yields a message naming the stage that failed. A fake clipboard service takes the system's
 * place: a test presets its errors, wraps it in a bridge and calls the tessel read and write
 * functions. Both functions open the clipboard first, so an open error ends either call before any
 * text is transferred.
 */
#include "shell/clipboard_bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trellis {
namespace {

using toolkit::ClipboardError;
using toolkit::ClipboardFailure;

class FakeClipboard final : public ClipboardService {
  public:
    // An unset optional means success, so a freshly built fake opens and transfers without error.
    std::optional<ClipboardError> open_error;
    std::optional<ClipboardError> transfer_error;
    std::string text;
    int sets = 0;

    std::optional<ClipboardError> open() override { return open_error; }
    std::optional<ClipboardError> set_text(std::string t) override {
        // Returning before the counter and the text change means that sets counts completed writes
        // and a failed write leaves the old text in place.
        if (transfer_error) return transfer_error;
        ++sets;
        text = std::move(t);
        return std::nullopt;
    }
    toolkit::ClipboardRead get_text() override {
        if (transfer_error) return {"", transfer_error};
        return {text, std::nullopt};
    }
};

TEST(ClipboardBridge, WrittenTextReadsBackByteForByte) {
    FakeClipboard system;
    ClipboardBridge bridge(system);
    // The escapes spell UTF-8 sequences of two and three bytes, which a conversion to another
    // encoding on the way could alter.
    const std::string sound =
        "ravelino-preset v1\nname = Caf\xC3\xA9 \xE2\x80\x94 \xC3\x97\n\0x"
        "\r\n";
    ASSERT_TRUE(tessel::clipboard_write_text(bridge, sound).ok());
    const auto read = tessel::clipboard_read_text(bridge);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), sound);
}

TEST(ClipboardBridge, AnEmptyClipboardTextIsNotAFailure) {
    FakeClipboard system;
    ClipboardBridge bridge(system);
    // Nothing was written first, so the fake returns its default empty text with no error.
    const auto read = tessel::clipboard_read_text(bridge);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), "");
}

TEST(ClipboardBridge, FailuresCarryTheirStageAndDescription) {
    struct Case {
        ClipboardFailure kind;
        const char* detail;
        const char* description;
    };
    // The detail shows up for Unknown, where BadWindow follows the colon; the other rows pass an
    // empty detail.
    const Case cases[] = {
        {ClipboardFailure::ContentNotAvailable, "",
         "The clipboard contents were not available in the requested format or the clipboard "
         "is empty."},
        {ClipboardFailure::ClipboardNotSupported, "",
         "The selected clipboard is not supported with the current system configuration."},
        {ClipboardFailure::ClipboardOccupied, "",
         "The native clipboard is not accessible due to being held by another party."},
        {ClipboardFailure::ConversionFailure, "",
         "The image or the text that was about the be transferred to/from the clipboard could "
         "not be converted to the appropriate format."},
        {ClipboardFailure::Unknown, "BadWindow",
         "Unknown error while interacting with the clipboard: BadWindow"},
    };
    for (const Case& c : cases) {
        const ClipboardError error{c.kind, c.detail};
        {
            FakeClipboard system;
            system.open_error = error;
            ClipboardBridge bridge(system);
            const auto status = tessel::clipboard_write_text(bridge, "kept?");
            EXPECT_EQ(status.error(), std::string("clipboard open failed: ") + c.description);
            EXPECT_EQ(system.sets, 0);  // nothing set when access failed
            const auto read = tessel::clipboard_read_text(bridge);
            EXPECT_EQ(read.error(), std::string("clipboard open failed: ") + c.description);
        }
        {
            // Opening succeeds in this block, so the prefix now depends on the direction, write or
            // read.
            FakeClipboard system;
            system.transfer_error = error;
            ClipboardBridge bridge(system);
            EXPECT_EQ(tessel::clipboard_write_text(bridge, "x").error(),
                      std::string("clipboard write failed: ") + c.description);
            const auto read = tessel::clipboard_read_text(bridge);
            EXPECT_FALSE(read.ok());  // never an empty text
            EXPECT_EQ(read.error(), std::string("clipboard read failed: ") + c.description);
        }
    }
}

}  // namespace
}  // namespace trellis
