// Two commands rewriting one song at the same moment: each waits for the other's lock, reads
// what the other wrote and adds its own change, so neither change is lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>

#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

namespace vexalo::test {
namespace {

using ConcurrentWriters = TempFolderTest;

TEST_F(ConcurrentWriters, EmbedInPlaceAndSetTagsAtOnceKeepBothChanges) {
  const std::string lyrics = Put("words.lrc", "[00:01.00]first line\n[00:02.50]second line\n");
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string song = Put("song.mp3", Get(FixturePath("stereo_44k.mp3")));
    const std::string title = "Title " + std::to_string(run);
    auto embed = std::async(std::launch::async, [&] { return RunSyncTool({"embed", song, lyrics, "-o", song, "--force"}); });
    auto tags = std::async(std::launch::async, [&] { return RunSyncTool({"set-tags", song, "--title", title}); });
    const ToolResult embedded = embed.get(), tagged = tags.get();
    ASSERT_EQ(embedded.status, 0) << embedded.err;
    ASSERT_EQ(tagged.status, 0) << tagged.err;
    const ToolResult read = RunSyncTool({"tags", song});
    EXPECT_NE(read.out.find(title), std::string::npos) << read.out;
    const ToolResult back = RunSyncTool({"extract", song, "--format", "lrc"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("second line"), std::string::npos) << back.out;
  }
}

// How many pairs of writers each family gets: VEXALO_CONCURRENT_PAIRS (CI's reliability stage
// asks for 50), else a few.
int PairsPerFamily() {
  const char* given = std::getenv("VEXALO_CONCURRENT_PAIRS");
  const int pairs = given ? std::atoi(given) : 0;
  return pairs > 0 ? pairs : 6;
}

// Two set-tags at once, one setting the title and one the artist: each reads the fields under the
// lock it writes them under, so the second to write keeps the first one's field.
TEST_F(ConcurrentWriters, TwoSetTagsAtOnceLoseNoChangeInAnyFamily) {
  const struct {
    const char* family;
    const char* kind;  // a song of song_fixtures, or "" for the MP3 fixture
    const char* name;
  } families[] = {
      {"MP3", "", "song.mp3"},      {"FLAC", "flac16", "song.flac"}, {"M4A", "aac", "song.m4a"},
      {"Ogg", "vorbis", "song.ogg"}, {"WAV", "wav16", "song.wav"},
  };
  const int pairs = PairsPerFamily();
  for (const auto& f : families) {
    SCOPED_TRACE(f.family);
    const std::string made = *f.kind ? SongPath(f.kind) : FixturePath("stereo_44k.mp3");
    ASSERT_FALSE(made.empty());
    const std::string song = Put(f.name, Get(made));
    int lost = 0;
    std::string firstLoss;
    for (int run = 0; run < pairs; ++run) {
      const std::string title = "Title " + std::to_string(run), artist = "Artist " + std::to_string(run);
      auto first = std::async(std::launch::async, [&] { return RunSyncTool({"set-tags", song, "--title", title}); });
      auto second = std::async(std::launch::async, [&] { return RunSyncTool({"set-tags", song, "--artist", artist}); });
      const ToolResult a = first.get(), b = second.get();
      ASSERT_EQ(a.status, 0) << a.err;
      ASSERT_EQ(b.status, 0) << b.err;
      const ToolResult read = RunSyncTool({"tags", song});
      ASSERT_EQ(read.status, 0) << read.err;
      if (read.out.find("Title: " + title + "\n") == std::string::npos ||
          read.out.find("Artist: " + artist + "\n") == std::string::npos) {
        if (lost++ == 0) firstLoss = "run " + std::to_string(run) + ":\n" + read.out;
      }
    }
    EXPECT_EQ(lost, 0) << "of " << pairs << " pairs; the first: " << firstLoss;
  }
}

}  // namespace
}  // namespace vexalo::test
