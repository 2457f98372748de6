/*
 * Checks that each command that changes the lyrics editor leaves exactly one step in the shared
 * lyrics history, and that undo and redo bring back the text, LyricsTextBuffer, caret, selection,
 * scroll and Word Time pane. The fixture makes a TypingView the active view, clears the shared
 * editor globals and resets the history to empty text, then binds the core commands into a
 * registry. Tests run commands by control id through that registry and read Edit Undo and Redo
 * state through CommandEnabled. TearDown waits for the worker first, so work a test started in the
 * background is done before the history is reset.
 */
#include "commands/lyrics_undo.h"

#include <array>
#include <string>
#include <vector>

#include "command_test_env.h"
#include "commands/editor_commands.h"
#include "commands/mp3_open_command.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "common/worker.h"
#include "form/command_bindings.h"
#include "form/command_table.h"
#include "lyrics/lyrics_editor.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "syncmp3/syncmp3_file.h"

namespace vexalo::test {
namespace {

// Builds a line-leading time tag as the editor shows it: eight digits between two 2-byte UTF-8
// marks, then CRLF, 14 bytes in all; a play time of {1, 5, 730} gives the digits 00010573.
std::string LongTag(const std::string& digits) { return "\u00A7" + digits + "\u00BB\r\n"; }

// The window raises a change notification for every edit the user makes; so does its paste.
class TypingView : public LoggingView {
 public:
  // The paste notifies once after the whole clipboard is in, so
  // TypingUndoesWordByWordAndAPasteWhole undoes " pasted" in one step.
  void EditorPaste() override {
    ScriptedViewPort::EditorPaste();
    OnLyricsTyped(*this, TheLyricsHistory());
  }
};

class UndoTest : public CommandTest {
 protected:
  // SetUp resets the history to "", so a test that types without calling Reset has empty text as
  // its first state.
  void SetUp() override {
    CommandTest::SetUp();
    ActiveView = &typing;
    LyricsTextBuffer.clear();
    // These globals are shared with the commands under test and would otherwise carry over from
    // the previous test.
    CaretLine = FirstVisibleLine = EditorHasFocus = CtrlKeyDown = AutoAdvance = 0;
    ResetAdjustFields(typing);
    TheLyricsHistory().Reset("");
    BindCoreCommands(registry);
  }
  // The worker is waited for first, so a background open cannot touch the editor or the history
  // after they are reset.
  void TearDown() override {
    WaitForWorker();
    PlayerState = kStateNoSong;
    TheLyricsHistory().Reset("");
    CommandTest::TearDown();
  }

  // Puts a text into the editor as if the user had typed it (one notification per character).
  void TypeAtCaret(const std::string& text) {
    // Each character is inserted at the caret, the caret moves past it with nothing selected, and
    // one notification follows; the history still groups these into word steps, so "one two"
    // undoes to "one ".
    for (char c : text) {
      typing.editorText.insert(static_cast<std::size_t>(typing.caretIndex), 1, c);
      typing.caretIndex = typing.selectionEnd = typing.caretIndex + 1;
      OnLyricsTyped(typing, TheLyricsHistory());
    }
  }
  // Fails the test when the registry does not run the id, and prints the id.
  void Run(int id) { ASSERT_TRUE(registry.Run(id)) << id; }
  // FindCommand's result is dereferenced unchecked, so the id must be a registered command.
  bool Enabled(int id) { return CommandEnabled(*FindCommand(id), CurrentCommandContext()); }

