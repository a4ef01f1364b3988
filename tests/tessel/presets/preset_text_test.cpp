/*
 * Checks the preset text format in both directions: format_preset_text turns a PresetData into a
 * fixed list of `key = value` lines, and read_preset_data turns such text back into a sound or an
 * error message. INIT_TEXT is the reference for the layout, and init_with derives inputs from it
 * that differ in one line. The clipboard tests send the text through a FakeClipboard and
 * read_preset_text. The writer is held to one exact layout, while the reader accepts looser
 * spacing, comments, unknown keys, another key order and missing optional keys. Floats must come
 * back bit for bit, apart from NaN payloads and the sign of zero.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "presets/number_text.h"
#include "presets/preset_text_reader.h"
#include "presets/preset_text_writer.h"
#include "tessel/presets/fake_clipboard.h"

namespace tessel {
namespace {

// Spelled out in full, so a change to key order, spelling or number format in the writer fails the
// comparison. Some tests depend on its size: the header takes 19 characters with its newline, and
// the whole text has 84 lines.
constexpr const char* INIT_TEXT =
    "ravelino-preset v1\n"
    "model = Continental\n"
    "slider1 = 0\nslider2 = 8\nslider3 = 0\nslider4 = 0\nslider5 = 0\nslider6 = 8\n"
    "tab1 = false\ntab2 = true\ntab3 = false\ntab4 = true\ntab5 = false\ntab6 = false\n"
    "tab7 = false\n"
    "mtb1 = false\nmtb2 = false\nmtb3 = false\nmtb4 = false\nmtb5 = false\n"
    "vibrato_fast = false\nvibrato_heavy = false\nbass_level = F\nvibrato = false\n"
    "click = 0.4\n"
    "dist_drive = 1\ndist_tone = 0.5\ndist_mix = 0\ndist_shape = Soft\ndist_bias = 0\n"
    "dist_low_cut = 20\ndist_presence = 0\ndist_xover = 150\ndist_keep = 0\n"
    "chorus_rate = 0.6\nchorus_depth = 4\nchorus_delay = 12\nchorus_mix = 0\n"
    "chorus_voices = 2\nchorus_spread = 1\nchorus_shape = Sine\nchorus_phase = 90\n"
    "chorus_tone = 20000\nchorus_drift = 0\n"
    "delay_time = 0.3\ndelay_feedback = 0.35\ndelay_mix = 0\ndelay_type = Digital\n"
    "delay_low_cut = 20\ndelay_high_cut = 20000\n"
    "reverb_size = 0.6\nreverb_damp = 0.5\nreverb_width = 0.8\nreverb_mix = 0.1\n"
    "reverb_type = Room\n"
    "flanger_rate = 0.25\nflanger_depth = 2\nflanger_delay = 3\nflanger_feedback = 0.5\n"
    "flanger_mix = 0\nflanger_shape = Sine\nflanger_phase = 180\nflanger_damp = 20000\n"
    "fxfilter_mode = Lowpass\nfxfilter_cutoff = 2000\nfxfilter_res = 0.2\nfxfilter_mix = 0\n"
    "eq_low_cut = 20\neq_low_freq = 120\neq_low_gain = 0\neq_mid_freq = 1000\n"
    "eq_mid_gain = 0\neq_mid_q = 1\neq_high_freq = 6000\neq_high_gain = 0\n"
    "eq_high_cut = 20000\neq_mix = 0\n"
    "rotary_speed = Slow\nrotary_brake = false\nrotary_distance = 0.6\nrotary_spread = 120\n"
    "rotary_balance = 0\nrotary_mix = 0\n"
    "gain_db = 0\n";

// The Init text with one line replaced (or removed when the replacement is
// empty), so each malformed case shows only what it breaks.
std::string init_with(const std::string& line_start, const std::string& replacement) {
    // line_start is matched as a prefix at the start of a line after the header, and the first
    // match wins: "vibrato" would pick the vibrato_fast line. It must be present, because a failed
    // find gives npos, and npos + 1 wraps to 0, the header line.
    std::string text = INIT_TEXT;
    const std::size_t at = text.find("\n" + line_start) + 1;
    // One past the newline, so the replaced span is the whole line. An empty replacement leaves no
    // blank line behind, and the lines after it move up by one number.
    const std::size_t end = text.find('\n', at) + 1;
    text.replace(at, end - at, replacement.empty() ? "" : replacement + "\n");
    return text;
}

// Equality as far as the text can carry it. NaNs match each other because the text is just `nan`,
// and 0 matches -0 because both are written as `0`. A plain == would refuse the NaNs, and for
// other values the bits must agree.
bool same_bits(float a, float b) {
    if (std::isnan(a)) return std::isnan(b);
    if (a == 0.0f) return b == 0.0f;
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void expect_same_sound(const PresetData& a, const PresetData& b, const std::string& label) {
    // Compares via the text, which carries every field; floats bit for bit.
    EXPECT_EQ(format_preset_text(a), format_preset_text(b)) << label;
    // Equal texts alone wouldn't show that the writer keeps two close floats apart, so the sliders
    // and the gain are also compared directly. Callers check the further fields they care about.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(same_bits(a.slider[i], b.slider[i])) << label;
    EXPECT_TRUE(same_bits(a.gain_db, b.gain_db)) << label;
}

TEST(PresetText, InitTextIsExactlyTheFixedLayout) {
    const std::string text = format_preset_text(init_preset_data());
    EXPECT_EQ(text, INIT_TEXT);
    std::size_t lines = 0;
    // The text ends in a newline, so newlines count lines: the header plus 83 keys.
    for (const char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 84u);
}

TEST(PresetText, BothRegistrationsAndEdgeLevelsAreWritten) {
    PresetData sound = preset_data(FactoryPreset::ConcertOrgan);
    sound.bass_level = 7;  // out of range reads as P
    // Three floats with an unusual written form: NaN becomes a word, -0 loses its sign, and 1e-30
    // is written in plain decimals with the single digit that identifies it, not the longer exact
    // value of the float.
    sound.fx.reverb_size = std::numeric_limits<float>::quiet_NaN();
    sound.fx.eq_low_gain = -0.0f;
    sound.fx.eq_mid_gain = 1e-30f;
    const std::string text = format_preset_text(sound);
    for (const char* line :
         {"model = Compact\n", "slider2 = 8\n", "slider6 = 8\n", "mtb1 = true\n", "mtb4 = false\n",
          "bass_level = P\n", "vibrato_heavy = true\n", "reverb_size = nan\n", "eq_low_gain = 0\n",
          "eq_mid_gain = 0.000000000000000000000000000001\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Numbers never carry an exponent, and no line has spaces beyond " = ".
    for (std::size_t at = text.find('\n') + 1; at < text.size(); at = text.find('\n', at) + 1) {
        // The loop starts after the header, which has a space but no ` = `. It ends because the
        // last line has a newline too: find + 1 then equals the size of the text.
        const std::string line = text.substr(at, text.find('\n', at) - at);
        const std::string value = line.substr(line.find(" = ") + 3);
        // Limited to numbers, since words such as `true` and `false` contain an e.
        if (value[0] == '-' || (value[0] >= '0' && value[0] <= '9')) {
            EXPECT_EQ(value.find_first_of("eE"), std::string::npos) << line;
        }
        // If the first space is the one that starts ` = `, the key holds none.
        EXPECT_EQ(line.find(' '), line.find(" = ")) << line;
        EXPECT_EQ(value.find(' '), std::string::npos) << line;
    }
}

// The result is 20 * log10(gain), so a gain of 2 gives about 6.0206 dB. Zero, negative and NaN
// gains have no finite logarithm and give the floor of -100 dB.
TEST(PresetText, GainInDecibelsFromTheLinearGain) {
    EXPECT_EQ(gain_db_from_linear(1.0f), 0.0f);
    EXPECT_EQ(gain_db_from_linear(0.0f), -100.0f);
    EXPECT_EQ(gain_db_from_linear(-1.0f), -100.0f);
    EXPECT_EQ(gain_db_from_linear(std::numeric_limits<float>::quiet_NaN()), -100.0f);
    EXPECT_NEAR(gain_db_from_linear(2.0f), 6.0206f, 1e-4f);
}

TEST(PresetText, EveryFactorySoundRoundTripsThroughTheClipboard) {
    FakeClipboard clipboard;
    for (std::size_t i = 0; i < factory_preset_count; ++i) {
        const PresetData sound = preset_data(factory_preset(i));
        ASSERT_TRUE(clipboard_write_text(clipboard, format_preset_text(sound)).ok());
        const Result<PresetData> back = read_preset_text(clipboard);
        // There is a sound to compare only if the read succeeded, so ASSERT ends the test before
        // value() is called.
        ASSERT_TRUE(back.ok()) << i << ": " << back.error();
        EXPECT_EQ(back.value(), sound) << i;
    }
}

TEST(PresetText, EdgeValuesRoundTripBitExact) {
    // Without exponents, subnormals need the longest run of decimals and the largest floats the
    // most digits before the point. 123456789 isn't a float itself: it rounds to 123456792, and
    // that is the value that must survive.
    const float edges[] = {std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min() / 3.0f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           0.0f,
                           -0.0f,
                           1.0f / 3.0f,
                           123456789.0f};
    FakeClipboard clipboard;
    for (const float x : edges) {
        PresetData sound = preset_data(FactoryPreset::TapeReed);
        // The value goes into required keys (the sliders, click, gain_db) and into two that may be
        // left out (dist_bias, rotary_mix), so both kinds are covered.
        sound.slider.fill(x);
        sound.click = x;
        sound.gain_db = x;
        sound.fx.dist_bias = x;
        sound.fx.rotary_mix = x;
        ASSERT_TRUE(clipboard_write_text(clipboard, format_preset_text(sound)).ok());
        const Result<PresetData> back = read_preset_text(clipboard);
        ASSERT_TRUE(back.ok()) << back.error();
        const std::string label = format_preset_float(x);
        expect_same_sound(back.value(), sound, label);
        // expect_same_sound compares bits for the sliders and gain_db; the other three fields set
        // above are checked here.
        EXPECT_TRUE(same_bits(back.value().click, x)) << label;
        EXPECT_TRUE(same_bits(back.value().fx.dist_bias, x)) << label;
        EXPECT_TRUE(same_bits(back.value().fx.rotary_mix, x)) << label;
    }
}

TEST(PresetText, MalformedTextsGiveTheirMessageAndNoSound) {
    const std::string init = INIT_TEXT;
    const struct {
        std::string text;
        // Names and booleans are case-sensitive. A voice count of 3000000000 exceeds 2147483647,
        // the largest 32-bit int, and is refused, not clamped. In the last case the appended
        // slider6 replaces the valid one above it, and its error is reported although the bad tab1
        // line stands earlier in the text.
        const char* message;
    } cases[] = {
        {"", "the clipboard is empty"},
        {" \n\t\r\n", "the clipboard doesn't hold a Ravelino sound"},
        {"ravelino-preset v2\n", "the clipboard doesn't hold a Ravelino sound"},
        {"\nravelino-preset v1\n", "the clipboard doesn't hold a Ravelino sound"},
        {"ravelino-preset v1 # mine\n", "the clipboard doesn't hold a Ravelino sound"},
        {"RAVELINO-PRESET V1\n", "the clipboard doesn't hold a Ravelino sound"},
        {"ravelino-preset v1\n", "missing key: slider1"},
        {"ravelino-preset v1", "missing key: slider1"},
        {"ravelino-preset v1\n\n# only a comment\n\nclick 0.5\n", "line 5: expected `key = value`"},
        {"ravelino-preset v1\nfoo\n", "line 2: expected `key = value`"},
        // Syntax is checked before any value is fetched.
        {init_with("slider1", "") + "oops\n", "line 84: expected `key = value`"},
        {init_with("slider1", ""), "missing key: slider1"},
        {init_with("click", "Click = 0.5"), "missing key: click"},
        {init_with("gain_db", ""), "missing key: gain_db"},
        {init_with("model", ""), "missing key: model"},
        {init_with("dist_tone", ""), "missing key: dist_tone"},
        {init_with("reverb_width", ""), "missing key: reverb_width"},
        {init_with("slider1", "slider1 ="), "slider1: cannot parse float from empty string"},
        {init_with("slider1", "slider1 = 1,5"), "slider1: invalid float literal"},
        {init_with("eq_mid_q", "eq_mid_q = 1e"), "eq_mid_q: invalid float literal"},
        {init_with("tab1", "tab1 = True"), "tab1: expected true/false, got True"},
        {init_with("rotary_brake", "rotary_brake = 1"), "rotary_brake: expected true/false, got 1"},
        {init_with("model", "model = continental"), "unknown model: continental"},
        {init_with("bass_level", "bass_level = MF"), "unknown bass_level: MF"},
        {init_with("delay_type", "delay_type = Ping-Pong"), "unknown delay_type: Ping-Pong"},
        {init_with("dist_shape", "dist_shape = soft"), "unknown dist_shape: soft"},
        {init_with("flanger_shape", "flanger_shape = Tri"), "unknown flanger_shape: Tri"},
        {init_with("fxfilter_mode", "fxfilter_mode = "), "unknown fxfilter_mode: "},
        {init_with("chorus_voices", "chorus_voices = 2.0"),
         "chorus_voices: invalid digit found in string"},
        {init_with("chorus_voices", "chorus_voices = -"),
         "chorus_voices: invalid digit found in string"},
        {init_with("chorus_voices", "chorus_voices ="),
         "chorus_voices: cannot parse integer from empty string"},
        {init_with("chorus_voices", "chorus_voices = 3000000000"),
         "chorus_voices: number too large to fit in target type"},
        {init_with("chorus_voices", "chorus_voices = -3000000000"),
         "chorus_voices: number too small to fit in target type"},
        // The first problem in fetch order wins: sliders come before tabs.
        {init_with("tab1", "tab1 = yes") + "slider6 = x\n", "slider6: invalid float literal"},
    };
    for (const auto& c : cases) {
        const Result<PresetData> r = read_preset_data(c.text);
        EXPECT_FALSE(r.ok()) << c.message;
        // The whole message is compared, so rewording one in the reader means changing it here
        // too.
        EXPECT_EQ(r.error(), c.message);
    }
}

TEST(PresetText, LayoutIsLenient) {
    const struct {
        std::string text;
        // The expected click tells which line took effect: with `click = 0.5` in place and `click
        // = 0.25` appended, the later one wins. The last case cuts the 19 characters of the header
        // and its newline and puts a header with trailing blanks and CRLF there, so click keeps
        // Init's 0.4.
        float click;
    } cases[] = {
        {init_with("click", "click=0.5"), 0.5f},
        {init_with("click", "click = 0.5 # soft"), 0.5f},
        {init_with("click", "   click =   0.5"), 0.5f},
        {init_with("click", "\u00A0click\t=\u3000+.5\r"), 0.5f},
        {init_with("click", "click = 0.5") + "click = 0.25\n", 0.25f},
        {init_with("click", "click = 0.5\n\n# comment\nfoo = 1\nbar = = 2\n"), 0.5f},
        {init_with("click", "click = 12"), 12.0f},
        {"ravelino-preset v1   \r\n" + std::string(INIT_TEXT).substr(19), 0.4f},
    };
    for (const auto& c : cases) {
        const Result<PresetData> r = read_preset_data(c.text);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().click, c.click);
    }
    std::string crlf;
    bool toggle = false;
    for (const char ch : std::string(INIT_TEXT)) {
        // toggle flips at newlines only, because && skips the assignment for other characters. The
        // first newline gets a carriage return, the second doesn't, and so on, which mixes 42 CRLF
        // and 42 LF endings in one text.
        if (ch == '\n' && (toggle = !toggle)) crlf += '\r';
        crlf += ch;
    }
    ASSERT_TRUE(read_preset_data(crlf).ok());
    EXPECT_EQ(read_preset_data(crlf).value(), init_preset_data());
}

TEST(PresetText, OptionalEffectKeysFallBackToInit) {
    // Only the required keys, with values unlike Init's, and a voice count.
    std::string text =
        "ravelino-preset v1\nslider1 = 1\nslider2 = 2\nslider3 = 3\nslider4 = 4\n"
        "slider5 = 5\nslider6 = 6\n"
        "tab1 = true\ntab2 = false\ntab3 = false\ntab4 = false\ntab5 = false\ntab6 = false\n"
        "tab7 = true\nmtb1 = true\nmtb2 = false\nmtb3 = false\nmtb4 = false\nmtb5 = true\n"
        "model = Compact\nvibrato_fast = true\nvibrato_heavy = false\nbass_level = Mf\n"
        "vibrato = true\nclick = 0.1\n"
        "dist_drive = 2\ndist_tone = 0.1\ndist_mix = 0.2\nchorus_rate = 1\nchorus_depth = 5\n"
        "chorus_delay = 10\nchorus_mix = 0.3\ndelay_time = 0.5\ndelay_feedback = 0.4\n"
        "delay_mix = 0.6\nreverb_size = 0.7\nreverb_damp = 0.2\nreverb_width = 1\n"
        "reverb_mix = 0.9\ngain_db = -3\n";
    const Result<PresetData> r = read_preset_data(text);
    ASSERT_TRUE(r.ok()) << r.error();
    // Fields not set below keep their default values, and these state what the reader must fill in
    // for missing keys such as chorus_voices or the eq_ group. A newly required key would already
    // make the read above fail.
    PresetData expected;
    expected.slider = {1, 2, 3, 4, 5, 6};
    expected.tab = {true, false, false, false, false, false, true};
    expected.mtb = {true, false, false, false, true};
    expected.model = model_compact;
    expected.vibrato_fast = true;
    expected.bass_level = bass_level_mf;
    expected.vibrato = true;
    // Exact equality holds because the reader returns the float nearest to the decimal `0.1`,
    // which is also what the literal gives.
    expected.click = 0.1f;
    expected.gain_db = -3.0f;
    expected.fx.dist_drive = 2.0f;
    expected.fx.dist_tone = 0.1f;
    expected.fx.dist_mix = 0.2f;
    expected.fx.chorus_rate = 1.0f;
    expected.fx.chorus_depth = 5.0f;
    expected.fx.chorus_delay = 10.0f;
    expected.fx.chorus_mix = 0.3f;
    expected.fx.delay_time = 0.5f;
    expected.fx.delay_feedback = 0.4f;
    expected.fx.delay_mix = 0.6f;
    expected.fx.reverb_size = 0.7f;
    expected.fx.reverb_damp = 0.2f;
    expected.fx.reverb_width = 1.0f;
    expected.fx.reverb_mix = 0.9f;
    EXPECT_EQ(r.value(), expected);

    // The base text has no chorus_voices, so the appended line is the one read. Whole numbers that
    // fit the integer type are clamped to 1..4: 0 and -5 become 1, and 9 becomes 4. A leading + is
    // accepted.
    const struct {
        const char* line;
        int voices;
    } voices[] = {{"chorus_voices = 0", 1},
                  {"chorus_voices = -5", 1},
                  {"chorus_voices = 9", 4},
                  {"chorus_voices = +3", 3}};
    for (const auto& v : voices) {
        const Result<PresetData> c = read_preset_data(text + v.line + "\n");
        ASSERT_TRUE(c.ok()) << c.error();
        EXPECT_EQ(c.value().fx.chorus_voices, v.voices) << v.line;
    }
}

TEST(PresetText, ClipboardFailureComesBackUnchanged) {
    // Reading a new FakeClipboard fails, and that error is passed on as it is. Once an empty
    // string is set the read itself succeeds, and the message is the reader's own for empty text.
    FakeClipboard clipboard;
    EXPECT_EQ(read_preset_text(clipboard).error(),
              "clipboard read failed: The clipboard contents were not available in the requested "
              "format or the clipboard is empty.");
    clipboard.text = "";
    EXPECT_EQ(read_preset_text(clipboard).error(), "the clipboard is empty");
}

}  // namespace
}  // namespace tessel
