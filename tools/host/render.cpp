/*
 * Turns a text note list into timed events, plays them through a hosted plug-in and moves the
 * audio to and from 32-bit float WAV files. Times are held in seconds after parsing; render_notes
 * converts them to frames, sorts them, and hands each block its events with offsets counted from
 * the block's start. Audio is kept as one vector per channel and is interleaved only inside the
 * file. Failures come back as nullopt or false with the caller's error string filled.
 */
#include "host/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ravelino::host {

namespace {

// Strips spaces and tabs only, so a line break stays in the text and makes the number parse fail.
// The result points into the caller's text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Succeeds only when the trimmed text is consumed to its end: "60x" stops at the x and fails. With
// such trailing text, out has already been written, so its value counts only after true.
template <class T>
bool parse_number(std::string_view text, T& out) {
    text = trim(text);
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The frame is counted from the start of the render, not of a block.
struct Scheduled {
    std::uint64_t frame;
    bool on;
    int note;
};

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put_u16(std::vector<char>& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put_u32(std::vector<char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Copies exactly four characters, so the terminator of the literal stays out of the file.
void put_tag(std::vector<char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}
// The caller must have checked that four bytes are readable. Going through unsigned char keeps
// bytes from 0x80 up from spreading sign bits over the rest.
std::uint32_t get_u32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
std::uint16_t get_u16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      (static_cast<unsigned char>(p[1]) << 8));
}

constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;

}  // namespace

// Blank text is a valid empty list, but a blank item, as after a trailing comma, is an error.
// "0:60:1, 0.5:64:0.25" gives two notes in the order written.
std::optional<std::vector<PlayedNote>> parse_note_list(std::string_view text, std::string& error) {
    std::vector<PlayedNote> notes;
    text = trim(text);
    if (text.empty()) return notes;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        const std::size_t first = item.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : item.find(':', first + 1);
        PlayedNote played;
        // The colon test comes first because the substr calls below need both positions. A third
        // colon stays in the duration text, so "0:60:1:2" fails on "1:2".
        if (second == std::string_view::npos ||
            !parse_number(item.substr(0, first), played.start_seconds) ||
            !parse_number(item.substr(first + 1, second - first - 1), played.note) ||
            !parse_number(item.substr(second + 1), played.duration_seconds)) {
            error = "bad note \"" + std::string(item) + "\": expected start_s:note:dur_s";
            return std::nullopt;
        }
        // from_chars accepts "inf" and "nan", which could not be turned into frame numbers later.
        if (!std::isfinite(played.start_seconds) || !std::isfinite(played.duration_seconds) ||
            played.start_seconds < 0.0 || played.duration_seconds < 0.0 || played.note < 0 ||
            played.note > 127) {
            error = "bad note \"" + std::string(item) + "\": out of range";
            return std::nullopt;
        }
        notes.push_back(played);
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
    }
    return notes;
}

std::optional<std::vector<std::vector<float>>> render_notes(HostedPlugin& plugin,
                                                            const std::vector<PlayedNote>& notes,
                                                            const RenderSettings& settings,
                                                            std::string& error) {
    // The negated comparison also catches NaN. A block of 0 would keep the render loop from
    // advancing.
    if (settings.block == 0 || !(settings.seconds >= 0.0) || !std::isfinite(settings.seconds)) {
        error = "bad render settings";
        return std::nullopt;
    }
    if (!plugin.activate(settings.sample_rate, settings.block)) {
        error = "activation failed";
        return std::nullopt;
    }
    const double rate = settings.sample_rate;
    const auto total = static_cast<std::uint64_t>(std::llround(settings.seconds * rate));
    std::vector<Scheduled> schedule;
    for (const PlayedNote& note : notes) {
        // The end is rounded from the summed time, not from a separately rounded length, so
        // adjoining notes meet on one frame: at 48000 Hz, 0.1 + 0.2 s and 0.3 s both give 14400.
        const auto on = static_cast<std::uint64_t>(std::llround(note.start_seconds * rate));
        const auto off = static_cast<std::uint64_t>(
            std::llround((note.start_seconds + note.duration_seconds) * rate));
        schedule.push_back({on, true, note.note});
        schedule.push_back({off, false, note.note});
    }
    // Offs before ons at the same frame, so a repeated note retriggers.
    std::stable_sort(schedule.begin(), schedule.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
    });

    std::vector<std::vector<float>> out(settings.channels, std::vector<float>(total, 0.0f));
    std::vector<std::vector<float>> block(settings.channels,
                                          std::vector<float>(settings.block, 0.0f));
    std::vector<HostEvent> events;
    std::size_t next = 0;
    // The last block may be short: 144000 frames in blocks of 256 are 562 full blocks and one of
    // 128.
    for (std::uint64_t start = 0; start < total; start += settings.block) {
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(settings.block, total - start));
        events.clear();
        // The schedule is sorted, so next only moves forward and an event is sent once. Events at
        // or after the total length are not sent.
        while (next < schedule.size() && schedule[next].frame < start + frames) {
            // Between 0 and frames - 1: frame 24000 falls in the block starting at 23808, at
            // offset 192.
            const auto offset = static_cast<std::uint32_t>(schedule[next].frame - start);
            events.push_back(schedule[next].on ? HostEvent::note_on(offset, schedule[next].note,
                                                                    settings.velocity)
                                               : HostEvent::note_off(offset, schedule[next].note));
            ++next;
        }
        if (plugin.process(frames, events, block) == CLAP_PROCESS_ERROR) {
            error = "process failed at frame " + std::to_string(start);
            plugin.deactivate();
            return std::nullopt;
        }
        // Copies only the frames asked for; a whole block would run past the end of out in a short
        // last round.
        for (std::uint32_t c = 0; c < settings.channels; ++c) {
            std::copy_n(block[c].begin(), frames,
                        out[c].begin() + static_cast<std::ptrdiff_t>(start));
        }
    }
    plugin.deactivate();
    return out;
}

