/*
 * Tests the editor commands against a ScriptedViewPort placed in ActiveView, with shared globals
 * such as PlayerState, PlayTime, WindowStart, AutoAdvance, CaretLine and LyricsTextBuffer as
 * inputs and results. A test sets the player state and time, loads text and caret with Editor,
 * calls a command such as OnInsertTimeInfo, and then checks the editor text, caret, scroll and
 * recorded messages. A stamp is a long tag: a section sign, eight digits for hours, minutes,
 * seconds and hundredths, a right guillemet and CR LF. It goes on its own line above the lyric, or
 * replaces a tag line already there.
 */
#include <string>
#include <utility>

#include "commands/editor_commands.h"
#include "common/control_ids.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "lyrics/lyrics_fixture.h"
#include "sync/sync_text.h"

namespace vexalo::test {
namespace {

// The editor line from the caret on, when a stamp left the caret at a line's start with nothing
// selected; what is wrong otherwise.
std::string CaretLineText(const ScriptedViewPort& view) {
  if (view.selectionEnd != view.caretIndex) return "<selected: " + view.editorText.substr(view.caretIndex, view.selectionEnd - view.caretIndex) + ">";
  const std::size_t at = static_cast<std::size_t>(view.caretIndex);
  // Index 0 always counts as a line start; anywhere else the byte before must be LF, so a caret
  // left between CR and LF is reported.
  if (at > 0 && view.editorText[at - 1] != '\n') return "<not at a line start>";
  const std::size_t end = view.editorText.find_first_of("\r\n", at);
  return view.editorText.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Under "Stamp lines to the tenth, as older players expect": a line stamp's hundredths are whole
// tenths, as the Play Time read-out's stamps always were.
class InsertTimeInfo : public LyricsTest {
 protected:
  // Every test in this fixture runs with the tenths setting on, set after the base SetUp.
  void SetUp() override {
    LyricsTest::SetUp();
    UserSettings().SetBool(kSettingStampTenths, true);
  }
  // Settings are reset before the base TearDown so the tenths setting does not carry into later
  // tests that share UserSettings.
  void TearDown() override {
    UserSettings().ResetToDefaults();
    LyricsTest::TearDown();
  }
};

// At first a line stamp keeps the hundredths Play Time shows (00:03.76 stamps 00000376); with
// the tenths setting on it is cut to whole tenths.
TEST(InsertTimeInfoHundredths, LineStampsKeepTheHundredthsUnlessStampingToTheTenth) {
  // Milliseconds become hundredths by truncation: 739 ms gives 73 and 9 ms gives 00; with tenths
  // on, 76 and 73 are cut to 70.
  struct Case {
    TimeMark playTime;
    bool tenths;
    std::string digits;
  } cases[] = {
      {{0, 3, 760}, false, "00000376"}, {{1, 5, 739}, false, "00010573"}, {{0, 0, 9}, false, "00000000"},
      {{0, 3, 760}, true, "00000370"},  {{1, 5, 739}, true, "00010570"},
  };
  for (const Case& c : cases) {
    // Reset per case, so a case with tenths off is not stamped under the previous case's setting.
    UserSettings().ResetToDefaults();
    if (c.tenths) UserSettings().SetBool(kSettingStampTenths, true);
    ScriptedViewPort view;
    ActiveView.store(&view);
    PlayerState.store(kStateWholeView);
    PlayTime.Store(c.playTime);
    view.editorText = "words";
    view.PutCaretOnLine(0);
    OnInsertTimeInfo();
    EXPECT_EQ(view.editorText, LongTag(c.digits) + "words") << c.digits;
    // ActiveView is cleared before view goes out of scope at the end of the iteration, so it never
    // points at a destroyed view.
    ActiveView.store(nullptr);
    PlayerState.store(kStateNoSong);
  }
  UserSettings().ResetToDefaults();
  EXPECT_EQ(UserSettings().Spec(kSettingStampTenths).label, "Stamp lines to the tenth, as older players expect");
}

const std::string kFiveLines = "l0\r\nl1\r\nl2\r\nl3\r\nl4";

TEST_F(InsertTimeInfo, StampsTheCaretLineWithThePlayTime) {
  PlayerState.store(kStateWholeView);
  PlayTime.Store({1, 5, 730});
  WindowStart.Store({9, 9, 900});
  Editor(kFiveLines, 3, 2);
  OnInsertTimeInfo();
  // With tenths on, {1, 5, 730} stamps 00 hours, 01 minutes, 05 seconds and 70 hundredths;
  // WindowStart is ignored in the whole view.
  const std::string tag = "\u00A7" "00010570" "\u00BB\r\n";
  EXPECT_EQ(view.editorText, "l0\r\nl1\r\nl2\r\n" + tag + "l3\r\nl4");
  EXPECT_EQ(LyricsTextBuffer, view.editorText);
  // The tag line is 14 bytes: two for the section sign, eight digits, two for the guillemet and
  // two for CR LF.
  EXPECT_EQ(view.EditorLineIndex(4), view.EditorLineIndex(3) + 14);  // the old line 3 is line 4
  EXPECT_EQ(CaretLineText(view), "l3");  // the caret at the stamped lyric, nothing selected
  EXPECT_EQ(CaretLine, 4);
  EXPECT_EQ(view.firstVisibleLine, 2);
  EXPECT_EQ(view.focus, kIdcEditor);
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(InsertTimeInfo, ReadsMinutesPastAnHourAsMinutes) {
  PlayerState.store(kStateWholeView);
  // 64 minutes fit two digits, so they stay minutes with hours 00; 99 ms is 9 hundredths, cut to 0
  // tenths.
  PlayTime.Store({64, 0, 99});
  Editor("words");
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00640000") + "words");
}

TEST_F(InsertTimeInfo, CarriesMinutesIntoHoursOnlyWhenTheyNeedAThirdDigit) {
  PlayerState.store(kStateWholeView);
  // 130 minutes need three digits, so they become 02 hours and 10 minutes; 999 ms is 99
  // hundredths, cut to 90.
  PlayTime.Store({130, 5, 999});
  Editor("words");
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("02100590") + "words");
}

TEST_F(InsertTimeInfo, InTheWindowViewStampsTheWindowStart) {
  PlayerState.store(kStateWindowView);
  PlayTime.Store({1, 5, 730});
  // In the window view the stamp is WindowStart, {0, 42, 160} giving 00004210, not the play time.
  WindowStart.Store({0, 42, 160});
  Editor("words");
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00004210") + "words");
}

TEST_F(InsertTimeInfo, DoesNothingWithoutASongShown) {
  // Neither state may edit or prompt: no SetEditorText call is counted and no message is shown.
  for (int state : {kStateNoSong, kStateOpening}) {
    PlayerState.store(state);
    PlayTime.Store({1, 5, 730});
    Editor(kFiveLines, 2, 1);
    OnInsertTimeInfo();
    EXPECT_EQ(view.editorText, kFiveLines);
    EXPECT_EQ(view.editorTextSets, 0);
    EXPECT_TRUE(view.messages.empty());
  }
}

TEST_F(InsertTimeInfo, ReplacesALongTagAlreadyOnTheLine) {
  PlayerState.store(kStateWholeView);
  PlayTime.Store({2, 30, 0});
  const std::string text = LongTag("00010000") + "a\r\n" + LongTag("00020000") + "b";
  Editor(text, 2);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00010000") + "a\r\n" + LongTag("00023000") + "b");
  EXPECT_EQ(CaretLineText(view), "b");
}

TEST_F(InsertTimeInfo, StampingALyricLineRightUnderItsTagReplacesThatTag) {
  PlayerState.store(kStateWholeView);
  PlayTime.Store({0, 4, 500});
  const std::string text = LongTag("00010000") + "a\r\n" + LongTag("00020000") + "b\r\nc";
  // Caret on "b", whose tag stands on the line directly above: that tag is replaced; the caret
  // stays at the start of "b".
  Editor(text, 3);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00010000") + "a\r\n" + LongTag("00000450") + "b\r\nc");
  EXPECT_EQ(CaretLineText(view), "b");
  // Caret on "c", the group's second lyric line: a tag of its own is put in front of it.
  Editor(text, 4);
  OnInsertTimeInfo();
  // Expected is the text without its final c, then a new tag line, then c.
  EXPECT_EQ(view.editorText, text.substr(0, text.size() - 1) + LongTag("00000450") + "c");
  // A tag with lyric bytes after it on its line is no tag line: the line under it gets its own.
  const std::string sameLine = "\u00A7" "00010000" "\u00BB" "a\r\nb";
  Editor(sameLine, 1);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, "\u00A7" "00010000" "\u00BB" "a\r\n" + LongTag("00000450") + "b");
}

TEST_F(InsertTimeInfo, AutoAdvanceAfterAReStampMovesOneLine) {
  PlayerState.store(kStateWholeView);
  PlayTime.Store({0, 4, 0});
  AutoAdvance = 1;
  Editor(LongTag("00010000") + "a\r\nb\r\nc", 1, 0);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00000400") + "a\r\nb\r\nc");
  EXPECT_EQ(CaretLine, 2);
  EXPECT_EQ(CaretLineText(view), "b");
  EXPECT_EQ(view.firstVisibleLine, 1);
  // On the last line there is nowhere to go: the caret stays at the stamped lyric.
  Editor(LongTag("00010000") + "a", 1, 0);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00000400") + "a");
  EXPECT_EQ(CaretLine, 1);
  EXPECT_EQ(CaretLineText(view), "a");
}

TEST_F(InsertTimeInfo, ReplacesATagAndItsLineBreakWhateverItIs) {
  // Callers other than the window may hand over lone LF or CR line ends; lyric bytes that follow
  // a tag without a line break are kept.
  PlayerState.store(kStateWholeView);
  PlayTime.Store({0, 1, 0});
  const std::pair<const char*, const char*> cases[] = {
      {"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}, {"no line break", ""}};
  for (const auto& [name, lineBreak] : cases) {
    // Each case replaces the old tag and whatever break follows it with one CR LF-ended tag, so
    // all four give the same text.
    Editor("\u00A7" "00000000" "\u00BB" + std::string(lineBreak) + "ab\r\ncd", 0);
    OnInsertTimeInfo();
    EXPECT_EQ(view.editorText, LongTag("00000100") + "ab\r\ncd") << name;
  }
}

TEST_F(InsertTimeInfo, AppendsOnAnEmptyLastLine) {
  PlayerState.store(kStateWholeView);
  PlayTime.Store({0, 3, 0});
  // The caret is on the empty line after the final CR LF; the tag is appended and the caret ends
  // at the end of the text.
  Editor("a\r\n", 1);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, "a\r\n" + LongTag("00000300"));
  EXPECT_EQ(CaretLineText(view), "");
  EXPECT_EQ(view.caretIndex, static_cast<int>(view.editorText.size()));

  Editor("");
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00000300"));
}

TEST_F(InsertTimeInfo, AutoAdvanceFromLineZeroGoesToLineTwoUnscrolled) {
  PlayerState.store(kStateWholeView);
  AutoAdvance = 1;
  Editor(kFiveLines, 0, 0);
  OnInsertTimeInfo();
  EXPECT_EQ(CaretLine, 2);
  EXPECT_EQ(CaretLineText(view), "l1");
  EXPECT_EQ(view.firstVisibleLine, 0);
}

TEST_F(InsertTimeInfo, AutoAdvanceFurtherDownScrollsTwoLines) {
  PlayerState.store(kStateWholeView);
  AutoAdvance = 1;
  Editor(kFiveLines, 2, 1);
  OnInsertTimeInfo();
  EXPECT_EQ(CaretLine, 4);
  EXPECT_EQ(CaretLineText(view), "l3");
  EXPECT_EQ(view.firstVisibleLine, 3);
}

TEST_F(InsertTimeInfo, AutoAdvanceOnTheLastLineStaysOnTheStampedLyric) {
  PlayerState.store(kStateWholeView);
  PlayTime.Store({0, 9, 0});
  AutoAdvance = 1;
  Editor(kFiveLines, 4, 2);
  OnInsertTimeInfo();
  EXPECT_EQ(CaretLine, 5);
  EXPECT_EQ(CaretLineText(view), "l4");
  EXPECT_EQ(view.firstVisibleLine, 2);
}

TEST_F(InsertTimeInfo, AutoAdvanceWalksATaggedTextFromTagToTag) {
  PlayerState.store(kStateWholeView);
  AutoAdvance = 1;
  Editor(LongTag("00000100") + "a\r\n" + LongTag("00000200") + "b\r\n" + LongTag("00000300") + "c", 0);
  const int lines = 6;
  for (int second : {11, 12, 13}) {
    PlayTime.Store({0, second, 0});
    view.PutCaretOnLine(CaretLine);  // the caret where the last stamp left it
    view.firstVisibleLine = FirstVisibleLine;
    OnInsertTimeInfo();
    EXPECT_GE(view.EditorLineIndex(lines - 1), 0) << "a line was lost at " << second;
    EXPECT_LT(view.EditorLineIndex(lines), 0) << "a line was added at " << second;
  }
  EXPECT_EQ(view.editorText,
            LongTag("00001100") + "a\r\n" + LongTag("00001200") + "b\r\n" + LongTag("00001300") + "c");
  EXPECT_EQ(CaretLine, 5);  // on the lyric lines, from one to the next
  EXPECT_EQ(CaretLineText(view), "c");
}

TEST_F(InsertTimeInfo, RefusesAStampThatWouldOverfillTheBuffer) {
  PlayerState.store(kStateWholeView);
  // Inserting a tag here would pass kMaxEditorTextBytes by one byte, so the stamp is refused with
  // one Ok-style message and the text is never set.
  const std::string text(kMaxEditorTextBytes - kEditorLongTagBytes + 1, 'x');
  Editor(text, 0, 0);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, text);
  EXPECT_EQ(view.editorTextSets, 0);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, " Song Text Size Over !!! ");
  EXPECT_EQ(view.messages[0].title, "Vexalo Caption Editor");
  EXPECT_EQ(view.messages[0].style, MessageStyle::Ok);
}

TEST_F(InsertTimeInfo, AStampThatJustFillsTheBufferIsTaken) {
  PlayerState.store(kStateWholeView);
  Editor(std::string(kMaxEditorTextBytes - kEditorLongTagBytes, 'x'));
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText.size(), kMaxEditorTextBytes);
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(InsertTimeInfo, ReplacingATagInAFullBufferIsTaken) {
  PlayerState.store(kStateWholeView);
  PlayTime.Store({0, 7, 0});
  // The text is already at the limit, but the replaced tag is the same size as the new one, so the
  // size does not grow and the stamp is taken.
  const std::string text = LongTag("00000100") + std::string(kMaxEditorTextBytes - kEditorLongTagBytes, 'x');
  Editor(text);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, LongTag("00000700") + text.substr(kEditorLongTagBytes));
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(InsertTimeInfo, AnEditorHoldingMoreThanTheBufferIsNotRewritten) {
  PlayerState.store(kStateWholeView);
  // One byte over the limit before any stamp: even a same-size replacement is refused, with the
  // kTextSizeOver message.
  const std::string text = LongTag("00000100") + std::string(kMaxEditorTextBytes - kEditorLongTagBytes + 1, 'x');
  Editor(text);
  OnInsertTimeInfo();
  EXPECT_EQ(view.editorText, text);
  EXPECT_EQ(view.editorTextSets, 0);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, kTextSizeOver);
}

