#include "common/recovery_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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
  // Each window's own file: recovery-PID-START.txt.
  const std::regex own("recovery-" + std::to_string(::getpid()) + "-[0-9]+\\.txt");
  ::unsetenv("VEXALO_STATE_DIR");
  ::setenv("XDG_STATE_HOME", P("xdg").c_str(), 1);
  EXPECT_EQ(std::filesystem::path(RecoveryFilePath()).parent_path().string(), P("xdg") + "/vexalo-caption");
  EXPECT_TRUE(std::regex_match(std::filesystem::path(RecoveryFilePath()).filename().string(), own)) << RecoveryFilePath();
  EXPECT_EQ(LegacyRecoveryFilePath(), P("xdg") + "/vexalo-caption/recovery.txt");
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", dir.string().c_str(), 1);
  EXPECT_EQ(std::filesystem::path(RecoveryFilePath()).parent_path().string(), P(".local/state/vexalo-caption"));
  RecoveryRecord r;
  r.lyrics = "keep me";
  ASSERT_TRUE(WriteRecoveryFile(r));
  ASSERT_TRUE(ReadRecoveryFile().has_value());
  EXPECT_EQ(ReadRecoveryFile()->lyrics, "keep me");
  RemoveRecoveryFile();
  EXPECT_FALSE(std::filesystem::exists(RecoveryFilePath()));
  EXPECT_FALSE(ReadRecoveryFile().has_value());
  ReleaseRecoveryLock();
  ::setenv("VEXALO_STATE_DIR", P("state").c_str(), 1);
  EXPECT_EQ(std::filesystem::path(RecoveryFilePath()).parent_path().string(), P("state"));
  EXPECT_EQ(LegacyRecoveryFilePath(), P("state") + "/recovery.txt");
  ::unsetenv("VEXALO_STATE_DIR");
  ::setenv("HOME", home.c_str(), 1);
}

// Whatever the editor holds is kept and read back: lyrics of 1.5 MB, and the most the editor
// takes beside a long song path.
TEST_F(RecoveryFolder, WhatTheEditorHoldsIsReadBack) {
  ::setenv("VEXALO_STATE_DIR", P("state").c_str(), 1);
  struct Case {
    std::size_t lyricsBytes;
    std::size_t songPathBytes;
  };
  const Case cases[] = {{1'500'000, 20}, {kMaxEditorTextBytes, 4096}};
  for (const Case& c : cases) {
    RecoveryRecord r;
    r.songPath = "/" + std::string(c.songPathBytes - 1, 's');
    r.lyrics.reserve(c.lyricsBytes);
    for (std::size_t i = 0; r.lyrics.size() < c.lyricsBytes; ++i) r.lyrics += "line " + std::to_string(i) + "\r\n";
    r.lyrics.resize(c.lyricsBytes);
    r.caret = static_cast<int>(c.lyricsBytes);
    ASSERT_TRUE(WriteRecoveryFile(r)) << c.lyricsBytes;
    const std::optional<RecoveryRecord> back = ReadRecoveryFile();
    ASSERT_TRUE(back.has_value()) << c.lyricsBytes << " bytes of lyrics were not read back";
    EXPECT_EQ(back->lyrics, r.lyrics);
    EXPECT_EQ(back->songPath, r.songPath);
    EXPECT_EQ(back->caret, r.caret);
  }
  RemoveRecoveryFile();
  ReleaseRecoveryLock();
  ::unsetenv("VEXALO_STATE_DIR");
}

// The file holds the user's unsaved text: it is the user's alone, and so are the folders made
// for it; a file of earlier versions that others could read is rewritten the user's alone too.
TEST_F(RecoveryFolder, TheFileAndTheFoldersMadeForItAreTheUsersOnly) {
  const mode_t mask = ::umask(022);
  ::setenv("VEXALO_STATE_DIR", P("made/state").c_str(), 1);
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  RecoveryRecord r;
  r.lyrics = "unsaved words";
  ASSERT_TRUE(WriteRecoveryFile(r));
  EXPECT_EQ(mode(RecoveryFilePath()), 0600u);
  EXPECT_EQ(mode(P("made/state")), 0700u);
  EXPECT_EQ(mode(P("made")), 0700u);
  r.lyrics = "more unsaved words";
  ASSERT_TRUE(WriteRecoveryFile(r));
  EXPECT_EQ(mode(RecoveryFilePath()), 0600u);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(P("made/state"))) files += e.path().extension() == ".txt";
  EXPECT_EQ(files, 1);
  Put("made/state/recovery.txt", FormatRecovery(r));
  ::chmod(P("made/state/recovery.txt").c_str(), 0644);
  ASSERT_TRUE(WriteRecoveryFileAt(P("made/state/recovery.txt"), r));
  EXPECT_EQ(mode(P("made/state/recovery.txt")), 0600u);
  RemoveRecoveryFile();
  ReleaseRecoveryLock();
  ::unsetenv("VEXALO_STATE_DIR");
  ::umask(mask);
}

// The files of windows that are gone: every one whose lock is free, newest first (the single
// file of earlier versions too); not this window's own, not one a living window holds; each
// locked while it is offered, so that a second window starting does not offer it as well.
class Orphans : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ::setenv("VEXALO_STATE_DIR", P("state").c_str(), 1);
    std::filesystem::create_directory(P("state"));
  }
  void TearDown() override {
    RemoveRecoveryFile();
    ReleaseRecoveryLock();
    ::unsetenv("VEXALO_STATE_DIR");
    TempFolderTest::TearDown();
  }
  std::string Leave(const std::string& name, const std::string& lyrics, std::int64_t savedAt,
                    const std::string& song = "/music/song.mp3", int declined = 0) {
    RecoveryRecord r;
    r.songPath = song;
    r.lyrics = lyrics;
    r.savedAt = savedAt;
    r.declined = declined;
    return Put("state/" + name, FormatRecovery(r));
  }
  static std::vector<std::string> Lyrics(const OrphanScan& scan) {
    std::vector<std::string> out;
    for (const OrphanRecovery& o : scan.orphans) out.push_back(o.record.lyrics);
    return out;
  }
};

