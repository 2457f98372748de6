#include "commands/lyrics_recovery.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "command_test_env.h"
#include "commands/lyrics_file_commands.h"
#include "commands/save_commands.h"
#include "commands/text_commands.h"
#include "common/control_ids.h"
#include "songfile/song_file.h"
#include "sync/sync_table.h"

namespace vexalo::test {
namespace {

class LyricsRecoveryTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ::setenv("VEXALO_STATE_DIR", PathIn("state").c_str(), 1);
  }
  void TearDown() override {
    RemoveRecoveryFile();
    ReleaseRecoveryLock();
    ::unsetenv("VEXALO_STATE_DIR");
    CommandTest::TearDown();
  }
  // The ticks of the view's timer over `millis` from `from`.
  void Ticks(LyricsRecovery& r, LyricsRecovery::Clock::time_point from, int millis) {
    for (int t = 0; t <= millis; t += 50) r.Tick(view, from + std::chrono::milliseconds(t));
  }
  LyricsRecovery::Clock::time_point t0 = LyricsRecovery::Clock::now();
};

// Unsaved lyrics reach the file once they have stood a pause, with the song and the caret; they
// are not written while typing goes on; saved lyrics take the file back.
TEST_F(LyricsRecoveryTest, UnsavedLyricsAreWrittenAfterAPauseAndTheFileGoesOnceSaved) {
  LyricsRecovery r;
  CurrentMp3Path = "/music/song.mp3";
  view.editorText = "first";
  Ticks(r, t0, 1000);
  EXPECT_FALSE(ReadRecoveryFile().has_value());  // not yet: the pause has not passed
  view.editorText = "first words";
  view.caretIndex = view.selectionEnd = 6;
  Ticks(r, t0 + std::chrono::milliseconds(1100), 2500);
  const std::optional<RecoveryRecord> written = ReadRecoveryFile();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->lyrics, "first words");
  EXPECT_EQ(written->songPath, "/music/song.mp3");
  EXPECT_EQ(written->caret, 6);
  EXPECT_TRUE(r.Owned());

  // Saved: the text file holds the lyrics (as Text Save writes them).
  TextFilePath = PathIn("saved.snc");
  Put(TextFilePath, "first words");
  Ticks(r, t0 + std::chrono::milliseconds(4000), 2500);
  EXPECT_FALSE(ReadRecoveryFile().has_value());
  EXPECT_FALSE(r.Owned());
}

// A signal writes at once; a clean exit takes this session's file back; an empty editor writes
// nothing.
TEST_F(LyricsRecoveryTest, ASignalWritesAtOnceAndACleanExitRemovesTheFile) {
  LyricsRecovery r;
  view.editorText = "";
  r.WriteNow(view);
  EXPECT_FALSE(ReadRecoveryFile().has_value());
  view.editorText = "typed just now";
  r.WriteNow(view);
  ASSERT_TRUE(ReadRecoveryFile().has_value());
  EXPECT_EQ(ReadRecoveryFile()->lyrics, "typed just now");
  r.CleanExit();
  EXPECT_FALSE(ReadRecoveryFile().has_value());
}

// A signal while the editor holds the lyrics a song gave it, unchanged, writes nothing: there is
// nothing to recover. Once they change, it writes them.
TEST_F(LyricsRecoveryTest, LyricsAsASongGaveThemAreNoRecovery) {
  LyricsRecovery r;
  SongLyrics song;
  song.state = SongLyrics::State::kFound;
  song.editorText = "\u00A7" "00000100" "\u00BB\r\nfrom the song\r\n";
  song.from = "LYRICS comment";
  ASSERT_TRUE(LoadSongLyrics(song));
  r.WriteNow(view);
  EXPECT_FALSE(ReadRecoveryFile().has_value());
  view.editorText += "changed";
  r.WriteNow(view);
  ASSERT_TRUE(ReadRecoveryFile().has_value());
  EXPECT_EQ(ReadRecoveryFile()->lyrics, song.editorText + "changed");
  r.CleanExit();
}

// What a window that is gone left behind: a recovery file with no living lock.
std::string LeaveOrphan(const std::string& path, const std::string& lyrics, std::int64_t savedAt,
                        const std::string& song = "/music/a song.mp3") {
  RecoveryRecord left;
  left.songPath = song;
  left.savedAt = savedAt;
  left.lyrics = lyrics;
  left.caret = 2;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << FormatRecovery(left);
  return path;
}

