/*
 * Opens editors against a fixture and checks the state they start with, what they read from
 * outside and which writes move their view and live keys. The fixture and the open editor hold the
 * same parameters, queue and buffers, so a test writes through the fixture and reads the result
 * through the editor. The start page comes from an environment variable, which belongs to the
 * whole process and so has to be unset again. Start page parsing and font embedding are checked
 * without an editor.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "editor/editor_settings.h"
#include "editor/ravelino_gui.h"
#include "editor_fixture.h"

namespace ravelino {
namespace {

using editor_test::Fixture;

// Zero is both a valid page and the answer for unset, malformed or overflowing text, so a caller
// can't tell these apart. One leading plus and leading zeros are accepted; spaces, signs without
// digits and trailing characters reject the whole text.
TEST(StartPage, ParsesOnlyAPlainUnsignedNumber) {
    const std::string max = std::to_string(std::numeric_limits<std::size_t>::max());
    // This is 2^64, one more than a 64-bit size_t can hold; it must give 0 rather than wrap or
    // clamp.
    const std::string over = "18446744073709551616";
    struct Case {
        const char* text;
        std::size_t page;
    };
    // The last two rows borrow their text from max and over, so both strings must outlive the
    // table.
    const Case cases[] = {
        {nullptr, 0},      {"", 0},
        {"fx", 0},         {"-1", 0},
        {" 1", 0},         {"1 ", 0},
        {"+", 0},          {"++1", 0},
        {"0", 0},          {"+0", 0},
        {"1", 1},          {"+7", 7},
        {"000002", 2},     {"1.5", 0},
        {"0x1", 0},        {max.c_str(), std::numeric_limits<std::size_t>::max()},
        {over.c_str(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_start_page(c.text), c.page) << (c.text ? c.text : "(unset)");
    }
}

TEST(RavelinoGui, ReadsTheStartPageAgainOnEveryOpen) {
    Fixture f;
    ::setenv("SYNTH_PAGE", "+1", 1);
    auto gui = f.open();
    // EXPECT rather than ASSERT lets a failing test run on to unsetenv, so the variable doesn't
    // leak into later tests.
    EXPECT_EQ(gui->page, 1u);
    // Changing the page in the editor doesn't write the variable, so the next open starts from 1
    // again.
    gui->update(set_page_message(0));
    EXPECT_EQ(gui->page, 0u);
    gui = f.open();  // closed and opened again
    EXPECT_EQ(gui->page, 1u);
    ::unsetenv("SYNTH_PAGE");
    EXPECT_EQ(f.open()->page, 0u);
}

TEST(RavelinoGui, StartsFromAFreshState) {
    Fixture f;
    const auto gui = f.open();
    // Comparing the pointers shows that the editor uses the very same objects, not copies with
    // equal contents.
    EXPECT_EQ(gui->params, f.params);
    EXPECT_EQ(gui->note_queue, f.note_queue);
    EXPECT_EQ(gui->osc_buffer, f.osc_buffer);
    EXPECT_EQ(gui->mod_offsets, f.mod_offsets);
    EXPECT_EQ(gui->browser.all.size(), tessel::factory_preset_count);
    EXPECT_FALSE(gui->browser.open);
    EXPECT_EQ(gui->pending_preset, tessel::no_preset);
    EXPECT_FALSE(gui->toast);
    EXPECT_FALSE(gui->status);
    EXPECT_TRUE(gui->continental);
    EXPECT_FALSE(gui->preset_modified);
    EXPECT_EQ(gui->keyboard_height, 48.0f);
    EXPECT_EQ(gui->keyboard_notes.low, 36);
    EXPECT_EQ(gui->keyboard_notes.high, 96);
    // The vector comparison fixes the order of the sources as well as their presence.
    EXPECT_EQ(gui->mod_sources,
              (std::vector<tessel::ModSource>{tessel::ModSource::ModWheel, tessel::ModSource::Pedal,
                                              tessel::ModSource::PedalLatch}));
    for (const bool held : gui->held_keys) EXPECT_FALSE(held);
}

TEST(RavelinoGui, HasAComputerKeyboardOnlyUnderAStandaloneHost) {
    for (const HostKind kind : {HostKind::Clap, HostKind::Vst3}) {
        Fixture f(kind);
        EXPECT_FALSE(f.open()->computer_keyboard) << static_cast<int>(kind);
    }
    Fixture f(HostKind::Standalone);
    const auto gui = f.open();
    ASSERT_TRUE(gui->computer_keyboard);
    // Octave 4 puts the A key on note 60: 4 x 12 + 0 + 12.
    EXPECT_EQ(gui->computer_keyboard->octave(), 4);
}

TEST(RavelinoGui, ReleasesItsSharedObjectsWhenTheWindowCloses) {
    Fixture f;
    auto gui = f.open();
    // One reference is the fixture's and one the editor's. A copy left behind in a callback would
    // keep the count above 1 after the reset.
    EXPECT_EQ(f.osc_buffer.use_count(), 2);
    gui.reset();
    EXPECT_EQ(f.osc_buffer.use_count(), 1);
    EXPECT_EQ(f.params.use_count(), 1);
    EXPECT_EQ(f.mod_source_values.use_count(), 1);
}

// Positive finite tempos pass unchanged, even 1; zero, negative and non-finite values give 120.
TEST(RavelinoGui, ReadsTheHostTempoTheAudioThreadPublished) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float published;
        float bpm;
    };
    // 0 is what a value never published reads as.
    const Case cases[] = {{0.0f, 120.0f}, {93.5f, 93.5f}, {240.0f, 240.0f}, {-60.0f, 120.0f},
                          {nan, 120.0f},  {inf, 120.0f},  {1.0f, 1.0f}};
    Fixture f;
    const auto gui = f.open();
    EXPECT_EQ(gui->host_tempo, f.host_tempo);
    for (const Case& c : cases) {
        // The editor is already open here, so a tempo cached at opening would fail from the second
        // row on.
        f.host_tempo->store_all({&c.published, 1});
        EXPECT_EQ(gui->host_tempo_bpm(), c.bpm) << c.published;
    }
    f.host_tempo = nullptr;  // a host handle that carries no tempo
    EXPECT_EQ(f.open()->host_tempo_bpm(), 120.0f);
}

TEST(RavelinoGui, TheViewKeysMoveWithEveryValueWriteAndHostModulation) {
    // The values are digested again only after a write: on either page each
    // kind of write to a value the page shows, and a host modulation offset
    // (which no write counts), must move the view key or, for what the
    // page's controls and live parts follow, the live key. A value the page
    // does not show moves neither: the host automating it costs the page nothing.
    Fixture f;
    auto gui = f.open();
    const auto& p = f.params;
    struct Page {
        std::size_t page;
        framework::params::FloatParam* shown;
        framework::params::BoolParam* shown_switch;
        framework::params::FloatParam* hidden;
    };
    // The filter resonance and the click swap roles between the pages, so each is tested both as a
    // shown and as a hidden value.
    const Page pages[] = {{0, &p->click, &p->vib_on, &p->fx.filter.res},
                          {1, &p->fx.filter.res, &p->pedal_hold, &p->click}};
    // The pair differs when either key moves, so a change may show up in the view key or the live
    // key.
    const auto keys = [&] { return std::pair{gui->view_key(), gui->live_key()}; };
    for (const Page& page : pages) {
        gui->page = page.page;
        auto& shown = *page.shown;
        // Order matters: "modulation back" needs the 0.25 offset set just before it. Each change
        // picks a value unlike the current one, such as 0.1 when the float is above 0.5 and 0.9
        // otherwise.
        const std::pair<const char*, std::function<void()>> changes[] = {
            {"float", [&] { shown.set_normalized(shown.normalized() > 0.5f ? 0.1f : 0.9f); }},
            {"int", [&] { p->octave.set_value(p->octave.value() == 1 ? 0 : 1); }},
            {"enum", [&] { p->model.set_index(1 - p->model.index()); }},
            {"bool", [&] { page.shown_switch->set_value(!page.shown_switch->value()); }},
            {"modulation", [&] { shown.set_modulation_offset(0.25f); }},
            {"modulation back", [&] { shown.set_modulation_offset(0.0f); }},
            {"value back", [&] { p->octave.set_value(p->octave.value() == 1 ? 0 : 1); }},
        };
        for (const auto& [name, change] : changes) {
            const auto before = keys();
            ASSERT_EQ(keys(), before) << name;  // nothing written: the same keys
            change();
            EXPECT_NE(keys(), before) << name << " on page " << page.page;
        }
        const auto before = keys();
        page.hidden->set_normalized(page.hidden->normalized() > 0.5f ? 0.1f : 0.9f);
        page.hidden->set_modulation_offset(0.25f);
        EXPECT_EQ(keys(), before) << "a value page " << page.page << " does not show";
        // Page 1 shows what page 0 hides. An offset left at 0.25 would turn that page's modulation
        // step into no change at all.
        page.hidden->set_modulation_offset(0.0f);
    }
}

TEST(EditorSettings, EveryNamedFontIsEmbedded) {
    const EditorSettings settings = editor_settings();
    EXPECT_EQ(settings.default_font, toolkit::DEFAULT_FONT);
    EXPECT_EQ(settings.default_text_size, 16.0f);
    EXPECT_TRUE(settings.antialiasing);
    auto& engine = *toolkit::TextEngine::shared();
    for (const toolkit::Font& font : settings.fonts) {
        const int face = engine.resolve(font);
        ASSERT_GE(face, 0) << font.family;
        // A valid face index alone could come from a substitute font; the family name shows that
        // the named one was found.
        EXPECT_EQ(engine.family_name(face), font.family);
    }
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