using EditorClear = LyricsTest;

TEST_F(EditorClear, YesEmptiesEditorBufferAndCaptions) {
  TextFilePath = "/songs/a.snc";
  Editor("words\r\nmore");
  LyricsTextBuffer = "words\r\nmore";
  view.controlTexts[kIdcGroupFrame] = "a.snc";
  view.controlTexts[kIdcAdjustPreview] = "preview";
  // Yes clears the editor, LyricsTextBuffer and the preview, sets the group frame caption to a
  // single space, and keeps TextFilePath.
  view.QueueAnswer(Answer::Yes);
  OnEditorClear();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, " Song Text Editor Clear ? ");
  EXPECT_EQ(view.messages[0].title, "Vexalo Caption Editor");
  EXPECT_EQ(view.messages[0].style, MessageStyle::YesNoCancel);
  EXPECT_EQ(view.editorText, "");
  EXPECT_EQ(LyricsTextBuffer, "");
  EXPECT_EQ(view.controlTexts[kIdcGroupFrame], " ");
  EXPECT_EQ(view.controlTexts[kIdcAdjustPreview], "");
  EXPECT_EQ(TextFilePath, "/songs/a.snc");
  // TextFilePath is shared state, so it is cleared by hand before the next test.
  TextFilePath.clear();
}