  TypingView typing;
  CommandRegistry registry;
};

TEST_F(UndoTest, AStampIsOneStepAndUndoRedoBringBackTextCaretAndScroll) {
  // A stamp needs a song; with no song, Insert Time Info changes nothing, as
  // CommandsThatChangeNothingLeaveNoStep shows.
  PlayerState = kStateWholeView;
  PlayTime.Store({1, 5, 730});
  const std::string lines = "l0\r\nl1\r\nl2\r\nl3\r\nl4";
  typing.editorText = lines;
  TheLyricsHistory().Reset(lines);
  typing.PutCaretOnLine(3);
  typing.firstVisibleLine = 2;
  // Right after Reset the history holds no step.
  EXPECT_FALSE(Enabled(kIdEditUndo));
  Run(kIdcInsertTimeInfo);
  const std::string stamped = "l0\r\nl1\r\nl2\r\n" + LongTag("00010573") + "l3\r\nl4";
  ASSERT_EQ(typing.editorText, stamped);
  EXPECT_TRUE(Enabled(kIdEditUndo));
  EXPECT_FALSE(Enabled(kIdEditRedo));

  // Undo restores the caret and scroll from before the stamp, not the ones current when undo runs.
  typing.PutCaretOnLine(0);  // the user looks elsewhere
  typing.firstVisibleLine = 0;
  Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, lines);
  EXPECT_EQ(LyricsTextBuffer, lines);
  EXPECT_EQ(typing.caretIndex, typing.EditorLineIndex(3));
  EXPECT_EQ(typing.firstVisibleLine, 2);
  EXPECT_TRUE(Enabled(kIdEditRedo));

