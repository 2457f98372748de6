// MPEG audio as other programs leave it: free-format frames, APEv2 tags in front of or after
// the audio (with or without an ID3v1 tag), and streams joined at another sample rate. Each
// decodes to the samples of the plain stream, and a rewrite keeps every tag byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode_helpers.h"
#include "support/run_tool.h"

namespace vexalo {
namespace {

using test::FixturePath;
using test::ReadBytes;
using test::RunSyncTool;
using test::TempFile;

std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 24 & 0xFF)};
}

// An APEv2 tag with a header and a footer: a text item and a binary item holding `binary`.
std::string ApeTag(const std::string& binary) {
  std::string items = Le32(4) + Le32(0) + std::string("Title\0Song", 10);
  items += Le32(static_cast<std::uint32_t>(binary.size())) + Le32(2) + std::string("Cover Art (Front)\0", 18) + binary;
  const auto size = static_cast<std::uint32_t>(items.size() + 32);
  auto block = [&](std::uint32_t flags) { return "APETAGEX" + Le32(2000) + Le32(size) + Le32(2) + Le32(flags) + std::string(8, '\0'); };
  return block(0xA0000000u) + items + block(0x80000000u);
}

std::string Id3v1() {
  std::string v1(128, '\0');
  v1.replace(0, 9, "TAGtitle1");
  return v1;
}

std::string Id3v2() {
  const std::string frame = std::string("TIT2\0\0\0\x05\0\0\0", 11) + "Song";
  return std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frame.size()) + frame;
}

// The whole frames of a CBR fixture whose frames are never padded, each `bytes` long.
std::vector<std::string> FramesOf(const std::string& fixture, std::size_t bytes) {
  const std::string all = ReadBytes(FixturePath(fixture));
  std::vector<std::string> frames;
  for (std::size_t at = 0; at + bytes <= all.size(); at += bytes) frames.push_back(all.substr(at, bytes));
  return frames;
}

std::string Join(const std::vector<std::string>& frames) {
  std::string s;
  for (const std::string& f : frames) s += f;
  return s;
}

struct Decoded {
  int status = -1;
  std::string out, err, samples;
};

Decoded DecodeBytes(const std::string& bytes) {
  TempFile song(bytes);
  const std::string raw = song.path() + ".raw";
  const test::ToolResult r = RunSyncTool({"decode", song.path(), "-o", raw});
  Decoded d{r.status, r.out, r.err, ReadBytes(raw)};
  ::unlink(raw.c_str());
  return d;
}

TEST(MpegStreams, TagsAroundTheAudioAddNoSoundAndTakeNone) {
  const std::vector<std::string> frames = FramesOf("stereo_48k.mp3", 480);
  ASSERT_EQ(frames.size(), 44u);
  const std::string audio = Join(frames);
  const Decoded plain = DecodeBytes(audio);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(plain.samples.size(), 44u * 2304);
  // The cover item holds frames of the song: decoded, they would add sound where the tag lies.
  const std::string ape = ApeTag(frames[10] + frames[11] + frames[12]);
  const struct {
    std::string file;
    const char* what;
  } cases[] = {
      {audio + ape, "an APE tag after the audio"},
      {audio + ape + Id3v1(), "an APE tag, then an ID3v1 tag"},
      {ape + audio, "an APE tag in front"},
      {Id3v2() + ape + audio, "an ID3v2 tag, then an APE tag in front"},
      {ape + Id3v2() + audio + ape + Id3v1(), "tags on both sides"},
  };
  for (const auto& c : cases) {
    const Decoded d = DecodeBytes(c.file);
    ASSERT_EQ(d.status, 0) << c.what << ": " << d.err;
    EXPECT_EQ(d.err, "") << c.what;
    EXPECT_TRUE(d.samples == plain.samples) << c.what << ": " << d.samples.size() << " bytes";
  }
  // One frame and a tag behind it: nothing follows the frame that says where the next begins.
  for (const std::string& tail : {ape, ape + Id3v1(), Id3v1()}) {
    const Decoded d = DecodeBytes(frames[0] + tail);
    ASSERT_EQ(d.status, 0) << tail.size() << ": " << d.err;
    EXPECT_EQ(d.samples.size(), 2304u) << tail.size();
  }
  // A tag and nothing else is no song, whichever side it stands on.
  for (const std::string& file : {ape, ape + Id3v1(), Id3v2() + ape}) {
    const Decoded d = DecodeBytes(file);
    EXPECT_EQ(d.status, 1) << file.size();
    EXPECT_NE(d.err.find("no MPEG audio frame found"), std::string::npos) << d.err;
  }
}

