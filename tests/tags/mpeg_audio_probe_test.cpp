/*
 * Tests the Layer III probe from three sides: the length one four-byte header gives, the length a
 * free-format frame gets from the next matching header, and whether a whole buffer or file holds
 * audio. The helpers build each frame as a header followed by zeros up to a chosen length. A run
 * of such frames is therefore a stream in which every header sits exactly where the previous
 * frame's length points. Probe hands a buffer and its full size to HasLayer3Audio. The on-disk
 * test writes files into a fresh temporary folder and removes it at the end.
 */
#include "tags/mpeg_audio_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/run_tool.h"

namespace fs = std::filesystem;
using namespace vexalo;

namespace {

// The first byte is always 0xFF. The third byte defaults to zero, and the table below shows that
// its bits do not change the length.
std::string Header(unsigned char b1, unsigned char b2, unsigned char b3 = 0x00) {
  return std::string{'\xFF', static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3)};
}

// A whole frame: its header, then zeros up to the frame's length.
std::string Frame(unsigned char b1, unsigned char b2, std::size_t bytes) {
  std::string f = Header(b1, b2);
  // Filling with zeros means no byte after the header is 0xFF, so no false sync can appear inside
  // a frame.
  f.resize(bytes, '\0');
  return f;
}

// Concatenates count identical frames; a count of zero or less gives an empty string.
std::string Frames(unsigned char b1, unsigned char b2, std::size_t bytes, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += Frame(b1, b2, bytes);
  return s;
}

// Passes the whole buffer as the length, so any limit on how far the search goes comes from
// HasLayer3Audio itself.
bool Probe(const std::string& file) { return HasLayer3Audio(file, file.size()); }

// Little-endian, lowest byte first: Le32(2000) gives D0 07 00 00.
std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 24 & 0xFF)};
}

