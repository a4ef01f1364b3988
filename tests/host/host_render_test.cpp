/*
 * Covers the offline path of the test host: a text list of notes is parsed, rendered through the
 * plug-in, written as a float WAV file and read back. Parser errors come back as an empty result
 * plus a message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "host/host_fixture.h"
#include "host/render.h"

namespace host_tests {
namespace {

using ravelino::host::parse_note_list;

TEST(NoteList, ParsesStartNoteDurationTriples) {
    std::string error;
    const auto notes = parse_note_list(" 0:60:2.5, 0.25:64:1 ,1:67:0.5", error);
    ASSERT_TRUE(notes.has_value()) << error;
    ASSERT_EQ(notes->size(), 3u);
    EXPECT_EQ((*notes)[1].start_seconds, 0.25);
    EXPECT_EQ((*notes)[1].note, 64);
    EXPECT_EQ((*notes)[1].duration_seconds, 1.0);
    EXPECT_TRUE(parse_note_list("", error).value().empty());
    // Each text breaks one rule, such as a missing or extra field, a trailing comma, key 128, a
    // negative time, stray characters after a number, or NaN. An empty list, by contrast, is
    // valid.
    for (const char* bad : {"0:60", "a:60:1", "0:60:1,", "0:128:1", "-1:60:1", "0:60:-1",
                            "0:60:1:2", "0:6x:1", "nan:60:1"}) {
        EXPECT_FALSE(parse_note_list(bad, error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

using RavelinoRender = RavelinoClap;

TEST_F(RavelinoRender, RendersNotesToAFloatWavThatReadsBackExactly) {
    std::string error;
    const auto notes = parse_note_list("0:60:0.3,0.1:64:0.2", error).value();
    ravelino::host::RenderSettings settings;
    settings.sample_rate = 44100.0;
    settings.block = 100;  // does not divide the length: the last block is short
    settings.seconds = 0.5;
    const auto audio = ravelino::host::render_notes(*plugin, notes, settings, error);
    ASSERT_TRUE(audio.has_value()) << error;
    ASSERT_EQ(audio->size(), 2u);
    // 0.5 s at 44100 Hz is 22050 frames: 220 full blocks of 100 and a last one of 50.
    EXPECT_EQ((*audio)[0].size(), 22050u);
    EXPECT_GT(peak(*audio), 0.01f);
    EXPECT_TRUE(all_finite(*audio));

    const std::string path =
        (std::filesystem::temp_directory_path() / "ravelino_host_render_test.wav").string();
    ASSERT_TRUE(ravelino::host::write_wav_f32(path, *audio, 44100, error)) << error;
    // Frames times 2 channels times 4 bytes per float, plus 58 bytes around the samples: 176458 in
    // total.
    EXPECT_EQ(std::filesystem::file_size(path), 22050u * 2 * 4 + 58);
    const auto wav = ravelino::host::read_wav_f32(path, error);
    // Deleted before the assertion, so a failed read leaves no file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(wav.has_value()) << error;
    EXPECT_EQ(wav->sample_rate, 44100u);
    EXPECT_EQ(wav->channels, *audio);
}

}  // namespace
}  // namespace host_tests