  Run(kIdEditRedo);
  EXPECT_EQ(typing.editorText, stamped);
  EXPECT_EQ(LyricsTextBuffer, stamped);
  // The stamp left the caret at the stamped lyric with nothing selected; redo puts it back there.
  EXPECT_EQ(typing.caretIndex, typing.EditorLineIndex(4));
  EXPECT_EQ(typing.selectionEnd, typing.caretIndex);
  EXPECT_EQ(typing.firstVisibleLine, 2);
}

// The Word Time read-out follows an undo or redo of a word's stamp: the restored time, or nothing
// once the word's tag is gone; a change of no word tag leaves the pane alone.
TEST_F(UndoTest, TheWordTimeReadOutFollowsUndoAndRedo) {
  const std::string line = LongTag("00000100") + "hello ";
  // Word tags hold six digits between two marks; 000281 shows in the pane as 00:02.81.
  const std::string plain = line + "world", stamped = line + "\u00AB" "000281\u00BB" "world",
                    moved = line + "\u00AB" "000291\u00BB" "world";
  typing.editorText = plain;
  TheLyricsHistory().Reset(plain);
  // Two ReplaceLyrics calls make two steps: plain to stamped, then stamped to moved.
  ReplaceLyrics(typing, TheLyricsHistory(), stamped, EditorPlace{});
  ReplaceLyrics(typing, TheLyricsHistory(), moved, EditorPlace{});
  struct Step {
    int id;
    const std::string& text;
    const char* pane;
  } steps[] = {
      {kIdEditUndo, stamped, " Word Time = 00:02.81 "},
      {kIdEditUndo, plain, ""},
      {kIdEditRedo, stamped, " Word Time = 00:02.81 "},
      {kIdEditRedo, moved, " Word Time = 00:02.91 "},
  };
  // The pane is set to a wrong time before each step, so a match proves the undo or redo wrote it;
  // an empty expected pane means the tag is gone and the pane was cleared.
  for (const Step& s : steps) {
    typing.SetStatusText(kPanePrompt, " Word Time = 00:09.99 ");
    Run(s.id);
    EXPECT_EQ(typing.editorText, s.text);
    EXPECT_EQ(typing.statusTexts[kPanePrompt], s.pane);
  }
  // This change only appends text after the word tag, so undoing it must leave the pane as it was.
  ReplaceLyrics(typing, TheLyricsHistory(), moved + " again", EditorPlace{});
  typing.SetStatusText(kPanePrompt, "other");
  Run(kIdEditUndo);
  EXPECT_EQ(typing.statusTexts[kPanePrompt], "other");
}

TEST_F(UndoTest, EveryCommandThatChangesTheLyricsIsOneStepBackAndForth) {
  // Each entry is a state the history must return to; the first is the empty text from SetUp.
  std::vector<std::string> texts{""};
  TypeAtCaret("hello world\r\nsecond");
  // Typing makes one step per word: "hello ", then "hello world\r\n", then the whole text.
  texts.push_back(typing.editorText.substr(0, 6));  // "hello " and then each word
  texts.push_back("hello world\r\n");
  texts.push_back(typing.editorText);

  const std::string file = PathIn("song.snc");
  // The file holds the stored form; opening it gives the editor form expected next.
  Put(file, "\xA2\xE2" "00000500" "\xA2\xD0\r\nopened line\r\nnext line");
  // Queued answers are used in order: No to saving the typed text, then the file to open.
  typing.QueueAnswer(Answer::No);  // the save question first
  typing.QueueFile(Choose(file));
  Run(kIdTextOpen);
  texts.push_back(LongTag("00000500") + "opened line\r\nnext line");
  ASSERT_EQ(typing.editorText, texts.back());

  PlayerState = kStateWholeView;
  PlayTime.Store({0, 9, 100});
  typing.PutCaretOnLine(2);
  Run(kIdcInsertTimeInfo);
  texts.push_back(LongTag("00000500") + "opened line\r\n" + LongTag("00000910") + "next line");
  ASSERT_EQ(typing.editorText, texts.back());

  PlayerState = kStateWindowView;
  WindowStart.Store({0, 12, 345});
  // Byte 15 falls inside "opened line", just past the 14-byte tag, so the word tag goes after its
  // first letter; a window start of 12.345 s is written as 001234.
  typing.EditorSelect(15, 15);
  Run(kIdcSideTimeButton);
  std::string side = texts.back();
  side.insert(15, "\u00AB" "001234" "\u00BB");
  texts.push_back(side);
  ASSERT_EQ(typing.editorText, texts.back());

  typing.SetControlText(kIdcAdjustSeconds, "2");
  typing.QueueAnswer(Answer::Yes);
  typing.EditorSelect(20, 20);
  typing.firstVisibleLine = 1;
  // Adjust by 2 seconds, confirmed with Yes: 00000500 becomes 00000700, 00000910 becomes 00001110,
  // and the word mark 001234 becomes 001434.
  Run(kIdcAdjust);
  EXPECT_EQ(typing.firstVisibleLine, 0);  // Adjust shows the text from its top
  std::string adjusted = side;
  // The tag's leading mark is 2 bytes in UTF-8, so its digits start at byte 2.
  adjusted.replace(2, 8, "00000700");
  adjusted.replace(adjusted.find("00000910"), 8, "00001110");
  adjusted.replace(adjusted.find("001234"), 6, "001434");  // a word mark in its line moves with it
  texts.push_back(adjusted);
  ASSERT_EQ(typing.editorText, texts.back());

  typing.QueueAnswer(Answer::Yes);
  Run(kIdEditorClear);
  texts.push_back("");
  ASSERT_EQ(typing.editorText, "");

  // One step per change: every entry but the first was reached by one recorded change.
  EXPECT_EQ(TheLyricsHistory().UndoCount(), texts.size() - 1);
  // The post-decrement walks i from size - 2 down to 0, one undo per earlier state.
  for (std::size_t i = texts.size() - 1; i-- > 0;) {
    Run(kIdEditUndo);
    ASSERT_EQ(typing.editorText, texts[i]) << i;
    ASSERT_EQ(LyricsTextBuffer, texts[i]) << i;
    if (texts[i] == side) {
      // Undoing Adjust puts the caret and scroll back where they stood before it.
      EXPECT_EQ(typing.caretIndex, 20);
      EXPECT_EQ(typing.firstVisibleLine, 1);
    }
  }
  EXPECT_FALSE(Enabled(kIdEditUndo));
  for (std::size_t i = 1; i < texts.size(); ++i) {
    Run(kIdEditRedo);
    ASSERT_EQ(typing.editorText, texts[i]) << i;
  }
}

TEST_F(UndoTest, CommandsThatChangeNothingLeaveNoStep) {
  typing.editorText = "words";
  TheLyricsHistory().Reset("words");
  typing.QueueAnswer(Answer::No);
  Run(kIdEditorClear);
  typing.QueueAnswer(Answer::No);
  Run(kIdcAdjust);
  Run(kIdcInsertTimeInfo);  // no song
  EXPECT_EQ(TheLyricsHistory().UndoCount(), 0u);
}

// The text is set without the history knowing. The stamp records it as a step of its own before
// the stamp step, so the first undo gives that text and the second gives the empty text from
// SetUp.
TEST_F(UndoTest, AChangeNoOneRecordedIsAStepOfItsOwn) {
  PlayerState = kStateWholeView;
  PlayTime.Store({0, 1, 0});
  typing.editorText = "set from elsewhere";
  Run(kIdcInsertTimeInfo);
  Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, "set from elsewhere");
  Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, "");
}

