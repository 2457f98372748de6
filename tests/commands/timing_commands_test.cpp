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
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"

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
  void TearDown() override {
    PlayerState = kStateNoSong;
    TheLyricsHistory().Reset("");
    CommandTest::TearDown();
  }
  void Editor(const std::string& text, int line) {
    view.editorText = text;
    TheLyricsHistory().Reset(text);
    view.PutCaretOnLine(line);
  }

  CommandRegistry registry;
};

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
  ReplaceLyrics(view, TheLyricsHistory(), LongTag("00010002") + "a\r\nbc", EditorPlace{});
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.statusTexts[kPanePrompt], "other");
}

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
  const std::string text = LongTag("00010000") + "a\nb\r" + LongTag("00020000") + "c\r\nd";
  EXPECT_EQ(GroupTagBefore(text, 0), 0u);
  EXPECT_EQ(GroupTagBefore(text, text.find('b')), 0u);
  EXPECT_EQ(GroupTagBefore(text, text.find('d')), text.find("\u00A7", 1));
  EXPECT_EQ(GroupTagBefore("x\r\ny", 3), std::nullopt);
  EXPECT_EQ(LongTagMillis(text, 0), 60'000);
  EXPECT_EQ(LongTagMillis(LongTag("01020304"), 0), 3'723'040);
  EXPECT_EQ(LongTagMillis("\u00A7" "0001x000" "\u00BB", 0), std::nullopt);
}

TEST_F(TimingTest, ReplayStartsThePreRollBeforeTheGroupOnAFrameStart) {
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
  UserSettings().SetInt(kSettingReplayPreRollMs, 1000);
  storedBytes.store(0);
}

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

std::string Word(std::uint32_t ms) { return EditorShortTag(ms); }

