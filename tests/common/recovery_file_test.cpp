#include "common/recovery_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace vexalo::test {
namespace {

TEST(RecoveryFile, ARecordIsReadBackWholeLyricsOfAnyBytesIncluded) {
  RecoveryRecord r;
  r.songPath = "/music/\xEB\x85\xB8\xEB\x9E\x98.mp3";
  r.caret = 7;
  r.savedAt = 1'700'000'000;
  r.declined = 1;
  r.lyrics = std::string("line one\r\nline\0two\n", 20) + "\u00A7" "00010000" "\u00BB" "caf\u00E9 \U0001F3B5";
  const std::optional<RecoveryRecord> back = ParseRecovery(FormatRecovery(r));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->songPath, r.songPath);
  EXPECT_EQ(back->caret, 7);
  EXPECT_EQ(back->savedAt, r.savedAt);
  EXPECT_EQ(back->declined, 1);
  EXPECT_EQ(back->lyrics, r.lyrics);
}

TEST(RecoveryFile, WhatIsNoRecordIsRefused) {
  RecoveryRecord r;
  r.lyrics = "words";
  const std::string good = FormatRecovery(r);
  const std::string cases[] = {
      "",
      "some other file\n",
      good.substr(0, good.size() - 1),  // lyrics cut short
      good + "x",                       // more bytes than it says
      "vexalo-caption recovery 1\nsong=\ncaret=x\nsaved=0\ndeclined=0\nlyrics=0\n",
  };
  for (const std::string& c : cases) EXPECT_FALSE(ParseRecovery(c).has_value()) << c;
}

// The file lives in the state folder: $VEXALO_STATE_DIR, else $XDG_STATE_HOME/vexalo-caption,
// else ~/.local/state/vexalo-caption; it is written whole and removed.
using RecoveryFolder = TempFolderTest;

TEST_F(RecoveryFolder, LivesInTheStateFolderAndIsWrittenAndRemoved) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("VEXALO_STATE_DIR");
  ::setenv("XDG_STATE_HOME", P("xdg").c_str(), 1);
  EXPECT_EQ(RecoveryFilePath(), P("xdg") + "/vexalo-caption/recovery.txt");
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", dir.string().c_str(), 1);
  EXPECT_EQ(RecoveryFilePath(), P(".local/state/vexalo-caption/recovery.txt"));
  RecoveryRecord r;
  r.lyrics = "keep me";
  ASSERT_TRUE(WriteRecoveryFile(r));
  ASSERT_TRUE(ReadRecoveryFile().has_value());
  EXPECT_EQ(ReadRecoveryFile()->lyrics, "keep me");
  RemoveRecoveryFile();
  EXPECT_FALSE(std::filesystem::exists(RecoveryFilePath()));
  EXPECT_FALSE(ReadRecoveryFile().has_value());
  ::setenv("VEXALO_STATE_DIR", P("state").c_str(), 1);
  EXPECT_EQ(RecoveryFilePath(), P("state") + "/recovery.txt");
  ::unsetenv("VEXALO_STATE_DIR");
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace vexalo::test