// Another window's file (a killed one's, or the single file of earlier versions) is never written
// over by this window: its lyrics are still there to offer.
TEST_F(LyricsRecoveryTest, ThisWindowNeverWritesOverAnotherWindowsFile) {
  const std::string killed = LeaveOrphan(PathIn("state/recovery.txt"), "the killed window's lyrics", 100);
  const std::string before = Get(killed);
  LyricsRecovery r;
  view.editorText = "this window's lyrics";
  r.WriteNow(view);
  Ticks(r, t0, 5000);
  EXPECT_EQ(Get(killed), before);
  ASSERT_TRUE(ReadRecoveryFile().has_value());
  EXPECT_EQ(ReadRecoveryFile()->lyrics, "this window's lyrics");
}

// The offer names the song and the time. No keeps the file, offered again at each start, until
// its song is saved; a file another window left is not removed by this one's clean exit.
TEST_F(LyricsRecoveryTest, ADeclinedFileIsKeptUntilItsSongIsSaved) {
  const std::string left = LeaveOrphan(PathIn("state/recovery-111-1.txt"), "left behind", 0);
  std::vector<std::string> asked;
  auto no = [&](const RecoveryRecord& record) {
    asked.push_back(LyricsRecovery::OfferText(record));
    return false;
  };
  auto restore = [](const RecoveryRecord&) { ADD_FAILURE() << "restored after No"; };
  for (int start = 0; start < 3; ++start) {
    LyricsRecovery window;
    window.OfferAll(view, no, restore);
    window.CleanExit();
  }
  ASSERT_EQ(asked.size(), 3u);
  for (const std::string& text : asked) EXPECT_EQ(text.rfind(" Restore the unsaved lyrics of a song.mp3 from ", 0), 0u) << text;
  EXPECT_TRUE(std::filesystem::exists(left));
  LyricsRecovery::Saved("/music/another song.mp3");
  EXPECT_TRUE(std::filesystem::exists(left));
  LyricsRecovery::Saved("/music/a song.mp3");
  EXPECT_FALSE(std::filesystem::exists(left));
}

// Each way the lyrics are saved with a song ends the keeping of that song's declined files (and
// only of that song's): Text Save, a lyrics file save and Save Lyrics into Song.
TEST_F(LyricsRecoveryTest, EverySaveOfTheSongRemovesItsDeclinedFiles) {
  const std::string song = CopyFixture("stereo_44k.mp3", "song.mp3");
  const std::string lyrics = "\u00A7" "00010500" "\u00BB\r\nfirst line\r\n\u00A7" "00020040" "\u00BB\r\nsecond";
  struct Case {
    const char* what;
    std::function<void()> save;
    std::string written;
  };
  const Case cases[] = {
      {"Text Save", [&] { view.QueueFile(FileChoice{PathIn("kept.snc"), "kept.snc", 0, 0}); OnTextSave(); }, PathIn("kept.snc")},
      {"LRC save", [&] { view.QueueFile(FileChoice{PathIn("kept.lrc"), "kept.lrc", 1, 0}); OnTextSave(); }, PathIn("kept.lrc")},
      {"Save Lyrics into Song", [&] { view.QueueFile(Choose(PathIn("out.mp3"))); OnSyncMp3FileSave(); }, PathIn("out.mp3")},
  };
  for (const Case& c : cases) {
    ResetSyncTable(1);
    CurrentMp3Path = song;
    SyncSourcePath = song;
    CurrentMp3Name = "song.mp3";
    CurrentMp3Folder = dir.string() + "/";
    const std::string mine = LeaveOrphan(PathIn("state/recovery-111-1.txt"), "declined", 0, song);
    const std::string other = LeaveOrphan(PathIn("state/recovery-222-2.txt"), "declined, other song", 0, "/music/b.mp3");
    for (const std::string& path : {mine, other}) {
      OrphanScan scan = FindOrphanRecoveries();
      for (OrphanRecovery& o : scan.orphans)
        if (o.path == path) LyricsRecovery::Declined(o);
    }
    view.editorText = lyrics;
    c.save();
    ASSERT_TRUE(std::filesystem::exists(c.written)) << c.what << ": " << testing::PrintToString(MessageTexts());
    EXPECT_FALSE(std::filesystem::exists(mine)) << c.what;
    EXPECT_TRUE(std::filesystem::exists(other)) << c.what;
    std::filesystem::remove(c.written);
  }
}

