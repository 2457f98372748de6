/*
 * Opens generated MP3 files through OnMp3FileOpen and checks where their lyrics land: the editor
 * text, LyricsTextBuffer, the prompt pane and the shared sync table that FindSyncText reads.
 * WithFrames builds each file by putting an ID3v2.3 tag of the given frames in front of a
 * fixture's audio. Open queues that path in the view's file dialog and runs the command. SetUp
 * resets the sync table and LRC tags and gives a no-op draw routine; TearDown waits for the worker
 * before dropping that routine.
 */
#include <array>
#include <fstream>
#include <iterator>

#include "command_test_env.h"
#include "commands/lyrics_file_commands.h"
#include "commands/mp3_open_command.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/text_codec.h"
#include "common/worker.h"
#include "lyrics/lyrics_editor.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "syncmp3/lyrics_frames.h"
#include "syncmp3/syncmp3_file.h"

namespace vexalo::test {
namespace {

// Builds an editor time line: eight digits between § and », four of minutes, two of seconds and
// two of hundredths, so the LRC stamp [00:01.50] becomes "00000150".
std::string L(const char* digits) { return "\u00A7" + std::string(digits) + "\u00BB\r\n"; }

void NoDraw(Canvas&) {}

class FrameLyricsOpenTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    view.controlRects[kIdcWaveArea] = Rect{20, 30, 520, 230};
    SetDrawRoutine(NoDraw);
    ResetSyncTable(1);
    LastLrcTags = LrcTags{};
  }
  void TearDown() override {
    WaitForWorker();
    SetDrawRoutine(nullptr);
    CommandTest::TearDown();
  }
  // The fixture's audio behind an ID3v2.3 tag of the given frames.
  std::string WithFrames(const std::string& name, const std::string& frames) {
    std::ifstream in(FixturePath("stereo_44k.mp3"), std::ios::binary);
    const std::string audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The tag size counts only the frames and is written as four 7-bit groups with the top bit
    // clear; for 300 bytes the groups are 0, 0, 2 and 44.
    const std::uint32_t n = static_cast<std::uint32_t>(frames.size());
    std::string tag = "ID3";
    tag += {3, 0, 0, static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F),
            static_cast<char>(n >> 7 & 0x7F), static_cast<char>(n & 0x7F)};
    const std::string path = PathIn(name);
    Put(path, tag + frames + audio);
    return path;
  }
  void Open(const std::string& path) {
    view.QueueFile(Choose(path));
    OnMp3FileOpen();
  }
  std::string PanelTextAt(std::uint32_t seconds) {
    std::array<unsigned char, 512> out{};
    const int n = FindSyncText(seconds, out);
    // A negative count from FindSyncText means no entry was found; otherwise only the first n
    // bytes of the buffer are the entry's text.
    return n < 0 ? "<none>" : std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
  }
};

// Hangul, an accented letter and an emoji, so the SYLT round trip must keep multi-byte text whole.
const std::string kLyrics = L("00000150") + "사랑해 café\r\n" + L("00000420") + "bye 🎵\r\n";

TEST_F(FrameLyricsOpenTest, SyltLyricsGoIntoTheEditorAndThePanelFollowsThem) {
  Open(WithFrames("sylt.mp3", BuildId3Frame("SYLT", BuildSyltBody(kLyrics))));
  EXPECT_EQ(view.GetEditorText(), kLyrics);
  EXPECT_EQ(LyricsTextBuffer, kLyrics);
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Lyrics read from the SYLT frame ");
  EXPECT_EQ(SharedSyncTable.Count(), 2);
  // The entry found at second 4 is the 00:04.20 line: its text starts with the hundredths "20" and
  // the bytes shown, then the line.
  EXPECT_EQ(PanelTextAt(4), "20\xA2\xD0\r\nbye 🎵\r\n");
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(FrameLyricsOpenTest, UsltHoldingLrcTextIsTakenWithItsIdTags) {
  // A USLT body in the ID3 layout: a zero text-encoding byte, the language "eng", an empty
  // descriptor ended by zero, then LRC text.
  const std::string body = std::string("\x00" "eng" "\x00", 5) + "[ti:Song]\n[00:01.50]one\n[00:04.20]two\n";
  Open(WithFrames("uslt.mp3", BuildId3Frame("USLT", body)));
  EXPECT_EQ(view.GetEditorText(), L("00000150") + "one\r\n" + L("00000420") + "two\r\n");
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Lyrics read from the USLT frame (LRC text) ");
  ASSERT_NE(LastLrcTags.Find("ti"), nullptr);
  EXPECT_EQ(SharedSyncTable.Count(), 2);
}

TEST_F(FrameLyricsOpenTest, TheSyncTableOfTheLeadingTxxxFrameComesFirst) {
  const std::string source = WithFrames("both_src.mp3", BuildId3Frame("SYLT", BuildSyltBody(kLyrics)));
  // A one-line table at "00010500" (1 minute 5 seconds), packed by BuildSyncBlock and written with
  // the SYLT copy; the editor must take this table and not the SYLT lyrics.
  const std::string stored = "\xA2\xE2" "00010500" "\xA2\xD0\r\ntable line\r\n";
  std::array<unsigned char, kSyncBlockBytes> block{};
  std::string error;
  ASSERT_TRUE(BuildSyncBlock(stored, block, error));
  ASSERT_EQ(SaveSyncMp3File(source, PathIn("both.mp3"), false, block), kSyncMp3Saved);
  Open(PathIn("both.mp3"));
  EXPECT_EQ(view.GetEditorText(), L("00010500") + "table line\r\n");
  EXPECT_NE(view.statusTexts[kPanePrompt], " Lyrics read from the SYLT frame ");
}

TEST_F(FrameLyricsOpenTest, LyricsTooLongForTheEditorAreRefusedWhole) {
  std::string many;
  // Lines are added until the text is more than kMaxEditorTextBytes, so it is over the limit by at
  // least one byte.
  for (int i = 0; many.size() <= kMaxEditorTextBytes; ++i) many += L("00000100") + "line " + std::to_string(i) + "\r\n";
  Open(WithFrames("long.mp3", BuildId3Frame("SYLT", BuildSyltBody(many))));
  ASSERT_EQ(view.messages.size(), 1u);
  // rfind from position 0 checks only that the message begins with this text; the byte counts
  // after it are not compared.
  EXPECT_EQ(view.messages[0].text.rfind(" SYLT Lyrics Size Over: they need ", 0), 0u) << view.messages[0].text;
  EXPECT_EQ(view.GetEditorText(), "");
}

TEST_F(FrameLyricsOpenTest, AFileWithoutLyricsLeavesTheEditorEmptyAndForgetsEarlierIdTags) {
  LastLrcTags.tags = {{"ti", "Earlier Song"}};
  Open(CopyFixture("tagged_v23.mp3", "plain.mp3"));
  EXPECT_EQ(view.GetEditorText(), "");
  EXPECT_EQ(LastLrcTags, LrcTags{});
  EXPECT_FALSE(SharedSyncTable.Present());
}

}  // namespace
}  // namespace vexalo::test
