/*
 * Tests the timing commands run through a CommandRegistry. Nudges move the long tag of the caret's
 * group by 10 or 100 ms, with one undo step per group, and the Tag Time read-out follows undo and
 * redo. Other tests cover group-tag lookup and tag parsing, and replaying a group from a pre-roll
 * on a frame boundary. Time Adjust is tested limited to a selection or to the caret onward. SetUp
 * clears the lyrics state, resets the adjust fields and undo history, and binds the core commands.
 * Editor then loads a text as the history's base and puts the caret on a line.
 */
#include "commands/timing_commands.h"

#include <string>

#include "command_test_env.h"
#include "commands/lyrics_undo.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "common/settings.h"
#include "form/command_bindings.h"
#include "form/command_table.h"
#include "lyrics/lyrics_editor.h"
#include "playback/transport.h"

namespace vexalo::test {
namespace {

std::string LongTag(const std::string& digits) { return "\u00A7" + digits + "\u00BB\r\n"; }

class TimingTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    LyricsTextBuffer.clear();
    CaretLine = FirstVisibleLine = AutoAdvance = 0;
    ResetAdjustFields(view);
    TheLyricsHistory().Reset("");
    BindCoreCommands(registry);
  }
  // Returns the player to no song and empties the history, so state left by a replay test does not
  // carry into the next.
  void TearDown() override {
    PlayerState = kStateNoSong;
    TheLyricsHistory().Reset("");
    CommandTest::TearDown();
  }
  // Resetting the history to the text makes it the state that undo returns to.
  void Editor(const std::string& text, int line) {
    view.editorText = text;
    TheLyricsHistory().Reset(text);
    view.PutCaretOnLine(line);
  }

  CommandRegistry registry;
};

// The caret on b still belongs to the 1:00.00 group, so that group's tag moves: 10 ms earlier
// gives 00:59.99, and 100 ms later gives 1:00.10. The read-out shows the new time as
// hours:minutes:seconds.hundredths.
TEST_F(TimingTest, NudgeMovesTheCaretGroupsTagAndSaysTheNewTime) {
  const std::string text = LongTag("00010000") + "a\r\nb\r\n" + LongTag("00020000") + "c";
  const struct {
    int id;
    const char* digits;
    const char* status;
  } cases[] = {
      {kIdNudgeEarlier, "00005999", " Tag Time = 00:00:59.99 "},
      {kIdNudgeLater, "00010001", " Tag Time = 00:01:00.01 "},
      {kIdNudgeEarlierMore, "00005990", " Tag Time = 00:00:59.90 "},
      {kIdNudgeLaterMore, "00010010", " Tag Time = 00:01:00.10 "},
  };
  for (const auto& c : cases) {
    Editor(text, 2);  // "b", the first group's second line
    registry.Run(c.id);
    EXPECT_EQ(view.editorText, LongTag(c.digits) + "a\r\nb\r\n" + LongTag("00020000") + "c") << c.id;
    EXPECT_EQ(view.statusTexts[kPanePrompt], c.status);
    EXPECT_EQ(view.caretIndex, view.EditorLineIndex(2));  // the caret stays
  }
}

// Undo and redo of nudges bring the Tag Time read-out along with the tag.
TEST_F(TimingTest, TheNudgeReadOutFollowsUndoAndRedo) {
  // Two later presses give 1:00.02, and one undo returns to 1:00.00, because both presses form one
  // step.
  Editor(LongTag("00010000") + "a\r\nb", 1);
  registry.Run(kIdNudgeLater);
  registry.Run(kIdNudgeLater);
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Tag Time = 00:01:00.02 ");
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.editorText, LongTag("00010000") + "a\r\nb");
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Tag Time = 00:01:00.00 ");
  registry.Run(kIdEditRedo);
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Tag Time = 00:01:00.02 ");
  // An undo that is no change of one tag's time leaves the pane alone.
  view.statusTexts[kPanePrompt] = "other";
  // This replacement only turns the lyric b into bc and keeps the tag at 1:00.02, so undoing it
  // changes no tag time.
  ReplaceLyrics(view, TheLyricsHistory(), LongTag("00010002") + "a\r\nbc", EditorPlace{});
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.statusTexts[kPanePrompt], "other");
}