// The undo order is the whole paste, then the word "two", then "one "; each undo leaves the caret
// at the end of the restored text (7, then 4).
TEST_F(UndoTest, TypingUndoesWordByWordAndAPasteWhole) {
  TypeAtCaret("one two");
  typing.clipboard = " pasted";
  typing.EditorPaste();
  EXPECT_EQ(typing.editorText, "one two pasted");
  Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, "one two");
  EXPECT_EQ(typing.caretIndex, 7);
  Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, "one ");
  EXPECT_EQ(typing.caretIndex, 4);
  Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, "");
}

TEST_F(UndoTest, MoreThanFiveHundredStampsAreEachUndone) {
  std::string text;
  for (int i = 0; i < 520; ++i) text += "line " + std::to_string(i) + "\r\n";
  typing.editorText = text;
  TheLyricsHistory().Reset(text);
  PlayerState = kStateWholeView;
  // With Auto Advance, each stamp moves the caret to the next line, so the 520 stamps go on 520
  // different lines.
  AutoAdvance = 1;
  typing.checks[kIdcAutoAdvance] = true;
  for (int i = 0; i < 520; ++i) {
    // Minutes and seconds from i give each stamp a different time.
    PlayTime.Store({i / 60, i % 60, 0});
    Run(kIdcInsertTimeInfo);
  }
  // All 520 steps are kept and each one undoes.
  ASSERT_EQ(TheLyricsHistory().UndoCount(), 520u);
  for (int i = 0; i < 520; ++i) Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, text);
}

TEST_F(UndoTest, EmbeddedLyricsOfAnOpenedMp3AreOneStepAndUndoBringsBackTheOldText) {
  const std::string stored = "\xA2\xE2" "00010500" "\xA2\xD0\r\nfirst line";
  // The stored text is built into a sync block and saved into a copy of a tagged MP3, so opening
  // that copy loads it as embedded lyrics.
  std::array<unsigned char, kSyncBlockBytes> block{};
  std::string error;
  ASSERT_TRUE(BuildSyncBlock(stored, block, error));
  const std::string path = PathIn("synced.mp3");
  ASSERT_EQ(SaveSyncMp3File(FixturePath("tagged_v23.mp3"), path, false, block), kSyncMp3Saved);
  typing.controlRects[kIdcWaveArea] = Rect{20, 30, 520, 230};
  SetOpenWaitPump({});
  TypeAtCaret("old words");
  typing.QueueAnswer(Answer::No);  // " Text File Save ? "
  typing.QueueFile(Choose(path));
  Run(kIdMp3FileOpen);
  // The open finishes on the worker, so the editor is checked only after the worker is done.
  WaitForWorker();
  EXPECT_EQ(typing.editorText, LongTag("00010500") + "first line");
  Run(kIdEditUndo);
  EXPECT_EQ(typing.editorText, "old words");
  Run(kIdEditRedo);
  EXPECT_EQ(typing.editorText, LongTag("00010500") + "first line");
}

TEST_F(UndoTest, ReplaceLyricsIsOneStepWithItsPlace) {
  typing.editorText = "abc";
  TheLyricsHistory().Reset("abc");
  typing.firstVisibleLine = 4;
  typing.EditorSelect(1, 2);
  ReplaceLyrics(typing, TheLyricsHistory(), "abXc", EditorPlace{3, 3, 1});
  EXPECT_EQ(typing.editorText, "abXc");
  EXPECT_EQ(LyricsTextBuffer, "abXc");
  EXPECT_EQ(typing.caretIndex, 3);
  EXPECT_EQ(typing.firstVisibleLine, 1);
  UndoLyrics(typing, TheLyricsHistory());
  EXPECT_EQ(typing.editorText, "abc");
  EXPECT_EQ(typing.caretIndex, 1);
  EXPECT_EQ(typing.selectionEnd, 2);
  EXPECT_EQ(typing.firstVisibleLine, 4);
}

}  // namespace
}  // namespace vexalo::test
