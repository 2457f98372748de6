// vexalo-sync embed of empty lyrics into a WAV or AIFF that had none before this program's: the
// ID3 chunk it added goes again, and the file is byte for byte what it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

using vexalo::test::RunSyncTool;

namespace {

class ClearLyricsCli : public vexalo::test::TempFolderTest {};

TEST_F(ClearLyricsCli, ClearedLyricsLeaveAWavOrAiffAsItWas) {
  Put("lyrics.lrc", "[00:00.10]one\r\n[00:00.40]two\r\n");
  Put("empty.lrc", "");
  for (const char* kind : {"wav16", "aiff16"}) {
    SCOPED_TRACE(kind);
    const std::string source = vexalo::test::SongPath(kind);
    const std::string original = Get(source);
    const std::string out = P(std::string(kind) + source.substr(source.find_last_of('.')));
    const auto with = RunSyncTool({"embed", source, P("lyrics.lrc"), "-o", out});
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_NE(Get(out), original);
    const auto cleared = RunSyncTool({"embed", out, P("empty.lrc"), "-o", out, "--force"});
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    const std::string after = Get(out);
    EXPECT_EQ(after.size(), original.size());
    EXPECT_TRUE(after == original) << "the file differs from the original";
  }
}

}  // namespace
