/*
 * Checks the Unicode text helpers on UTF-8 input: trimming and splitting at white space, and
 * lower-casing. They work on whole code points, not bytes, and pass malformed bytes through as
 * they are.
 */
#include "presets/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

TEST(UnicodeText, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  click = 0.5\t", "click = 0.5"},
        {"\r\f\v\n x \r", "x"},
        {"\u00A0x\u00A0", "x"},
        {"\u3000\u2003\u205F\u202F\u2028\u2029\u1680\u0085x y\u200A", "x y"},
        {" \t ", ""},
        {"", ""},
        {"\u200Bx", "\u200Bx"},  // zero width space is not White_Space
        {"x\xff ", "x\xff"},     // a stray byte is kept, not trimmed or misread
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.text;
}

TEST(UnicodeText, SplitsAtWhiteSpaceRunsAndDropsEmptyPieces) {
    using Pieces = std::vector<std::string_view>;
    // The no-break space belongs to the run between the words, so the run makes one cut and no
    // empty piece.
    EXPECT_EQ(split_unicode_whitespace("  keys \u00A0 wide\t"), (Pieces{"keys", "wide"}));
    EXPECT_EQ(split_unicode_whitespace("garage"), (Pieces{"garage"}));
    EXPECT_EQ(split_unicode_whitespace(" \u3000 "), Pieces{});
    EXPECT_EQ(split_unicode_whitespace(""), Pieces{});
}

TEST(UnicodeText, LowerCasesTheCoveredScripts) {
    const struct {
        const char* text;
        // Lower-casing can change the length: U+212A takes three bytes and becomes `k`, while İ
        // becomes i plus a combining dot. Σ becomes ς at the end of a word but σ when alone or
        // when a letter follows, even across an apostrophe.
        const char* lower;
    } cases[] = {
        {"Garage KEYS Wide 71", "garage keys wide 71"},
        {"ÀÉÎÕÜÝÞ ×ß÷", "àéîõüýþ ×ß÷"},
        {"ĀĂĄĆČĎĐĒĞĠĢĪĮĲĶĹĻĽĿŁŃŅŇŊŌŐŒŔŘŚŞŠŢŤŦŪŮŰŲŴŶŸŹŻŽ",
         "āăąćčďđēğġģīįĳķĺļľŀłńņňŋōőœŕřśşšţťŧūůűųŵŷÿźżž"},
        {"ıĸŉſ", "ıĸŉſ"},
        {"İstanbul", "i\u0307stanbul"},
        {"ΑΒΓΔ ΆΈΉΊΌΎΏ ΪΫ", "αβγδ άέήίόύώ ϊϋ"},
        {"ΟΔΟΣ ΣΑΣ Σ", "οδος σας σ"},
        {"ΟΔΟΣ. ΟΔΟΣ'Α", "οδος. οδοσ'α"},
        {"ЁЖИК ЄЇЎЏ Ѣ Ґ Ӂ Ӏ Ӑ Ԁ", "ёжик єїўџ ѣ ґ ӂ ӏ ӑ ԁ"},
        {"ԱԲԳ", "աբգ"},
        {"ẞ Ạ Ỹ Ḁ", "ß ạ ỹ ḁ"},
        {"ＡＢＣ \u212A\u212B\u2126", "ａｂｃ kåω"},
        {"中文 🎹", "中文 🎹"},
        {"A\xC0\x80Z\xE2\x82", "a\xC0\x80z\xE2\x82"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_lower_unicode(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace tessel