// Several files left: offered newest first; Yes takes one back into the editor and this
// window's file, and only then does the orphan's file go; the others wait for the next start.
TEST_F(LyricsRecoveryTest, YesTakesTheNewestBackAndTheOthersWait) {
  const std::string older = LeaveOrphan(PathIn("state/recovery-111-1.txt"), "older", 100);
  const std::string newer = LeaveOrphan(PathIn("state/recovery-222-2.txt"), "newer", 200, "/music/b.mp3");
  LyricsRecovery r;
  std::vector<std::string> asked;
  r.OfferAll(view,
      [&](const RecoveryRecord& record) {
        asked.push_back(record.lyrics);
        return true;
      },
      [&](const RecoveryRecord& record) {
        CurrentMp3Path = record.songPath;
        view.editorText = record.lyrics;
      });
  EXPECT_EQ(asked, std::vector<std::string>{"newer"});
  EXPECT_EQ(view.editorText, "newer");
  ASSERT_TRUE(ReadRecoveryFile().has_value());
  EXPECT_EQ(ReadRecoveryFile()->lyrics, "newer");
  EXPECT_EQ(ReadRecoveryFile()->songPath, "/music/b.mp3");
  EXPECT_FALSE(std::filesystem::exists(newer));
  EXPECT_TRUE(std::filesystem::exists(older));
  EXPECT_EQ(view.statusTexts[kPanePrompt], " 1 more unsaved lyrics text is kept for the next start ");
  EXPECT_TRUE(r.Owned());

  // A restore that did not reach the editor leaves the orphan where it is.
  LyricsRecovery next;
  next.OfferAll(view, [](const RecoveryRecord&) { return true; }, [](const RecoveryRecord&) {});
  EXPECT_TRUE(std::filesystem::exists(older));
}

// A damaged file is said in the status bar, once, and kept as it is; the good ones are offered.
TEST_F(LyricsRecoveryTest, ADamagedFileIsSaidOnceAndKept) {
  const std::string damaged = PathIn("state/recovery-111-1.txt");
  LeaveOrphan(damaged, "x", 100);
  Put(damaged, "vexalo-caption recovery 1\nsong=\n");
  LeaveOrphan(PathIn("state/recovery-222-2.txt"), "good", 200);
  LyricsRecovery r;
  std::vector<std::string> asked;
  r.OfferAll(view, [&](const RecoveryRecord& record) {
    asked.push_back(record.lyrics);
    return false;
  }, [](const RecoveryRecord&) {});
  EXPECT_EQ(asked, std::vector<std::string>{"good"});
  EXPECT_EQ(view.statusTexts[kPanePrompt],
            " The recovery file '" + damaged + "' is damaged: it holds no whole recovery record; it is kept as it is ");
  EXPECT_EQ(Get(damaged), "vexalo-caption recovery 1\nsong=\n");
}

// A recovery file that cannot be written is said in the status bar once, not at every pause;
// once the folder takes it, the lyrics are written.
TEST_F(LyricsRecoveryTest, AnUnwritableFileIsSaidOnce) {
  Put(PathIn("blocked"), "a file where the state folder should be");
  ::setenv("VEXALO_STATE_DIR", PathIn("blocked/state").c_str(), 1);
  LyricsRecovery r;
  view.editorText = "unsaved words";
  Ticks(r, t0, 12000);
  int said = 0;
  for (const auto& [pane, text] : view.statusHistory)
    said += pane == kPanePrompt && text.find("Unsaved lyrics are not kept against a crash: ") != std::string::npos &&
            text.find(PathIn("blocked")) != std::string::npos;
  EXPECT_EQ(said, 1);
  EXPECT_FALSE(r.Owned());
  std::filesystem::remove(PathIn("blocked"));
  Ticks(r, t0 + std::chrono::milliseconds(12100), 2500);
  ASSERT_TRUE(ReadRecoveryFile().has_value());
  EXPECT_EQ(ReadRecoveryFile()->lyrics, "unsaved words");
}

}  // namespace
}  // namespace vexalo::test
