// A rewrite of a WAV or AIFF song (set-tags, embed) never leaves a song that plays otherwise: the
// chunks it does not own keep their bytes, the container's size covers the whole new file, and
// the new file must decode to as many samples as the old one before it takes the old one's place.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

namespace {

using vexalo::test::RunSyncTool;
using vexalo::test::ToolResult;

class SongRewriteCli : public vexalo::test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Put("lyrics.lrc", "[00:00.50]first line\n[00:01.20]second line\n");
  }

  // The song's "storedBytes" as `decode` prints it ("" when it prints none).
  static std::string StoredBytes(const std::string& path) {
    const ToolResult r = RunSyncTool({"decode", path});
    const std::size_t at = r.out.find("storedBytes: ");
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  }

  // The names in the folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  // The four bytes at `at` as the container's byte order reads them.
  static std::uint64_t Size32(const std::string& b, std::size_t at, bool bigEndian) {
    std::uint64_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(b[at + static_cast<std::size_t>(bigEndian ? i : 3 - i)]);
      v = v << 8 | byte;
    }
    return v;
  }
};

struct Cut {
  const char* kind;   // the made song it is cut from
  const char* name;   // the file's name
  const char* sound;  // its sound chunk
  bool bigEndian;
};
const Cut kCuts[] = {{"wav16", "cut.wav", "data", false}, {"aiff16", "cut.aiff", "SSND", true}};

// A song whose sound chunk runs past the end of the file (a download cut short), tagged and given
// lyrics: it plays as much as before, every byte from its sound chunk's header on is kept (its
// size field as it was), the new ID3 chunk stands in front of it, and the container's size
// covers the whole new file.
TEST_F(SongRewriteCli, ACutSongIsRewrittenWithItsSoundWholeAndItsContainerCoveringTheFile) {
  for (const Cut& c : kCuts) {
    for (const char* command : {"set-tags", "embed"}) {
      SCOPED_TRACE(std::string(c.kind) + " " + command);
      const std::string whole = Get(vexalo::test::SongPath(c.kind));
      ASSERT_GT(whole.size(), 100000u);
      const std::string cut = whole.substr(0, whole.size() * 3 / 5);
      const std::string song = Put(c.name, cut);
      const std::string before = StoredBytes(song);
      ASSERT_NE(before, "");

      const ToolResult r = std::string(command) == "set-tags"
                               ? RunSyncTool({"set-tags", song, "--title", "Cut Title"})
                               : RunSyncTool({"embed", song, P("lyrics.lrc"), "-o", song, "--force"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string after = Get(song);
      EXPECT_EQ(StoredBytes(song), before);

      const std::size_t sound = cut.find(c.sound);
      ASSERT_NE(sound, std::string::npos);
      ASSERT_GT(after.size(), cut.size());
      const std::string tail = cut.substr(sound);
      EXPECT_EQ(after.compare(after.size() - tail.size(), tail.size(), tail), 0) << "the sound chunk changed";
      EXPECT_EQ(after.compare(8, sound - 8, cut, 8, sound - 8), 0) << "a chunk before the sound changed";
      const std::string id3 = after.substr(sound, 4);
      EXPECT_TRUE(id3 == "id3 " || id3 == "ID3 ") << id3;
      EXPECT_EQ(Size32(after, 4, c.bigEndian), after.size() - 8);
      if (std::string(command) == "set-tags") {
        const ToolResult tags = RunSyncTool({"tags", song});
        EXPECT_NE(tags.out.find("Title: Cut Title\n"), std::string::npos) << tags.out;
      }
    }
  }
}

// A WAV whose data chunk states no size (as some streaming writers leave it) plays to the end of
// the file; a chunk added after it would be played as sound. The new file would decode to more
// samples, so nothing is written and the reason is said.
TEST_F(SongRewriteCli, ARewriteThatWouldChangeHowMuchTheSongPlaysIsRefusedAndWritesNothing) {
  std::string bytes = Get(vexalo::test::SongPath("wav16"));
  const std::size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  bytes.replace(data + 4, 4, std::string(4, '\0'));
  const std::string song = Put("streamed.wav", bytes);
  ASSERT_NE(StoredBytes(song), "");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set-tags", song, "--title", "T"}, {"embed", song, P("lyrics.lrc"), "-o", song, "--force"}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult r = RunSyncTool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("samples where"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(Get(song), bytes);
    EXPECT_EQ(Names(), (std::set<std::string>{"lyrics.lrc", "streamed.wav"}));
  }
}

// Files decode refuses, each refused by every command with decode's message and reason, and left
// as they were: an MP3 whose frames do not decode, raw PCM, a WAV whose header is zeroed, a WAV and an AIFF whose format chunk is
// damaged, a WAV that holds no sound (0 samples), a video, and MP4 files without sound. Those first
// three are no family's but the MP3 family's, which takes what no other claims: extract,
// which looks for lyrics in an MP3's tags, says it finds none.
TEST_F(SongRewriteCli, EveryCommandRefusesWhatDecodeRefusesWithTheSameReasonAndChangesNothing) {
  const std::string wav = Get(vexalo::test::SongPath("wav16"));
  const std::string aiff = Get(vexalo::test::SongPath("aiff16"));
  const std::size_t data = wav.find("data"), fmt = wav.find("fmt "), comm = aiff.find("COMM");
  ASSERT_TRUE(data != std::string::npos && fmt != std::string::npos && comm != std::string::npos);
  auto zeroed = [](std::string bytes, std::size_t from, std::size_t count) { return bytes.replace(from, count, count, '\0'); };
  std::string silent = wav.substr(0, data + 8);
  silent.replace(data + 4, 4, std::string(4, '\0'));
  struct Bad {
    const char* name;
    std::string bytes;
    bool mp3Family = false;
  };
  // An ID3 tag before two Layer III frame headers whose frames do not decode.
  std::string undecodable = std::string("ID3\x03\0\0\0\0\0\x0E", 10) + std::string("TIT2\0\0\0\x04\0\0\0Old", 14);
  for (int i = 0; i < 2; ++i) {
    std::string frame = "\xFF\xFB\x90\x64";
    for (std::size_t k = 4; k < 417; ++k) frame.push_back(static_cast<char>((k * 7 + static_cast<std::size_t>(i)) & 0x7F));
    undecodable += frame;
  }
  std::vector<Bad> bad = {
      {"undecodable.mp3", undecodable, true},
      {"raw.pcm", wav.substr(data + 8), true},
      {"zeroed.wav", zeroed(wav, 0, data + 8), true},
      {"damaged.wav", zeroed(wav, fmt + 8, 16)},
      {"damaged.aiff", zeroed(aiff, comm + 8, 18)},
      {"silent.wav", silent},
  };
  for (const char* name : {"video.mp4", "pictures.m4a", "subtitles.m4a"}) {
    const std::string path = P(name);
    const std::string tone = vexalo::test::SongPath("aac");
    const std::string pictures = "-f lavfi -i testsrc=duration=1:size=64x48:rate=10 -c:v mpeg4 ";
    std::string made;
    if (std::string(name) == "video.mp4")
      made = "ffmpeg -v error -y " + pictures + "-i '" + tone + "' -map 0:v -map 1:a -c:a copy -f mp4 '" + path + "'";
    else if (std::string(name) == "pictures.m4a")
      made = "ffmpeg -v error -y " + pictures + "-f mp4 '" + path + "'";
    else
      made = "ffmpeg -v error -y -i '" + Put("cue.srt", "1\n00:00:00,000 --> 00:00:01,000\nhi\n") + "' -c:s mov_text -f mp4 '" + path + "'";
    ASSERT_TRUE(vexalo::test::Shell(made)) << made;
    bad.push_back({name, Get(path), false});
  }
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string song = Put(b.name, b.bytes);
    const std::set<std::string> names = Names();
    const ToolResult decode = RunSyncTool({"decode", song});
    ASSERT_EQ(decode.status, 1) << decode.out;
    ASSERT_NE(decode.err.find(song + ": "), std::string::npos) << decode.err;
    const std::vector<std::vector<std::string>> commands = {{"tags", song},
                                                            {"set-tags", song, "--title", "T"},
                                                            {"embed", song, P("lyrics.lrc"), "-o", song, "--force"},
                                                            {"embed", song, P("lyrics.lrc"), "-o", P("copy") + b.name},
                                                            {"extract", song, "--format", "lrc"}};
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(args[0] + " " + args.back());
      const ToolResult r = RunSyncTool(args);
      EXPECT_EQ(r.status, 1);
      const std::string noLyrics =
          "no embedded lyrics\n  " + song + ": its first ID3v2 frame is not a TXXX frame, and it has no SYLT or USLT lyrics\n";
      EXPECT_EQ(r.err, args[0] == "extract" && b.mp3Family ? noLyrics : decode.err);
      EXPECT_EQ(Get(song), b.bytes);
      EXPECT_EQ(Names(), names);
    }
  }
}

