/*
 * Checks the text read and write helpers that sit between the program and a clipboard, using a
 * fake whose content and failure can be set. A failure comes back as a message made from the
 * stage, the cause and, for an unknown cause, its detail. A success carries the text through
 * unchanged.
 */
#include "presets/clipboard.h"

#include <gtest/gtest.h>

#include "tessel/presets/fake_clipboard.h"

namespace tessel {
namespace {

TEST(ClipboardBridge, FailureTextsNameTheStageAndTheCause) {
    // Messages are compared in full, so rewording one in the bridge breaks its row here. An Open
    // failure reads the same for both directions, while a Transfer failure names read or write.
    const struct {
        ClipboardStage stage;
        ClipboardFailure failure;
        const char* detail;
        const char* read;
        const char* write;
    } cases[] = {
        {ClipboardStage::Transfer, ClipboardFailure::ContentNotAvailable, "",
         "clipboard read failed: The clipboard contents were not available in the requested "
         "format or the clipboard is empty.",
         "clipboard write failed: The clipboard contents were not available in the requested "
         "format or the clipboard is empty."},
        {ClipboardStage::Open, ClipboardFailure::ClipboardNotSupported, "",
         "clipboard open failed: The selected clipboard is not supported with the current system "
         "configuration.",
         "clipboard open failed: The selected clipboard is not supported with the current system "
         "configuration."},
        {ClipboardStage::Open, ClipboardFailure::ClipboardOccupied, "",
         "clipboard open failed: The native clipboard is not accessible due to being held by "
         "another party.",
         "clipboard open failed: The native clipboard is not accessible due to being held by "
         "another party."},
        {ClipboardStage::Transfer, ClipboardFailure::ConversionFailure, "",
         "clipboard read failed: The image or the text that was about the be transferred to/from "
         "the clipboard could not be converted to the appropriate format.",
         "clipboard write failed: The image or the text that was about the be transferred to/from "
         "the clipboard could not be converted to the appropriate format."},
        {ClipboardStage::Transfer, ClipboardFailure::Unknown, "no X display",
         "clipboard read failed: Unknown error while interacting with the clipboard: no X display",
         "clipboard write failed: Unknown error while interacting with the clipboard: no X "
         "display"},
    };
    for (const auto& c : cases) {
        // A fresh fake for each row keeps one failure from leaking into the next. The failure
        // stays set for both calls below.
        FakeClipboard clipboard;
        clipboard.text = "kept";
        clipboard.fail = ClipboardError{c.stage, c.failure, c.detail};
        EXPECT_EQ(clipboard_read_text(clipboard).error(), c.read);
        EXPECT_EQ(clipboard_write_text(clipboard, "new").error(), c.write);
        // The write failed, so the earlier content must still be there rather than "new" or
        // nothing.
        EXPECT_EQ(*clipboard.text, "kept");
    }
}

TEST(ClipboardBridge, TextRoundTripsByteForByteAndEmptyIsNotAFailure) {
    FakeClipboard clipboard;
    // Mixed line endings, a trailing newline and multi-byte UTF-8 characters would expose newline
    // conversion, trimming or re-encoding on the way through.
    const std::string text = "ravelino-preset v1\r\nnäme = \xCE\xA3\n";
    ASSERT_TRUE(clipboard_write_text(clipboard, text).ok());
    const Result<std::string> back = clipboard_read_text(clipboard);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), text);

    // Content that is present but empty is a successful read, so callers have to handle an empty
    // string apart from an error.
    clipboard.text = "";
    EXPECT_EQ(clipboard_read_text(clipboard).value(), "");
}

}  // namespace
}  // namespace tessel
