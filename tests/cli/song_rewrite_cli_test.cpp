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

}  // namespace
