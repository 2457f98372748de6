#include "commands/lyrics_recovery.h"

#include <cstdlib>

#include "command_test_env.h"
#include "commands/lyrics_file_commands.h"
#include "songfile/song_file.h"

namespace vexalo::test {
namespace {

class LyricsRecoveryTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ::setenv("VEXALO_STATE_DIR", PathIn("state").c_str(), 1);
  }
  void TearDown() override {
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

// The offer names the song and the time; No keeps the file for one more start, a second No
// removes it; a file another session left is not removed by this one's clean exit.
TEST_F(LyricsRecoveryTest, NoKeepsTheFileForOneMoreStart) {
  RecoveryRecord left;
  left.songPath = "/music/a song.mp3";
  left.savedAt = 0;
  left.lyrics = "left behind";
  ASSERT_TRUE(WriteRecoveryFile(left));
  LyricsRecovery first;
  const std::optional<RecoveryRecord> offer = first.Offer();
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(LyricsRecovery::OfferText(*offer).rfind(" Restore the unsaved lyrics of a song.mp3 from ", 0), 0u);
  first.Declined(*offer);
  first.CleanExit();
  LyricsRecovery second;
  ASSERT_TRUE(second.Offer().has_value());
  EXPECT_EQ(second.Offer()->lyrics, "left behind");
  second.Declined(*second.Offer());
  EXPECT_FALSE(LyricsRecovery().Offer().has_value());
}

}  // namespace
}  // namespace vexalo::test
