// Two commands rewriting one song at the same moment: each waits for the other's lock, reads
// what the other wrote and adds its own change, so neither change is lost.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "support/run_tool.h"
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

}  // namespace
}  // namespace vexalo::test