// An APEv2 tag of `items` bytes, with a header (when asked) and a footer.
std::string Ape(std::size_t items, bool header = true) {
  // The stated size counts the items plus one 32-byte block, the footer, but not the header.
  // Example: Ape(50) states 82 and, with its header, is 32 + 50 + 32 = 114 bytes long.
  const auto size = static_cast<std::uint32_t>(items + 32);
  // Each block is the 8-byte preamble, then version 2000, size, item count 1 and flags, then eight
  // zero bytes: 8 + 16 + 8 = 32 bytes.
  auto block = [&](std::uint32_t flags) { return "APETAGEX" + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0'); };
  // With a header, the header's flags set bits 31 and 29 of APEv2 (has a header, is the header)
  // and the footer's set bit 31 only. Without a header, the footer's flags are zero.
  return (header ? block(0xA0000000u) : std::string()) + std::string(items, 'a') + block(header ? 0x80000000u : 0u);
}

// MPEG-1 Layer III length is 144 × bit rate ÷ sample rate, rounded down, plus one when padded: 144
// × 128000 ÷ 44100 = 417.96 gives 417, or 418 padded. MPEG-2 and 2.5 use 72 instead, so 72 × 8000
// ÷ 24000 = 24. A result of zero means the header gives no length, whether it is free format or
// invalid.
TEST(MpegAudioProbe, FrameLengthOfEachHeader) {
  // Byte 1: sync bits, version (11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5, 01 reserved), layer (01 is
  // Layer III), protection. Byte 2: bit-rate index, sample-rate index, padding, private bit.
  const struct {
    unsigned char b1, b2, b3;
    std::uint32_t bytes;
    const char* what;
  } cases[] = {
      {0xFB, 0x90, 0x00, 417, "MPEG-1 128 kbit/s 44,100 Hz"},
      {0xFB, 0x92, 0x00, 418, "the same, padded"},
      {0xFB, 0x94, 0x00, 384, "MPEG-1 128 kbit/s 48,000 Hz"},
      {0xFB, 0x96, 0x00, 385, "the same, padded"},
      {0xFB, 0x18, 0x00, 144, "MPEG-1 32 kbit/s 32,000 Hz"},
      {0xFB, 0x1A, 0x00, 145, "the same, padded"},
      {0xFB, 0xE8, 0x00, 1440, "MPEG-1 320 kbit/s 32,000 Hz, the longest frame"},
      {0xFB, 0xEA, 0x00, 1441, "the same, padded"},
      {0xFA, 0x92, 0x00, 418, "with a CRC: the same length"},
      {0xFB, 0x93, 0xC4, 418, "private bit, mode and emphasis do not count"},
      {0xF3, 0x80, 0x00, 208, "MPEG-2 64 kbit/s 22,050 Hz"},
      {0xF3, 0x82, 0x00, 209, "the same, padded"},
      {0xF3, 0x14, 0x00, 24, "MPEG-2 8 kbit/s 24,000 Hz, the shortest frame"},
      {0xF3, 0x16, 0x00, 25, "the same, padded"},
      {0xF3, 0xE8, 0x00, 720, "MPEG-2 160 kbit/s 16,000 Hz"},
      {0xE3, 0x48, 0x00, 288, "MPEG-2.5 32 kbit/s 8,000 Hz"},
      {0xE3, 0x4A, 0x00, 289, "the same, padded"},
      {0xE3, 0x80, 0x00, 417, "MPEG-2.5 64 kbit/s 11,025 Hz"},
      {0xE3, 0x82, 0x00, 418, "the same, padded"},
      {0xFB, 0x00, 0x00, 0, "free format: no length to be had"},
      {0xFB, 0x02, 0x00, 0, "free format, padded"},
      {0xFB, 0xF0, 0x00, 0, "bit-rate index 15"},
      {0xFB, 0x9C, 0x00, 0, "sample-rate index 3"},
      {0xEB, 0x90, 0x00, 0, "reserved version"},
      {0xFD, 0x90, 0x00, 0, "Layer II"},
      {0xFF, 0x90, 0x00, 0, "Layer I"},
      {0xF9, 0x90, 0x00, 0, "reserved layer"},
      {0x7B, 0x90, 0x00, 0, "sync bits incomplete"},
  };
  for (const auto& c : cases) {
    const std::string h = Header(c.b1, c.b2, c.b3);
    EXPECT_EQ(Layer3FrameBytes(reinterpret_cast<const unsigned char*>(h.data())), c.bytes) << c.what;
  }
  // The bytes after the first would form a valid header, but a first byte other than 0xFF fails
  // the sync.
  const unsigned char noSync[4] = {0xFE, 0xFB, 0x90, 0x00};
  EXPECT_EQ(Layer3FrameBytes(noSync), 0u);
}

// A free-format frame has bit-rate index 0. Its length is the distance to the next header that is
// also free format with the same version, layer and sample rate; that header's padding and CRC
// bits may differ. The length must also lie within what 8 to 640 kbit/s allow. At 44,100 Hz, 144 ×
// 640000 ÷ 44100 ≈ 2089, so 2100 is refused, and 144 × 8000 ÷ 44100 ≈ 26, so 25 is refused.
TEST(MpegAudioProbe, FreeFormatFrameRunsToTheNextHeaderOfItsStream) {
  const struct {
    std::string bytes;
    // Offset of the header being measured; the header need not be at the buffer's start.
    std::size_t at;
    std::uint32_t length;
    const char* what;
  } cases[] = {
      {Frames(0xFB, 0x00, 392, 2), 0, 392, "MPEG-1 at 44,100 Hz"},
      {Frame(0xFB, 0x00, 391) + Frame(0xFB, 0x02, 392), 0, 391, "the next frame padded"},
      {Frame(0xFB, 0x00, 391) + Frame(0xFA, 0x02, 392), 0, 391, "the next frame with a CRC"},
      {"xx" + Frames(0xF3, 0x08, 150, 2), 2, 150, "MPEG-2 at 24,000 Hz, two bytes in"},
      {Frames(0xE3, 0x08, 1000, 2), 0, 1000, "MPEG-2.5 at 12,000 Hz"},
      {Frame(0xFB, 0x00, 392) + Frame(0xFB, 0x04, 392), 0, 0, "the next frame at another rate"},
      {Frame(0xFB, 0x00, 392) + Frame(0xF3, 0x00, 392), 0, 0, "the next frame of another version"},
      {Frame(0xFB, 0x00, 392) + Frame(0xFB, 0x90, 392), 0, 0, "the next frame with a bit rate"},
      {Frame(0xFB, 0x00, 392) + Frame(0xFD, 0x00, 392), 0, 0, "the next frame of Layer II"},
      {Frames(0xFB, 0x90, 417, 2), 0, 0, "no free-format header"},
      {Frames(0xFB, 0x00, 2100, 2), 0, 0, "longer than 640 kbit/s at 44,100 Hz allow"},
      {Frames(0xFB, 0x08, 2881, 2), 0, 2881, "640 kbit/s at 32,000 Hz, padded"},
      {Frames(0xFB, 0x00, 25, 2), 0, 0, "shorter than 8 kbit/s allow"},
      {Frame(0xFB, 0x00, 392), 0, 0, "nothing after it"},
      {Frames(0xFB, 0x00, 392, 2), 390, 0, "at a place without a header"},
      {"\xFF\xFB", 0, 0, "a cut header"},
  };
  for (const auto& c : cases) EXPECT_EQ(FreeFormatFrameBytes(c.bytes, c.at), c.length) << c.what;
}

TEST(MpegAudioProbe, WholeFiles) {
  // A fixed seed makes the junk the same on every run.
  std::mt19937 rng(11);
  std::string junk(1000, '\0');
  for (char& c : junk) c = static_cast<char>(rng() & 0x7F);  // never a sync byte
  // An ID3v2.3 header whose last size byte, 0x14, states 20 bytes of tag; the 20 zeros supply
  // them.
  const std::string tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x14", 10) + std::string(20, '\0');
  // An ID3v1 tag is 128 bytes starting with TAG.
  std::string v1(128, '\0');
  v1.replace(0, 3, "TAG");
  std::string lone = junk;
  lone.replace(500, 4, Header(0xFB, 0x92));  // a header whose successor is not where it says

  // A single frame that fills the file counts as audio, as does one followed by an ID3v1 or APE
  // tag. A lone header inside junk does not count, nor does MPEG-1 followed by MPEG-2. An APE tag
  // with a header is passed over even when it is longer than 64 KB.
  const struct {
    std::string file;
    bool audio;
    const char* what;
  } cases[] = {
      {Frame(0xFB, 0x90, 417), true, "one frame, the whole file"},
      {Frame(0xFB, 0x92, 418), true, "one padded frame, the whole file"},
      {Frames(0xFB, 0x92, 418, 5), true, "several padded frames"},
      {Frames(0xF3, 0x82, 209, 5), true, "several padded MPEG-2 frames"},
      {Frames(0xE3, 0x4A, 289, 5), true, "several padded MPEG-2.5 frames"},
      {Frame(0xFB, 0x92, 418) + Frame(0xFB, 0x90, 417) + Frame(0xFB, 0x92, 418), true, "padded and unpadded"},
      {junk + Frames(0xFB, 0x92, 418, 3), true, "junk before the first frame"},
      {tag + Frames(0xFB, 0x92, 418, 3), true, "an ID3v2 tag before the frames"},
      {Frame(0xFB, 0x92, 418) + v1, true, "one padded frame, then an ID3v1 tag"},
      {Frames(0xFB, 0x92, 418, 3) + junk, true, "junk after the frames"},
      {"", false, "empty"},
      {junk, false, "junk only"},
      {lone, false, "a lone header inside junk"},
      {Frame(0xFB, 0x92, 418) + Frame(0xF3, 0x82, 209) + junk, false, "MPEG-1 followed by MPEG-2"},
      {Frames(0xFD, 0x92, 418, 5), false, "Layer II frames"},
      {std::string(70'000, '\0') + Frames(0xFB, 0x92, 418, 3), false, "frames beyond the first 64 KB"},
      {tag + std::string(1000, '\0'), false, "a tag without audio"},
      {Frames(0xFB, 0x00, 392, 3), true, "free-format frames (120 kbit/s at 44,100 Hz)"},
      {junk + Frames(0xF3, 0x08, 150, 3), true, "free-format MPEG-2 frames after junk"},
      {Frame(0xFB, 0x00, 392) + Frame(0xFB, 0x04, 392), false, "free format, then another rate"},
      {Frame(0xFB, 0x00, 20) + Frame(0xFB, 0x00, 20), false, "free-format frames shorter than 8 kbit/s allow"},
      {Frame(0xFB, 0x00, 2200) + Frame(0xFB, 0x00, 392), false, "a free-format frame longer than 640 kbit/s allow"},
      {Frame(0xFB, 0x00, 392) + junk, false, "a lone free-format header"},
      {Frame(0xFB, 0x92, 418) + Ape(50), true, "one frame, then an APE tag"},
      {Frame(0xFB, 0x92, 418) + Ape(50, false) + v1, true, "one frame, an APE tag without header, an ID3v1 tag"},
      {Ape(70'000) + Frames(0xFB, 0x92, 418, 3), true, "an APE tag in front, longer than the search"},
      {tag + Ape(100) + Frames(0xFB, 0x92, 418, 3), true, "an ID3v2, then an APE tag in front"},
      {Ape(100) + tag + Frames(0xFB, 0x92, 418, 3), true, "an APE, then an ID3v2 tag in front"},
      {Ape(100) + std::string(1000, '\0'), false, "an APE tag without audio"},
      {Ape(100, false) + Frames(0xFB, 0x92, 418, 3), true, "a footer in front is no tag to pass by"},
  };
  for (const auto& c : cases) EXPECT_EQ(Probe(c.file), c.audio) << c.what;
}

TEST(MpegAudioProbe, FilesOnDisk) {
  // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder.
  char pattern[] = "/tmp/vexalo-probe-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // The temporary ofstream is closed at the end of its statement, so the file is complete before
  // the path is returned and read.
  auto put = [&](const char* name, const std::string& bytes) {
    std::ofstream((dir / name).string(), std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string padded = put("padded.mp3", Frames(0xFB, 0x92, 418, 4));
  // An ID3 header with size zero and nothing after it: LooksLikeMp3File accepts it below while
  // FileHasLayer3Audio does not.
  const std::string tagOnly = put("tag-only.mp3", std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10));
  const std::string junk = put("junk.mp3", std::string(5000, 'x'));
  const std::string fifo = (dir / "fifo").string();
  // A named pipe with no writer, on which a plain blocking open for reading would never return.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_TRUE(FileHasLayer3Audio(padded));
  EXPECT_TRUE(FileHasLayer3Audio(test::FixturePath("stereo_44k.mp3")));
  EXPECT_TRUE(FileHasLayer3Audio(test::FixturePath("tagged_v24.mp3")));
  EXPECT_FALSE(FileHasLayer3Audio(test::FixturePath("layer2_44k.mp2")));
  EXPECT_FALSE(FileHasLayer3Audio(tagOnly));
  EXPECT_FALSE(FileHasLayer3Audio(junk));
  EXPECT_FALSE(FileHasLayer3Audio((dir / "missing.mp3").string()));
  // Neither check waits on a FIFO or reads a device without end.
  EXPECT_FALSE(FileHasLayer3Audio(fifo));
  EXPECT_FALSE(FileHasLayer3Audio("/dev/zero"));
  EXPECT_FALSE(LooksLikeMp3File(fifo));
  EXPECT_FALSE(LooksLikeMp3File("/dev/zero"));

  EXPECT_TRUE(LooksLikeMp3File(tagOnly));
  EXPECT_TRUE(LooksLikeMp3File(padded));
  EXPECT_FALSE(LooksLikeMp3File(junk));
  fs::remove_all(dir);
}

}  // namespace