// 0.05 s less 100 ms clamps to zero. A further press changes nothing and adds no undo step, yet
// still reports the time. Then 99:59:59.95 plus 100 ms clamps to 99:59:59.99.
TEST_F(TimingTest, NudgeStopsAtZeroAndAtTheLastTimeATagShows) {
  Editor(LongTag("00000005") + "a", 1);
  registry.Run(kIdNudgeEarlierMore);
  EXPECT_EQ(view.editorText, LongTag("00000000") + "a");
  const std::size_t steps = TheLyricsHistory().UndoCount();
  registry.Run(kIdNudgeEarlier);  // already at zero: nothing changes, no step
  EXPECT_EQ(view.editorText, LongTag("00000000") + "a");
  EXPECT_EQ(TheLyricsHistory().UndoCount(), steps);
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Tag Time = 00:00:00.00 ");
  Editor(LongTag("99595995") + "a", 0);
  registry.Run(kIdNudgeLaterMore);
  EXPECT_EQ(view.editorText, LongTag("99595999") + "a");
}

TEST_F(TimingTest, PressesOnOneGroupAreOneUndoStepAndAnotherGroupStartsAnother) {
  const std::string text = LongTag("00010000") + "a\r\n" + LongTag("00020000") + "b";
  Editor(text, 1);
  registry.Run(kIdNudgeLater);
  registry.Run(kIdNudgeLater);
  registry.Run(kIdNudgeLaterMore);
  view.PutCaretOnLine(3);
  registry.Run(kIdNudgeEarlier);
  EXPECT_EQ(view.editorText, LongTag("00010012") + "a\r\n" + LongTag("00015999") + "b");
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.editorText, LongTag("00010012") + "a\r\n" + LongTag("00020000") + "b");
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.editorText, text);
}

TEST_F(TimingTest, NudgeAboveTheFirstTagChangesNothingAndSaysWhy) {
  Editor("title\r\n" + LongTag("00010000") + "a", 0);
  registry.Run(kIdNudgeLater);
  EXPECT_EQ(view.editorText, "title\r\n" + LongTag("00010000") + "a");
  EXPECT_EQ(view.statusTexts[kPanePrompt], kNoGroupText);
  EXPECT_FALSE(TheLyricsHistory().CanUndo());
}

