/*
 * Checks the framing of a saved state: eight little-endian length bytes, then that many bytes of
 * JSON text. Stream serves fixed bytes in small pieces and fails on demand, and its reader feeds
 * both decode_clap_state, which returns the text, and read_clap_state, which returns a record to
 * apply. The two are given the same bad input because they must refuse the same frames. The
 * ReadToEnd tests use the same helper for streams without a length, where only the end of the
 * stream or the size limit stops the reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/state/state_fixture.h"
#include "state.h"

namespace framework {
namespace {

using state_test::TinyParams;

// A stream over fixed bytes that hands out at most `chunk` bytes per read and can fail
// after a given number of reads.
struct Stream {
    std::string bytes;
    std::size_t chunk = 1;
    std::size_t position = 0;
    // Negative means no failure; 3 lets three reads through and makes the fourth return -1.
    int fail_after = -1;
    int reads = 0;

    // The reader captures this Stream by pointer, so the Stream must outlive it, and reading moves
    // its position on for good.
    ByteReader reader() {
        return [this](void* buffer, std::uint64_t size) -> std::int64_t {
            if (fail_after >= 0 && reads >= fail_after) return -1;
            ++reads;
            // At the end of the bytes the remainder is 0, so the read returns 0, which signals the
            // end. With 10 bytes, chunk 3 and position 9, one byte is served.
            const std::size_t n = std::min<std::size_t>(
                {chunk, static_cast<std::size_t>(size), bytes.size() - position});
            std::memcpy(buffer, bytes.data() + position, n);
            position += n;
            return static_cast<std::int64_t>(n);
        };
    }
};

// Built by shifts, so the result does not depend on the machine's byte order: 300 is 0x12c and
// gives 2c 01 and six zero bytes.
std::string length_prefix(std::uint64_t length) {
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>((length >> (8 * i)) & 0xff);
    return out;
}

TEST(ClapFraming, EncodesLittleEndianLengthThenText) {
    const std::string framed = encode_clap_state("{}");
    ASSERT_EQ(framed.size(), 10u);
    // The explicit size is needed because the zero bytes would otherwise end the literal after its
    // first byte.
    EXPECT_EQ(framed, std::string("\x02\0\0\0\0\0\0\0{}", 10));
    const std::string big(300, 'x');
    EXPECT_EQ(encode_clap_state(big).substr(0, 8), length_prefix(300));
}

TEST(ClapFraming, DecodesThroughPartialReads) {
    const std::string json = R"({"version":"0.1.0","params":{},"fields":{}})";
    // Chunks of 1, 3 and 7 split the length itself, 8 delivers exactly the length, and 1000 could
    // hand over the whole stream in one read.
    for (const std::size_t chunk : {1u, 3u, 7u, 8u, 1000u}) {
        Stream s{encode_clap_state(json) + "trailing bytes stay unread", chunk};
        EXPECT_EQ(decode_clap_state(s.reader()), json) << chunk;
        // The streaming reader takes the same bytes, and no more.
        TinyParams p;
        Stream t{encode_clap_state(R"({"version":"0.1.0","params":{"octave":{"i32":2}}})") +
                     "trailing bytes stay unread",
                 chunk};
        const auto record = read_clap_state(p, t.reader());
        ASSERT_TRUE(record.has_value()) << chunk;
        record->apply(p);
        EXPECT_EQ(p.octave.value(), 2) << chunk;
        // This holds only if the reader asks for no more than the announced length has left,
        // rather than filling a buffer of its own size.
        EXPECT_EQ(t.bytes.substr(t.position), "trailing bytes stay unread") << chunk;
    }
    // A length of zero is a valid frame and gives an empty text, not nullopt.
    Stream empty{encode_clap_state(""), 4};
    EXPECT_EQ(decode_clap_state(empty.reader()), "");
}

TEST(ClapFraming, RejectsTruncationErrorsAndOversizedLengths) {
    const std::string framed = encode_clap_state("{\"a\":1}");
    struct Case {
        const char* what;
        Stream stream;
    };
    Case cases[] = {
        {"nothing", Stream{"", 4}},
        {"half a length", Stream{framed.substr(0, 5), 2}},
        {"short text", Stream{framed.substr(0, framed.size() - 1), 3}},
        {"read error", Stream{framed, 2, 0, 3}},
        // Announces the limit but holds little: must fail without taking the memory first.
        {"announced but missing", Stream{length_prefix(MAX_STATE_BYTES) + "{}", 64}},
        {"over the limit", Stream{length_prefix(MAX_STATE_BYTES + 1) + "{}", 64}},
        {"absurd length", Stream{length_prefix(~0ull) + "{}", 64}},
    };
    for (Case& c : cases) {
        // Copied before the first decode, which uses up the stream, so that the second reader also
        // starts at byte 0.
        Stream again = c.stream;
        EXPECT_EQ(decode_clap_state(c.stream.reader()), std::nullopt) << c.what;
        TinyParams p;
        EXPECT_EQ(read_clap_state(p, again.reader()), std::nullopt) << c.what;
    }
    EXPECT_EQ(decode_clap_state(ByteReader{}), std::nullopt);
    TinyParams p;
    EXPECT_EQ(read_clap_state(p, ByteReader{}), std::nullopt);
    EXPECT_EQ(read_state_to_end(p, ByteReader{}), std::nullopt);
}

TEST(ClapFraming, OversizedLengthIsLogged) {
    for (const bool streaming : {false, true}) {
        // The missing text alone would also give nullopt, so the log below is what shows that the
        // length was the reason.
        Stream s{length_prefix(MAX_STATE_BYTES + 1), 8};
        TinyParams p;
        testing::internal::CaptureStderr();
        if (streaming) {
            EXPECT_EQ(read_clap_state(p, s.reader()), std::nullopt);
        } else {
            EXPECT_EQ(decode_clap_state(s.reader()), std::nullopt);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ERROR"), std::string::npos) << err;
        EXPECT_NE(err.find("Failed to load state: Malformed length"), std::string::npos) << err;
    }
}

TEST(ClapFraming, ReaderThatOverreportsIsAnError) {
    // Trusting this count would move a position one byte past the buffer that was offered.
    const ByteReader liar = [](void*, std::uint64_t size) -> std::int64_t {
        return static_cast<std::int64_t>(size) + 1;
    };
    EXPECT_EQ(decode_clap_state(liar), std::nullopt);
    EXPECT_EQ(read_to_end(liar), std::nullopt);
    TinyParams p;
    EXPECT_EQ(read_clap_state(p, liar), std::nullopt);
    EXPECT_EQ(read_state_to_end(p, liar), std::nullopt);
}

TEST(ReadToEnd, ReadsWholeStreamInChunks) {
    const std::string text(200'000, 'j');
    Stream s{text, 4096};
    EXPECT_EQ(read_to_end(s.reader()), text);
    Stream failing{text, 4096, 0, 5};
    EXPECT_EQ(read_to_end(failing.reader()), std::nullopt);
}

TEST(ReadToEnd, StreamsARecordUpToTheLimit) {
    // A record padded with white space: read in small chunks, or refused when the stream
    // fails, or when it runs on past the largest state accepted.
    const std::string record =
        R"({"version":"0.1.0","params":{"octave":{"i32":2}}})" + std::string(100'000, ' ');
    for (const std::size_t chunk : {1u, 7u, 4096u}) {
        TinyParams p;
        Stream s{record, chunk};
        const auto read = read_state_to_end(p, s.reader());
        ASSERT_TRUE(read.has_value()) << chunk;
        read->apply(p);
        EXPECT_EQ(p.octave.value(), 2);
    }
    TinyParams p;
    // At this chunk size the first read can already hold the whole JSON object, yet an error in
    // the padding must not pass for the end of the stream.
    Stream failing{record, 4096, 0, 5};
    EXPECT_EQ(read_state_to_end(p, failing.reader()), std::nullopt);
    std::uint64_t served = 0;
    const ByteReader endless = [&](void* buffer, std::uint64_t size) -> std::int64_t {
        std::memset(buffer, ' ', size);
        served += size;
        return static_cast<std::int64_t>(size);
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_state_to_end(p, endless), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to load state: too large"), std::string::npos) << err;
    // A state of exactly the limit is accepted, so one more byte has to be requested to tell that
    // the stream is longer, and nothing beyond that byte.
    EXPECT_EQ(served, MAX_STATE_BYTES + 1);
}

}  // namespace
}  // namespace framework
