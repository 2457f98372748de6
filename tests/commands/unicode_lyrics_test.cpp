// Lyrics in every script through the editor's commands: stamped, adjusted, timed inside a line,
// undone, followed by the lyric panel, and saved as LRC and SRT whole, while the SyncText save
// refuses what CP949 cannot hold and writes nothing.
#include <array>
#include <string>
#include <vector>

#include "command_test_env.h"
#include "commands/editor_commands.h"
#include "commands/live_lyric_panel.h"
#include "commands/lyrics_undo.h"
#include "commands/text_commands.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "form/command_bindings.h"
#include "lyrics/lyrics_editor.h"
#include "sync/sync_table.h"

namespace vexalo::test {
namespace {

// One line of each script, as the window test types them.
const std::vector<std::string> kScripts = {
    "Crème brûlée, niño, Straße",  // Latin with diacritics
    "Привет, как дела",             // Cyrillic
    "Καλημέρα κόσμε",               // Greek
    "你好吗 我很好",                // Chinese
    "こんにちは カタカナ",          // Japanese
    "안녕하세요 사랑해",            // Korean
    "مرحبا بالعالم",                // Arabic
    "🎵 la la 😀",                  // emoji
};

std::string L(const char* digits) { return "\u00A7" + std::string(digits) + "\u00BB\r\n"; }

class UnicodeLyricsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    LyricsTextBuffer.clear();
    CaretLine = FirstVisibleLine = 0;
    AutoAdvance = 1;
    ResetAdjustFields(view);
    ResetSyncTable(1);
    TheLivePanel().Reset();
    BindCoreCommands(registry);
    view.SetChecked(kIdcAutoAdvance, true);
  }
  void TearDown() override {
    PlayerState = kStateNoSong;
    AutoAdvance = 0;
    ResetSyncTable(1);
    TheLyricsHistory().Reset("");
    CommandTest::TearDown();
  }
  std::string Joined() const {
    std::string text;
    for (const std::string& line : kScripts) text += line + "\r\n";
    return text;
  }
  std::string PanelLyricAt(int millis) {
    std::array<unsigned char, kLyricPanelBytes> panel{};
    if (FormatLyricPanelBetween(millis - 1, millis, panel) < 0) return "-";
    return std::string(reinterpret_cast<const char*>(panel.data()) + 16);
  }

  CommandRegistry registry;
};

TEST_F(UnicodeLyricsTest, EveryScriptIsStampedAdjustedFollowedAndUndone) {
  view.editorText = Joined();
  TheLyricsHistory().Reset(view.editorText);
  PlayerState = kStateWholeView;
  // Auto Advance walks from one lyric line to the next: each stamp one second later.
  for (int k = 0; k < static_cast<int>(kScripts.size()); ++k) {
    PlayTime.Store({0, k + 1, 0});
    registry.Run(kIdcInsertTimeInfo);
  }
  std::string stamped;
  for (int k = 0; k < static_cast<int>(kScripts.size()); ++k) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "0000%02d00", k + 1);
    stamped += L(digits) + kScripts[static_cast<std::size_t>(k)] + "\r\n";
  }
  ASSERT_EQ(view.editorText, stamped);
  // The lyric panel follows each stamp at once, in the script it was written in.
  EXPECT_EQ(PanelLyricAt(7000), "مرحبا بالعالم\r\n");
  EXPECT_EQ(PanelLyricAt(8000), "🎵 la la 😀\r\n");

  // Adjust moves every tag and leaves every character as it was.
  view.SetControlText(kIdcAdjustSeconds, "2");
  view.QueueAnswer(Answer::Yes);
  registry.Run(kIdcAdjust);
  EXPECT_EQ(view.editorText.substr(0, 14 + kScripts[0].size()), L("00000300") + kScripts[0]);
  EXPECT_NE(view.editorText.find(L("00001000") + "🎵 la la 😀"), std::string::npos);
  EXPECT_EQ(PanelLyricAt(10'000), "🎵 la la 😀\r\n");

  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.editorText, stamped);
}

TEST_F(UnicodeLyricsTest, SideTimeGoesInAfterAWideCharacterWhole) {
  view.editorText = L("00000100") + "사랑😀해\r\n";
  TheLyricsHistory().Reset(view.editorText);
  PlayerState = kStateWindowView;
  WindowStart.Store({0, 2, 500});
  // The caret after 😀: 14 bytes of tag, 6 of 사랑, 4 of the emoji.
  view.caretIndex = view.selectionEnd = 24;
  registry.Run(kIdcSideTimeButton);
  EXPECT_EQ(view.editorText, L("00000100") + "사랑😀«000250»해\r\n");
  EXPECT_EQ(view.clipboard, "«000250»");
}

TEST_F(UnicodeLyricsTest, LrcAndSrtHoldEveryScriptAndSyncTextRefusesWhatCp949CannotHold) {
  std::string lyrics;
  for (std::size_t k = 0; k < kScripts.size(); ++k) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "0000%02d00", static_cast<int>(k) + 1);
    lyrics += L(digits) + kScripts[k] + "\r\n";
  }
  view.editorText = lyrics;
  FileChoice lrc = Choose(PathIn("song.lrc"));
  lrc.filterIndex = 1;
  view.QueueFile(lrc);
  OnTextSave();
  std::string expected;
  for (std::size_t k = 0; k < kScripts.size(); ++k)
    expected += "[00:0" + std::to_string(k + 1) + ".00]" + kScripts[k] + "\r\n";
  EXPECT_EQ(Get(PathIn("song.lrc")), expected);
  FileChoice srt = Choose(PathIn("song.srt"));
  srt.filterIndex = 5;
  view.QueueFile(srt);
  OnTextSave();
  EXPECT_NE(Get(PathIn("song.srt")).find("8\r\n00:00:08,000 --> 00:00:13,000\r\n🎵 la la 😀\r\n"), std::string::npos);
  EXPECT_TRUE(view.messages.empty());

  view.QueueFile(Choose(PathIn("song.snc")));
  OnTextSave();
  // è is the first character CP949 does not hold: line 2, column 3 of "Crème".
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"23 characters have no CP949 form, the first 'è' on line 2, "
                                                     "column 3: save as LRC, or change them"});
  EXPECT_FALSE(fs::exists(PathIn("song.snc")));
}

}  // namespace
}  // namespace vexalo::test