// Free format: the header gives no bit rate, the frame runs to the next header of the stream.
// The fixtures' frames are never padded, so with the bit-rate index cleared they are the same
// stream in free format.
TEST(MpegStreams, FreeFormatFramesDecodeAsTheirBitRateWould) {
  const struct {
    const char* fixture;
    std::size_t bytes;
    int bitRate;
    const char* what;
  } cases[] = {
      {"stereo_48k.mp3", 480, 160000, "MPEG-1, 48,000 Hz"},
      {"joint_24k.mp3", 192, 64000, "MPEG-2, 24,000 Hz"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> frames = FramesOf(c.fixture, c.bytes);
    const Decoded plain = DecodeBytes(Join(frames));
    ASSERT_EQ(plain.status, 0) << c.what << ": " << plain.err;
    for (std::string& f : frames) f[2] = static_cast<char>(f[2] & 0x0F);
    for (const std::string& tail : {std::string(), Id3v1(), ApeTag("x")}) {
      const Decoded d = DecodeBytes(Join(frames) + tail);
      ASSERT_EQ(d.status, 0) << c.what << ": " << d.err;
      EXPECT_NE(d.out.find("bitRate: " + std::to_string(c.bitRate) + "\n"), std::string::npos) << c.what << "\n" << d.out;
      // The last frame has no header after it to measure by; the decoder takes the stream's rate.
      EXPECT_TRUE(d.samples == plain.samples) << c.what << ", tail of " << tail.size() << ": " << d.samples.size()
                                              << " bytes against " << plain.samples.size();
    }
  }
}

TEST(MpegStreams, FramesAtAnotherRateAreLeftOutWithANote) {
  const std::string at44 = ReadBytes(FixturePath("stereo_44k.mp3"));
  const std::string at22 = ReadBytes(FixturePath("mono_22k.mp3"));
  const struct {
    std::string file;
    std::size_t bytes;
    const char* note;
  } cases[] = {
      {at44 + at22, 79u * 2304, "Left out 80 frames at 22050 Hz from 00:02:06 on: the song plays at 44100 Hz !!!"},
      // Frames at the song's rate after them are kept.
      {at44 + at22 + at44, 2u * 79 * 2304, "Left out 80 frames at 22050 Hz from 00:02:06 on: the song plays at 44100 Hz !!!"},
      {at22 + at44, 80u * 1152, "Left out 79 frames at 44100 Hz from 00:02:08 on: the song plays at 22050 Hz !!!"},
  };
  for (const auto& c : cases) {
    TempFile song(c.file);
    const test::ToolResult r = RunSyncTool({"decode", song.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("storedBytes: " + std::to_string(c.bytes) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "note: " + song.path() + ": " + c.note + "\n");
  }
}

// set-tags and embed write a new ID3v2 tag in front; every byte of the APE and ID3v1 tags stays.
TEST(MpegStreams, RewritesKeepApeTagsByteForByte) {
  const std::vector<std::string> frames = FramesOf("stereo_48k.mp3", 480);
  const std::string audio = Join(frames);
  const std::string ape = ApeTag(frames[10]);
  TempFile lyrics("[00:00.50]first line\n[00:01.00]second line\n", ".lrc");
  const struct {
    std::string before, after;
    const char* what;
  } cases[] = {
      {"", ape, "an APE tag after the audio"},
      {"", ape + Id3v1(), "an APE tag, then an ID3v1 tag"},
      {ape, "", "an APE tag in front"},
      {Id3v2() + ape, ape, "an ID3v2 and an APE tag in front, another APE tag after"},
  };
  for (const auto& c : cases) {
    const std::string original = c.before + audio + c.after;
    TempFile song(original);
    const std::string embedded = song.path() + ".out.mp3";
    const test::ToolResult e = RunSyncTool({"embed", song.path(), lyrics.path(), "-o", embedded});
    ASSERT_EQ(e.status, 0) << c.what << ": " << e.err;
    const test::ToolResult t = RunSyncTool({"set-tags", song.path(), "--title", "New Title"});
    ASSERT_EQ(t.status, 0) << c.what << ": " << t.err;
    for (const std::string& path : {embedded, song.path()}) {
      const std::string now = ReadBytes(path);
      // The ID3v2 tag in front is new; what followed it (or the whole file without one) is kept.
      const std::string kept = c.before.rfind("ID3", 0) == 0 ? original.substr(Id3v2().size()) : original;
      ASSERT_GE(now.size(), kept.size()) << c.what;
      std::string expected = kept;
      // set-tags brings the ID3v1 title up to date; the rest of that tag is as it was.
      if (path == song.path() && c.after.size() > ape.size())
        expected.replace(expected.size() - 125, 30, "New Title" + std::string(21, '\0'));
      EXPECT_TRUE(now.substr(now.size() - expected.size()) == expected) << c.what << ": " << path;
      EXPECT_EQ(now.rfind("ID3", 0), 0u) << c.what;
      const Decoded d = DecodeBytes(now);
      EXPECT_EQ(d.status, 0) << c.what << ": " << d.err;
      EXPECT_EQ(d.samples.size(), 44u * 2304) << c.what << ": " << path;
    }
    ::unlink(embedded.c_str());
  }
}

}  // namespace
}  // namespace vexalo