bool write_wav_f32(const std::string& path, const std::vector<std::vector<float>>& channels,
                   std::uint32_t sample_rate, std::string& error) {
    const auto channel_count = static_cast<std::uint16_t>(channels.size());
    // The first channel sets the length, so the others must hold at least as many samples.
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    const std::uint64_t data_bytes = static_cast<std::uint64_t>(frames) * channel_count * 4;
    // The limit leaves room for the header bytes added to the 32-bit RIFF size below.
    if (channel_count == 0 || data_bytes > 0xFFFF'FF00u) {
        error = "nothing to write, or too long for a WAV file";
        return false;
    }
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(data_bytes) + 64);
    put_tag(bytes, "RIFF");
    // Counts what follows this field: "WAVE" 4, fmt 8 + 18, fact 8 + 4, the data header 8, then
    // the samples. For 144000 stereo frames that is 50 + 1152000 = 1152050.
    put_u32(bytes, static_cast<std::uint32_t>(4 + 26 + 12 + 8 + data_bytes));
    put_tag(bytes, "WAVE");
    put_tag(bytes, "fmt ");
    // 16 bytes of common fields plus the 2-byte extension size, written last as 0.
    put_u32(bytes, 18);
    put_u16(bytes, WAVE_FORMAT_IEEE_FLOAT);
    put_u16(bytes, channel_count);
    put_u32(bytes, sample_rate);
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 384000 and 8.
    put_u32(bytes, sample_rate * channel_count * 4);
    put_u16(bytes, static_cast<std::uint16_t>(channel_count * 4));
    put_u16(bytes, 32);
    put_u16(bytes, 0);
    put_tag(bytes, "fact");
    put_u32(bytes, 4);
    put_u32(bytes, static_cast<std::uint32_t>(frames));
    put_tag(bytes, "data");
    put_u32(bytes, static_cast<std::uint32_t>(data_bytes));
    for (std::size_t i = 0; i < frames; ++i) {
        for (const auto& channel : channels) {
            std::uint32_t bits = 0;
            // Taking the bit pattern as an integer lets put_u32 fix the byte order in the file.
            std::memcpy(&bits, &channel[i], 4);
            put_u32(bytes, bits);
        }
    }
    // Opened only after the checks above, so rejected input does not truncate an existing file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot open " + path + " for writing";
        return false;
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Walks the chunks in file order and returns at the first data chunk, skipping unknown ones such
// as "fact". The size in the RIFF header is not consulted.
std::optional<WavData> read_wav_f32(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return std::nullopt;
    }
    WavData wav;
    std::uint16_t channels = 0;
    std::uint16_t format = 0;
    std::uint16_t bits = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t size = get_u32(bytes.data() + pos + 4);
        const char* body = bytes.data() + pos + 8;
        // A chunk that claims more bytes than the file holds ends the walk with an error.
        if (pos + 8 + size > bytes.size()) break;
        // The 16 bytes cover the last field read, at body + 14.
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            format = get_u16(body);
            channels = get_u16(body + 2);
            wav.sample_rate = get_u32(body + 4);
            bits = get_u16(body + 14);
        } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            // A data chunk before its fmt chunk finds format still 0 and is refused.
            if (format != WAVE_FORMAT_IEEE_FLOAT || bits != 32 || channels == 0) break;
            // The division drops an incomplete last frame.
            const std::size_t frames = size / (4u * channels);
            wav.channels.assign(channels, std::vector<float>(frames));
            for (std::size_t i = 0; i < frames; ++i) {
                for (std::uint16_t c = 0; c < channels; ++c) {
                    // Frame 3 of channel 1 in stereo lies at byte (3 * 2 + 1) * 4 = 28.
                    std::memcpy(&wav.channels[c][i], body + (i * channels + c) * 4, 4);
                }
            }
            return wav;
        }
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    error = "no 32-bit float data in " + path;
    return std::nullopt;
}

}  // namespace ravelino::host