// With the caret on a word that has a short tag (or right after it), Alt+arrows move that word,
// kept between the word before (or the line's start) and the word after (or the line's end).
TEST_F(TimingTest, NudgeOnAStampedWordMovesThatWordBetweenItsNeighbours) {
  const std::string line = "intro " + Word(61'020) + "first " + Word(61'500) + "line";
  const std::string text = LongTag("00010000") + line + "\r\n" + LongTag("00010200") + "\r\n" + LongTag("00010300") + "x";
  const std::size_t lineAt = text.find("intro");
  const std::size_t first = text.find("first");
  const struct {
    const char* what;
    std::size_t caret;
    int id;
    std::string expected;  // the lyric line after the press
    const char* status;
  } cases[] = {
      {"inside the first word", first + 2, kIdNudgeLater, "intro " + Word(61'030) + "first " + Word(61'500) + "line",
       " Word Time = 01:01.03 "},
      {"right after the first word", first + 5, kIdNudgeEarlier,
       "intro " + Word(61'010) + "first " + Word(61'500) + "line", " Word Time = 01:01.01 "},
      {"in the second word's tag", text.find(Word(61'500)) + 3, kIdNudgeEarlierMore,
       "intro " + Word(61'020) + "first " + Word(61'400) + "line", " Word Time = 01:01.40 "},
      {"at the end of the line", text.find("line") + 4, kIdNudgeLaterMore,
       "intro " + Word(61'020) + "first " + Word(61'600) + "line", " Word Time = 01:01.60 "},
  };
  for (const auto& c : cases) {
    Editor(text, 0);
    view.caretIndex = view.selectionEnd = static_cast<int>(c.caret);
    registry.Run(c.id);
    EXPECT_EQ(view.editorText.substr(lineAt, c.expected.size()), c.expected) << c.what;
    EXPECT_EQ(view.editorText.substr(0, lineAt), LongTag("00010000")) << c.what << ": the group stays";
    EXPECT_EQ(view.statusTexts[kPanePrompt], c.status) << c.what;
    EXPECT_EQ(view.caretIndex, static_cast<int>(c.caret)) << c.what << ": the caret stays";
  }
  // Clamped: the first word stops at the second word, the second at the line's end (the group
  // without lyric after it), a word never before its group's start.
  Editor(text, 0);
  view.caretIndex = view.selectionEnd = static_cast<int>(first);
  for (int k = 0; k < 8; ++k) registry.Run(kIdNudgeLaterMore);
  EXPECT_EQ(view.editorText, LongTag("00010000") + "intro " + Word(61'500) + "first " + Word(61'500) + "line\r\n" +
                                 LongTag("00010200") + "\r\n" + LongTag("00010300") + "x");
  EXPECT_EQ(view.statusTexts[kPanePrompt], " Word Time = 01:01.50 ");
  registry.Run(kIdEditUndo);  // the presses on one word are one step
  EXPECT_EQ(view.editorText, text);
  view.caretIndex = view.selectionEnd = static_cast<int>(text.find("line"));
  for (int k = 0; k < 8; ++k) registry.Run(kIdNudgeLaterMore);
  EXPECT_NE(view.editorText.find(Word(62'000) + "line"), std::string::npos);
  view.caretIndex = view.selectionEnd = static_cast<int>(first);
  for (int k = 0; k < 12; ++k) registry.Run(kIdNudgeEarlierMore);
  EXPECT_NE(view.editorText.find("intro " + Word(60'000) + "first"), std::string::npos);
  // Where the caret stands on no stamped word (on or right after untimed text, on a tag line),
  // the group moves as before.
  for (std::size_t caret : {lineAt + 2, lineAt + 5, std::size_t{3}}) {
    Editor(text, 0);
    view.caretIndex = view.selectionEnd = static_cast<int>(caret);
    registry.Run(kIdNudgeLater);
    EXPECT_EQ(view.editorText.substr(0, lineAt), LongTag("00010001")) << "caret at " << caret;
    EXPECT_EQ(view.statusTexts[kPanePrompt], " Tag Time = 00:01:00.01 ") << "caret at " << caret;
  }
}

TEST_F(TimingTest, WordTagsAndTheirRoomAreFoundFromTheCaret) {
  const std::string text = LongTag("00000100") + "a " + Word(1'500) + "bc" + Word(1'800) + "d\r\ne " + Word(2'500) +
                           "f\r\n" + LongTag("00000300") + "g";
  const std::size_t b = text.find("bc"), d = text.find('d'), f = text.find('f');
  EXPECT_EQ(WordTagAtCaret(text, text.find("a ")), std::nullopt);  // untimed first word
  EXPECT_EQ(WordTagAtCaret(text, b + 1), b - Word(0).size());
  EXPECT_EQ(WordTagAtCaret(text, d - Word(0).size()), d - Word(0).size());  // right before a tag: that tag
  EXPECT_EQ(WordTagAtCaret(text, d + 1), d - Word(0).size());                // right after the word
  EXPECT_EQ(WordTagAtCaret(text, text.find("e ")), std::nullopt);            // a row of its own
  EXPECT_EQ(WordTagAtCaret(text, 0), std::nullopt);                          // the tag line
  // Neighbours run across the group's rows, up to the next group.
  const WordTagRoom bRoom = WordTagNeighbours(text, b - Word(0).size());
  EXPECT_EQ(bRoom.earliest, 1'000u);
  EXPECT_EQ(bRoom.latest, 1'800u);
  const WordTagRoom dRoom = WordTagNeighbours(text, d - Word(0).size());
  EXPECT_EQ(dRoom.earliest, 1'500u);
  EXPECT_EQ(dRoom.latest, 2'500u);
  const WordTagRoom fRoom = WordTagNeighbours(text, f - Word(0).size());
  EXPECT_EQ(fRoom.earliest, 1'800u);
  EXPECT_EQ(fRoom.latest, 3'000u);
  // Lyrics whose next group comes earlier give the word the whole range.
  const std::string odd = LongTag("00005000") + "a " + Word(51'000) + "b\r\n" + LongTag("00001000") + "c";
  EXPECT_EQ(WordTagNeighbours(odd, odd.find('b') - Word(0).size()).latest, kMaxShortTagMillis);
  // A word already outside its room moves only towards it.
  const std::string late = LongTag("00000100") + "a " + Word(4'000) + "b\r\n" + LongTag("00000300") + "c";
  std::uint32_t ms = 0;
  const std::size_t lateTag = late.find('b') - Word(0).size();
  EXPECT_EQ(NudgeWordTag(late, lateTag, 10, ms), late);
  EXPECT_EQ(ms, 4'000u);
  EXPECT_NE(NudgeWordTag(late, lateTag, -100, ms).find(Word(3'900)), std::string::npos);
  EXPECT_EQ(ms, 3'900u);
}

// F5 on a stamped word replays from the word's time (less the pre-roll); elsewhere from the group.
TEST_F(TimingTest, ReplayOnAStampedWordStartsFromTheWord) {
  SongInfo.frameSeconds.store(1152 / 44100.0);
  SongInfo.frameScale.store(4);
  storedBytes.store(2304 * 2000);
  UserSettings().SetInt(kSettingReplayPreRollMs, 500);
  PlayerState = kStateWholeView;
  WorkerBusy = 1;  // a playback runs, so the replay waits and tells where it will start
  const std::string text = LongTag("00001000") + "a " + Word(12'000) + "b\r\n" + LongTag("00003000") + "c";
  const struct {
    std::size_t caret;
    int millis;
  } cases[] = {{text.find('b'), 12'000}, {text.find('b') + 1, 12'000}, {text.find("a "), 10'000}};
  for (const auto& c : cases) {
    Editor(text, 0);
    view.caretIndex = view.selectionEnd = static_cast<int>(c.caret);
    registry.Run(kIdReplayGroup);
    ASSERT_TRUE(PendingReplayStart().has_value()) << c.caret;
    EXPECT_EQ(*PendingReplayStart(), ReplayStartBytes(c.millis, 500)) << c.caret;
  }
  // F6 still goes to the group before, wherever the caret stands in the line.
  Editor(text, 3);
  view.caretIndex = view.selectionEnd = static_cast<int>(text.find('c'));
  registry.Run(kIdReplayPreviousGroup);
  EXPECT_EQ(*PendingReplayStart(), ReplayStartBytes(10'000, 500));
  WorkerBusy = 0;
  PlayerState = kStateNoSong;
  ReplayTick();  // no song shown: the waiting replay is dropped
  EXPECT_FALSE(ReplayPending());
  UserSettings().SetInt(kSettingReplayPreRollMs, 1000);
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
  registry.Run(kIdEditUndo);
  EXPECT_EQ(view.editorText, text);
  // No: nothing changes.
  view.QueueAnswer(Answer::No);
  registry.Run(kIdAdjustFromCaret);
  EXPECT_EQ(view.editorText, text);
}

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
