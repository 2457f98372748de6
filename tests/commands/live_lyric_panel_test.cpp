/*
 * Drives the live lyric panel through the command registry and direct calls, and reads the shared
 * sync table back through EntryAt. Commands (stamp, undo, redo, adjust, clear, Text Open) change
 * the table at once; typing through Type only marks the panel pending until Tick is given a time a
 * typing pause after the keys. When the lyrics cannot become a table, the last good table stays
 * and the reason goes to the prompt pane once, until the lyrics are a table again. SetUp and
 * TearDown reset the editor globals, sync table, panel and undo history so no state passes from
 * one test to the next.
 */
#include "commands/live_lyric_panel.h"

#include <array>
#include <string>
#include <vector>

#include "command_test_env.h"
#include "commands/lyrics_undo.h"
#include "commands/text_commands.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "form/command_bindings.h"
#include "lyrics/lyrics_editor.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"

namespace vexalo::test {
namespace {

std::string LongTag(const std::string& digits) { return "\u00A7" + digits + "\u00BB\r\n"; }

// The text of the entry that starts at `seconds`, or "-" for none.
std::string EntryAt(std::uint32_t seconds) {
  std::array<unsigned char, 512> out{};
  const int n = FindSyncText(seconds, out);
  return n < 0 ? "-" : std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

class LivePanelTest : public CommandTest {
 protected:
  using Clock = LivePanel::Clock;
  void SetUp() override {
    CommandTest::SetUp();
    LyricsTextBuffer.clear();
    CaretLine = FirstVisibleLine = AutoAdvance = 0;
    ResetAdjustFields(view);
    ResetSyncTable(1);
    TheLivePanel().Reset();
    TheLyricsHistory().Reset("");
    // Binds the commands so that registry.Run reaches their handlers by id in these tests.
    BindCoreCommands(registry);
  }
  void TearDown() override {
    PlayerState = kStateNoSong;
    ResetSyncTable(1);
    TheLivePanel().Reset();
    TheLyricsHistory().Reset("");
    CommandTest::TearDown();
  }
  void Type(const std::string& text) {
    for (char c : text) {
      // Each character goes in at the caret with an empty selection and is reported to
      // OnLyricsTyped on its own, one call for each key.
      view.editorText.insert(static_cast<std::size_t>(view.caretIndex), 1, c);
      view.caretIndex = view.selectionEnd = view.caretIndex + 1;
      OnLyricsTyped(view, TheLyricsHistory());
    }
  }
  std::vector<std::string> PromptTexts() {
    std::vector<std::string> texts;
    // Only prompt-pane writes are kept, in order; an empty string among them means the pane was
    // emptied.
    for (const auto& [pane, text] : view.statusHistory)
      if (pane == kPanePrompt) texts.push_back(text);
    return texts;
  }

  CommandRegistry registry;
};

TEST_F(LivePanelTest, AStampShowsInTheTableAtOnceAndItsUndoTakesItAway) {
  PlayerState = kStateWholeView;
  view.editorText = "first\r\nsecond";
  TheLyricsHistory().Reset(view.editorText);
  // 0 minutes, 3 seconds, 420 ms: the entry at second 3 starts with the hundredths "42".
  PlayTime.Store({0, 3, 420});
  registry.Run(kIdcInsertTimeInfo);
  EXPECT_EQ(EntryAt(3), "42\xA2\xD0\r\nfirst\r\nsecond");
  view.PutCaretOnLine(2);
  PlayTime.Store({0, 7, 0});
  registry.Run(kIdcInsertTimeInfo);
  EXPECT_EQ(EntryAt(3), "42\xA2\xD0\r\nfirst\r\n");
  EXPECT_EQ(EntryAt(7), "00\xA2\xD0\r\nsecond");
  // The undo changes the table at once, with no Tick: the entry at 7 s goes and the entry at 3 s
  // gets "second" back.
  registry.Run(kIdEditUndo);
  EXPECT_EQ(EntryAt(7), "-");
  EXPECT_EQ(EntryAt(3), "42\xA2\xD0\r\nfirst\r\nsecond");
  registry.Run(kIdEditRedo);
  EXPECT_EQ(EntryAt(7), "00\xA2\xD0\r\nsecond");
}

TEST_F(LivePanelTest, TypingIsFollowedOnlyAfterAPause) {
  view.editorText = LongTag("00000100");
  view.caretIndex = view.selectionEnd = static_cast<int>(view.editorText.size());
  TheLyricsHistory().Reset(view.editorText);
  Type("words");
  EXPECT_TRUE(TheLivePanel().Pending());
  EXPECT_EQ(EntryAt(1), "-");
  // Tick is given the time, so the pause is tested without waiting: nothing is rebuilt at the
  // typing instant, and the rebuild happens at exactly kPanelTypingPause later.
  const auto t = Clock::now();
  TheLivePanel().Tick(view, t);
  EXPECT_EQ(EntryAt(1), "-");  // typed this instant
  TheLivePanel().Tick(view, t + kPanelTypingPause);
  EXPECT_EQ(EntryAt(1), "00\xA2\xD0\r\nwords");
  EXPECT_FALSE(TheLivePanel().Pending());
}

TEST_F(LivePanelTest, EditorClearEmptiesThePanelAndAdjustMovesItsTimes) {
  view.editorText = LongTag("00000500") + "old song";
  TheLyricsHistory().Reset(view.editorText);
  view.SetControlText(kIdcAdjustSeconds, "3");
  // Yes answers the question Adjust asks; a shift of 3 seconds moves the entry from 5 s to 8 s.
  view.QueueAnswer(Answer::Yes);
  registry.Run(kIdcAdjust);
  EXPECT_EQ(EntryAt(5), "-");
  EXPECT_EQ(EntryAt(8), "00\xA2\xD0\r\nold song");
  // Marks the panel as showing a lyric, so the clear can be seen setting it back to 0.
  LyricPanelFresh = 1;
  view.QueueAnswer(Answer::Yes);
  registry.Run(kIdEditorClear);
  EXPECT_FALSE(SharedSyncTable.Present());
  EXPECT_EQ(EntryAt(8), "-");
  EXPECT_EQ(LyricPanelFresh.load(), 0);  // the panel's old lyric is cleared too
  EXPECT_TRUE(PromptTexts().empty());
}

TEST_F(LivePanelTest, LyricsThatCannotBecomeATableKeepTheLastGoodOneAndSayWhyOnce) {
  view.editorText = LongTag("00000200") + "verse";
  TheLyricsHistory().Reset(view.editorText);
  TheLivePanel().LyricsChanged(view, LyricsChangeKind::Command);
  ASSERT_EQ(EntryAt(2), "00\xA2\xD0\r\nverse");
  // A title typed above the first tag: the text no longer begins with one.
  view.caretIndex = view.selectionEnd = 0;
  // After this the text begins with "Title" and no longer with a time tag.
  Type("Title\r\n");
  // The rebuild fails with kTextDataError000, and the entry at 2 s stays from the last good table.
  TheLivePanel().Tick(view, Clock::now() + kPanelTypingPause);
  EXPECT_EQ(EntryAt(2), "00\xA2\xD0\r\nverse");
  ASSERT_EQ(PromptTexts().size(), 1u);
  EXPECT_EQ(PromptTexts()[0], " " + PanelWillNotFollowText(kTextDataError000) + " ");
  Type("more");
  TheLivePanel().Tick(view, Clock::now() + kPanelTypingPause);
  EXPECT_EQ(PromptTexts().size(), 1u);  // said once
  // Mended: the table follows again, and a later error is told again.
  registry.Run(kIdEditUndo);
  registry.Run(kIdEditUndo);
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.editorText, LongTag("00000200") + "verse");
  EXPECT_EQ(EntryAt(2), "00\xA2\xD0\r\nverse");
  // The warning goes as soon as the lyrics are a table again: the pane is emptied (the window
  // then shows its idle prompt).
  ASSERT_EQ(PromptTexts().size(), 2u);
  EXPECT_EQ(PromptTexts()[1], "");
  // Breaking the text again is told again, which makes a third prompt write.
  view.caretIndex = view.selectionEnd = 0;
  Type("X");
  TheLivePanel().Tick(view, Clock::now() + kPanelTypingPause);
  EXPECT_EQ(PromptTexts().size(), 3u);
}

// Text Open of untimed lyrics takes the old lyrics' line off the panel too.
TEST_F(LivePanelTest, TextOpenOfUntimedLyricsEmptiesThePanel) {
  view.editorText = LongTag("00000200") + "old verse";
  TheLyricsHistory().Reset(view.editorText);
  TheLivePanel().LyricsChanged(view, LyricsChangeKind::Command);
  ASSERT_TRUE(SharedSyncTable.Present());
  // Puts a line on the panel so the test can see Text Open take it away.
  LyricPanelText.Set("old verse");
  const std::string path = PathIn("plain.txt");
  Put(path, "new words\r\nwithout times\r\n");
  // No answers the question about saving the old lyrics, so the open goes on without a save.
  view.QueueAnswer(Answer::No);  // the unsaved old lyrics
  view.QueueFile(Choose(path));
  ASSERT_TRUE(registry.Run(kIdTextOpen));
  EXPECT_EQ(view.editorText, "new words\r\nwithout times\r\n");
  EXPECT_FALSE(SharedSyncTable.Present());
  EXPECT_EQ(LyricPanelText.Get(), "");
}

TEST_F(LivePanelTest, LyricsWithoutAnyTagLeaveNoTable) {
  view.editorText = LongTag("00000200") + "verse";
  TheLyricsHistory().Reset(view.editorText);
  TheLivePanel().LyricsChanged(view, LyricsChangeKind::Command);
  ASSERT_TRUE(SharedSyncTable.Present());
  // Text with no time tag at all empties the table rather than failing, so no warning reaches the
  // prompt pane.
  ReplaceLyrics(view, TheLyricsHistory(), "verse without a time", EditorPlace{});
  EXPECT_EQ(RebuildPanelTable(view.editorText).result, PanelTableResult::Emptied);
  EXPECT_FALSE(SharedSyncTable.Present());
  EXPECT_TRUE(PromptTexts().empty());
}

}  // namespace
}  // namespace vexalo::test