TEST_F(TimingTest, GroupTagsAreFoundUpwardsThroughEveryLineBreak) {
  // The breaks are a lone line feed, a lone carriage return and a CR LF pair, so the upward search
  // must treat all three as line ends. GroupTagBefore returns the byte offset of the tag's opening
  // mark, and searching from offset 1 finds the second tag's mark.
  const std::string text = LongTag("00010000") + "a\nb\r" + LongTag("00020000") + "c\r\nd";
  EXPECT_EQ(GroupTagBefore(text, 0), 0u);
  EXPECT_EQ(GroupTagBefore(text, text.find('b')), 0u);
  EXPECT_EQ(GroupTagBefore(text, text.find('d')), text.find("\u00A7", 1));
  EXPECT_EQ(GroupTagBefore("x\r\ny", 3), std::nullopt);
  // 01020304 is 1 h 2 min 3.04 s, which is 3,600,000 + 120,000 + 3,040 = 3,723,040 ms. A non-digit
  // inside the tag gives no value.
  EXPECT_EQ(LongTagMillis(text, 0), 60'000);
  EXPECT_EQ(LongTagMillis(LongTag("01020304"), 0), 3'723'040);
  EXPECT_EQ(LongTagMillis("\u00A7" "0001x000" "\u00BB", 0), std::nullopt);
}

TEST_F(TimingTest, ReplayStartsThePreRollBeforeTheGroupOnAFrameStart) {
  // At 1152/44100 s a frame lasts about 26.12 ms and takes 2304 stored bytes. 10,000 ms less a
  // 1,000 ms pre-roll is 9,000 ms, or 344 whole frames, so the start is 344 times 2304 = 792,576
  // bytes. A start before zero clamps to 0, and one past the stored bytes gives two bytes before
  // their end.
  SongInfo.frameSeconds.store(1152 / 44100.0);
  SongInfo.frameScale.store(4);
  storedBytes.store(2304 * 1000);  // 1000 frames, 26.1 s
  const double frameMs = 1152 / 44.1;
  EXPECT_EQ(ReplayStartBytes(10'000, 1000), static_cast<std::uint64_t>(9'000 / frameMs) * 2304);
  EXPECT_EQ(ReplayStartBytes(10'000, 0), static_cast<std::uint64_t>(10'000 / frameMs) * 2304);
  EXPECT_EQ(ReplayStartBytes(500, 1000), 0u);  // clamped at the song's start
  EXPECT_EQ(ReplayStartBytes(600'000, 1000), 2304u * 1000 - 2);  // past the end: the last sample
  storedBytes.store(0);
}

// With a playback running (WorkerBusy is 1), a replay sends Stop and stays pending. ReplayTick
// starts nothing while the worker is still busy.
TEST_F(TimingTest, ReplayDuringAPlaybackStopsItAndWaitsForItsEnd) {
  SongInfo.frameSeconds.store(1152 / 44100.0);
  SongInfo.frameScale.store(4);
  storedBytes.store(2304 * 2000);
  UserSettings().SetInt(kSettingReplayPreRollMs, 2000);
  PlayerState = kStateWholeView;
  WorkerBusy = 1;  // a playback runs
  Editor(LongTag("00001000") + "a\r\n" + LongTag("00003000") + "b", 3);
  registry.Run(kIdReplayPreviousGroup);
  EXPECT_EQ(TransportCommand.load(), kCmdStop);
  EXPECT_TRUE(ReplayPending());
  ReplayTick();  // still playing: nothing starts
  EXPECT_TRUE(ReplayPending());
  EXPECT_EQ(WorkerBusy.load(), 1);
  // Nothing to replay above the first tag: said, and nothing stops.
  TransportCommand = kCmdNone;
  Editor("title\r\n" + LongTag("00001000") + "a", 0);
  registry.Run(kIdReplayGroup);
  EXPECT_EQ(TransportCommand.load(), kCmdNone);
  EXPECT_EQ(view.statusTexts[kPanePrompt], kNoGroupText);
  // While decoding nothing is touched.
  Decoding = 1;
  Editor(LongTag("00001000") + "a", 1);
  registry.Run(kIdReplayGroup);
  EXPECT_EQ(TransportCommand.load(), kCmdNone);
  Decoding = 0;
  WorkerBusy = 0;
  // The pre-roll goes back to 1000 and storedBytes back to 0 once the test is done.
  UserSettings().SetInt(kSettingReplayPreRollMs, 1000);
  storedBytes.store(0);
}

// Only an offset on a tag line replays. The offset of a does nothing, while the offset of the
// second tag's opening mark sends Stop and leaves a replay pending.
TEST_F(TimingTest, ADoubleClickReplaysOnlyFromATagLine) {
  SongInfo.frameSeconds.store(1152 / 44100.0);
  SongInfo.frameScale.store(4);
  storedBytes.store(2304 * 2000);
  PlayerState = kStateWholeView;
  WorkerBusy = 1;  // a playback runs, so the replay waits for it and shows as Stop
  const std::string text = LongTag("00001000") + "a\r\n" + LongTag("00003000") + "b";
  Editor(text, 1);
  ReplayGroupAtLine(view, text.find('a'));  // a lyric line: nothing
  EXPECT_EQ(TransportCommand.load(), kCmdNone);
  ReplayGroupAtLine(view, text.find("\u00A7", 1));
  EXPECT_EQ(TransportCommand.load(), kCmdStop);
  EXPECT_TRUE(ReplayPending());
  WorkerBusy = 0;
  storedBytes.store(0);
}

TEST_F(TimingTest, AdjustShiftsOnlyTheSelectedGroupsWhenTheSelectionHoldsATag) {
  const std::string text = LongTag("00010000") + "a\r\n" + LongTag("00020000") + "b\r\n" + LongTag("00030000") + "c";
  view.SetControlText(kIdcAdjustSeconds, "2");
  view.SetControlText(kIdcAdjustTenths, "5");
  // From inside "a" to inside the second tag's line: the lines of the second tag and "a".
  Editor(text, 1);
  view.caretIndex = view.EditorLineIndex(1);
  view.selectionEnd = view.EditorLineIndex(2) + 3;
  view.QueueAnswer(Answer::Yes);
  registry.Run(kIdcAdjust);
  EXPECT_EQ(view.messages.back().text, "Time Adjust = +2.5 (1 of 3 time tags)");
  EXPECT_EQ(view.editorText, LongTag("00010000") + "a\r\n" + LongTag("00020250") + "b\r\n" + LongTag("00030000") + "c");
  // A selection inside one lyric line holds no tag: every group moves, as without one.
  Editor(text, 1);
  // A one-byte selection within a holds no tag, so all three groups shift and the prompt shows no
  // count.
  view.selectionEnd = view.caretIndex + 1;
  view.QueueAnswer(Answer::Yes);
  registry.Run(kIdcAdjust);
  EXPECT_EQ(view.messages.back().text, "Time Adjust = +2.5");
  EXPECT_EQ(view.editorText, LongTag("00010250") + "a\r\n" + LongTag("00020250") + "b\r\n" + LongTag("00030250") + "c");
}

TEST_F(TimingTest, AdjustFromCaretMovesTheCaretsGroupAndEveryLaterOne) {
  const std::string text = LongTag("00010000") + "a\r\n" + LongTag("00020000") + "b\r\nb2\r\n" + LongTag("00030000") + "c";
  view.SetControlText(kIdcAdjustSeconds, "1");
  view.SetControlText(kIdcAdjustTenths, "0");
  // The checks are set and the minus command run so that the adjust reads the sign as minus.
  view.SetChecked(kIdcAdjustPlus, false);
  view.SetChecked(kIdcAdjustMinus, true);
  registry.Run(kIdcAdjustMinus);
  Editor(text, 4);  // "b2"
  view.QueueAnswer(Answer::Yes);
  registry.Run(kIdAdjustFromCaret);
  EXPECT_EQ(view.messages.back().text, "Time Adjust = -1.0 (2 of 3 time tags)");
  EXPECT_EQ(view.editorText,
            LongTag("00010000") + "a\r\n" + LongTag("00015900") + "b\r\nb2\r\n" + LongTag("00025900") + "c");
  EXPECT_EQ(view.caretIndex, view.EditorLineIndex(4));
  // One undo reverts both tags, so the whole adjust is a single step.
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.editorText, text);
  // No: nothing changes.
  view.QueueAnswer(Answer::No);
  registry.Run(kIdAdjustFromCaret);
  EXPECT_EQ(view.editorText, text);
}

// Each nudge and replay command must exist, have that key as its first key and be scoped to the
// window. The key must also appear in the shortcut list text followed by a space.
TEST(TimingKeys, NudgeAndReplayKeysAreWindowKeysInTheShortcutList) {
  const struct {
    int id;
    const char* key;
  } keys[] = {{kIdNudgeEarlier, "Alt+Up"},          {kIdNudgeLater, "Alt+Down"},
              {kIdNudgeEarlierMore, "Alt+Shift+Up"}, {kIdNudgeLaterMore, "Alt+Shift+Down"},
              {kIdReplayGroup, "F5"},               {kIdReplayPreviousGroup, "F6"}};
  const std::string list = ShortcutListText();
  for (const auto& k : keys) {
    const CommandSpec* item = FindCommand(k.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(KeyText(item->keys[0]), k.key);
    EXPECT_EQ(item->keys[0].scope, KeyScope::Window);
    EXPECT_NE(list.find(k.key + std::string(" ")), std::string::npos) << k.key;
  }
}

}  // namespace
}  // namespace vexalo::test