TEST_F(EditorClear, NoChangesNothing) {
  Editor("words");
  LyricsTextBuffer = "words";
  view.controlTexts[kIdcGroupFrame] = "a.snc";
  view.QueueAnswer(Answer::No);
  OnEditorClear();
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.editorText, "words");
  EXPECT_EQ(LyricsTextBuffer, "words");
  EXPECT_EQ(view.controlTexts[kIdcGroupFrame], "a.snc");
  EXPECT_EQ(view.editorTextSets, 0);
}

using KeyRouting = LyricsTest;

TEST_F(KeyRouting, FocusNotificationsSetTheFlag) {
  OnEditorFocus(true);
  EXPECT_EQ(EditorHasFocus, 1);
  OnEditorFocus(false);
  EXPECT_EQ(EditorHasFocus, 0);
}

TEST_F(KeyRouting, AutoAdvanceFollowsItsCheckBox) {
  view.checks[kIdcAutoAdvance] = true;
  OnAutoAdvanceClicked();
  EXPECT_EQ(AutoAdvance, 1);
  view.checks[kIdcAutoAdvance] = false;
  OnAutoAdvanceClicked();
  EXPECT_EQ(AutoAdvance, 0);
}

TEST_F(KeyRouting, NothingReachesAMissingView) {
  // With no active view the commands neither write to the fixture's view nor prompt, and
  // CaptureEditorText returns false, even in the whole view state.
  ActiveView.store(nullptr);
  PlayerState.store(kStateWholeView);
  OnInsertTimeInfo();
  OnEditorClear();
  EXPECT_FALSE(CaptureEditorText());
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.editorTextSets, 0);
}

}  // namespace
}  // namespace vexalo::test