// An RF64 WAV keeps its tags and lyrics in its ID3 chunk as a RIFF WAV does; its ds64 chunk's RIFF
// size covers the new file.
TEST_F(SongRewriteCli, AnRf64WavTakesTagsAndLyricsInItsId3Chunk) {
  const std::string song = P("wide.wav");
  ASSERT_TRUE(vexalo::test::Shell("ffmpeg -v error -y -i '" + vexalo::test::SongPath("wav16") + "' -rf64 always '" + song + "'"));
  ASSERT_EQ(Get(song).substr(0, 4), "RF64");
  const std::string before = StoredBytes(song);
  ASSERT_NE(before, "");
  ToolResult r = RunSyncTool({"set-tags", song, "--title", "Wide Title"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunSyncTool({"embed", song, P("lyrics.lrc"), "-o", song, "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunSyncTool({"tags", song});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Title: Wide Title\n"), std::string::npos) << r.out;
  r = RunSyncTool({"extract", song, "--format", "lrc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("second line"), std::string::npos) << r.out;
  EXPECT_EQ(StoredBytes(song), before);
  const std::string after = Get(song);
  const std::size_t ds64 = after.find("ds64");
  ASSERT_EQ(ds64, 12u);
  std::uint64_t riffSize = 0;
  for (int i = 7; i >= 0; --i) riffSize = riffSize << 8 | static_cast<unsigned char>(after[ds64 + 8 + static_cast<std::size_t>(i)]);
  EXPECT_EQ(riffSize, after.size() - 8);
}

}  // namespace