TEST_F(Orphans, EveryOneWhoseWindowIsGoneIsFoundNewestFirst) {
  Leave("recovery.txt", "from before the update", 100);
  Leave("recovery-111-1.txt", "killed window", 300);
  Leave("recovery-222-2.txt", "living window", 400);
  Leave("recovery-333-3.txt", "older killed window", 200);
  Put("state/notes.txt", "not ours");
  RecoveryLock living;
  ASSERT_TRUE(living.TryTake(P("state/recovery-222-2.lock")));
  RecoveryRecord mine;
  mine.lyrics = "this window";
  mine.savedAt = 500;
  ASSERT_TRUE(WriteRecoveryFile(mine));

  {
    OrphanScan scan = FindOrphanRecoveries();
    EXPECT_TRUE(scan.problems.empty());
    EXPECT_EQ(Lyrics(scan), (std::vector<std::string>{"killed window", "older killed window", "from before the update"}));
    // Held while offered: another window starting now finds none of them.
    EXPECT_TRUE(Lyrics(FindOrphanRecoveries()).empty());
  }
  // Not answered (the program ended): they are offered again.
  EXPECT_EQ(FindOrphanRecoveries().orphans.size(), 3u);
  // The living window has gone: its file is an orphan now.
  living.Release();
  EXPECT_EQ(FindOrphanRecoveries().orphans.size(), 4u);

  // The lock a window that is gone left without a file goes; a living window's stays.
  Put("state/recovery-555-5.lock", "");
  RecoveryLock living5;
  ASSERT_TRUE(living5.TryTake(P("state/recovery-666-6.lock")));
  Put("state/recovery-777-7.lock", "");
  FindOrphanRecoveries();
  EXPECT_FALSE(std::filesystem::exists(P("state/recovery-555-5.lock")));
  EXPECT_FALSE(std::filesystem::exists(P("state/recovery-777-7.lock")));
  EXPECT_TRUE(std::filesystem::exists(P("state/recovery-666-6.lock")));

  OrphanScan scan = FindOrphanRecoveries();
  RemoveOrphanRecovery(scan.orphans.front());
  EXPECT_FALSE(std::filesystem::exists(P("state/recovery-222-2.txt")));
  EXPECT_FALSE(std::filesystem::exists(P("state/recovery-222-2.lock")));
  EXPECT_TRUE(std::filesystem::exists(RecoveryFilePath()));
}

// A damaged or unreadable file is named with why, and kept as it is.
TEST_F(Orphans, ADamagedOrUnreadableFileIsNamedAndKept) {
  Leave("recovery-111-1.txt", "good", 300);
  const std::string cut = FormatRecovery(RecoveryRecord{"/music/a.mp3", 0, 1, 0, "cut short here"});
  Put("state/recovery-222-2.txt", cut.substr(0, cut.size() - 4));
  Put("state/recovery-333-3.txt", std::string(kMostRecoveryBytes + 1, 'x'));
  std::filesystem::create_directory(P("state/recovery-444-4.txt"));
  OrphanScan scan = FindOrphanRecoveries();
  EXPECT_EQ(Lyrics(scan), std::vector<std::string>{"good"});
  ASSERT_EQ(scan.problems.size(), 3u);
  EXPECT_EQ(scan.problems[0], "the recovery file '" + P("state/recovery-222-2.txt") + "' is damaged: it holds no whole recovery record");
  EXPECT_EQ(scan.problems[1], "the recovery file '" + P("state/recovery-333-3.txt") + "' is damaged: " +
                                  std::to_string(kMostRecoveryBytes + 1) + " bytes, more than the editor holds");
  EXPECT_EQ(scan.problems[2], "cannot read '" + P("state/recovery-444-4.txt") + "': Is a directory");
  EXPECT_EQ(Get(P("state/recovery-222-2.txt")), cut.substr(0, cut.size() - 4));
  EXPECT_EQ(std::filesystem::file_size(P("state/recovery-333-3.txt")), kMostRecoveryBytes + 1);
}

// A declined file stays until its song is saved; then only the declined ones of that song go.
TEST_F(Orphans, ASaveRemovesOnlyTheDeclinedFilesOfThatSong) {
  Leave("recovery-111-1.txt", "declined, this song", 300, "/music/a.mp3", 1);
  Leave("recovery-222-2.txt", "not yet asked, this song", 200, "/music/a.mp3", 0);
  Leave("recovery-333-3.txt", "declined, another song", 100, "/music/b.mp3", 1);
  Leave("recovery.txt", "declined, no song", 50, "", 1);
  EXPECT_EQ(RemoveDeclinedRecoveries("/music/a.mp3"), 1);
  EXPECT_EQ(Lyrics(FindOrphanRecoveries()),
            (std::vector<std::string>{"not yet asked, this song", "declined, another song", "declined, no song"}));
  EXPECT_EQ(RemoveDeclinedRecoveries(""), 1);
  EXPECT_EQ(FindOrphanRecoveries().orphans.size(), 2u);
}

}  // namespace
}  // namespace vexalo::test
