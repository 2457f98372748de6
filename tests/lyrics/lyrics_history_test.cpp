/*
 * Tests for LyricsHistory, the undo and redo record of the lyrics editor's text. Each test gives
 * Record a series of whole texts, each tagged with a change kind, then walks Undo and Redo and
 * checks Current, UndoCount, StepBytes and the EditorPlace each walk returns. Typing merges into
 * word-sized steps, while commands stand alone. Nudges merge by the group number passed last. The
 * tests also check that a history keeps no more than its step and byte limits, and that a
 * same-length change stores only the changed runs.
 */
#include "lyrics/lyrics_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vexalo {
namespace {

// Passed as both the before and after place wherever a test does not check the places that come
// back.
constexpr EditorPlace kNowhere{};

// Types `text` at `at` one character at a time, as the editor's notifications report it.
void Type(LyricsHistory& h, std::size_t at, const std::string& text) {
  // Starts from what the history holds now, so a run continues the last recorded text; each
  // character goes in at at+i and the whole new text is recorded.
  std::string now = h.Current();
  for (std::size_t i = 0; i < text.size(); ++i) {
    now.insert(at + i, 1, text[i]);
    h.Record(now, LyricsChangeKind::Typing, kNowhere, kNowhere);
  }
}

// The caret is the byte after the character to delete. From 11 on "hello world", five presses
// remove bytes 10, 9, 8, 7 and 6 and leave "hello ". The caret must be at least times.
void Backspace(LyricsHistory& h, std::size_t caret, int times) {
  std::string now = h.Current();
  for (int i = 0; i < times; ++i) {
    now.erase(--caret, 1);
    h.Record(now, LyricsChangeKind::Typing, kNowhere, kNowhere);
  }
}

// Lists the text after each successful undo until Undo gives no place. The text before the first
// undo is not included.
std::vector<std::string> UndoAll(LyricsHistory& h) {
  std::vector<std::string> seen;
  while (h.Undo()) seen.push_back(h.Current());
  return seen;
}

TEST(LyricsHistory, TypingMergesIntoWordsWithTheirTrailingBlanks) {
  LyricsHistory h;
  Type(h, 0, "one two  three");
  EXPECT_EQ(h.UndoCount(), 3u);
  // The steps end at "one " and "one two  ": each word keeps its blanks, both of them after "two",
  // and "three" is the last step.
  EXPECT_EQ(UndoAll(h), (std::vector<std::string>{"one two  ", "one ", ""}));
}

TEST(LyricsHistory, ALineBreakEndsAWordAndHangulCharactersAndEmojiAreOneEach) {
  LyricsHistory h;
  std::string now;
  for (const std::string c : {"a", "b", "\r\n", "\xED\x95\x9C", "\xEA\xB8\x80", "\xF0\x9F\x8E\xB5"}) {
    now += c;
    h.Record(now, LyricsChangeKind::Typing, kNowhere, kNowhere);
  }
  // The first step is "ab" with its line break. Hangul and the emoji then join one run, as one
  // character each and not one per byte.
  EXPECT_EQ(UndoAll(h), (std::vector<std::string>{"ab\r\n", ""}));
}

TEST(LyricsHistory, AChangedCharacterIsAStepOfWholeCharacters) {
  // 가 (EA B0 80) and 각 (EA B0 81) differ in their last byte only: the step still takes and
  // gives back the whole character, and the caret stands after it, never inside it.
  LyricsHistory h;
  h.Reset("a가b");
  ASSERT_TRUE(h.Record("a각b", LyricsChangeKind::Typing, kNowhere, kNowhere));
  const std::optional<EditorPlace> before = h.Undo();
  ASSERT_TRUE(before);
  EXPECT_EQ(h.Current(), "a가b");
  // The undo selects bytes 1 to 4, the whole three-byte 가, though only its last byte differs.
  EXPECT_EQ(before->from, 1);
  EXPECT_EQ(before->to, 4);
  const std::optional<EditorPlace> after = h.Redo();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->from, 4);
  // Two emoji sharing three of their four bytes: the same.
  h.Reset("\U0001F600\U0001F600");
  ASSERT_TRUE(h.Record("\U0001F600\U0001F601", LyricsChangeKind::Typing, kNowhere, kNowhere));
  ASSERT_TRUE(h.Undo());
  // The emoji take bytes 0 to 8, so the caret stands at 8 after the second one, not inside it
  // where the bytes differ.
  EXPECT_EQ(h.Redo()->from, 8);
}

TEST(LyricsHistory, ACaretMovedElsewhereOrAPasteStartsANewStep) {
  LyricsHistory h;
  Type(h, 0, "abc");
  Type(h, 0, "x");  // typed in front: not where the run ended
  std::string pasted = h.Current() + "pasted words";
  h.Record(pasted, LyricsChangeKind::Typing, kNowhere, kNowhere);
  Type(h, pasted.size(), "z");
  // There are four steps: "abc", the x typed in front of it, the paste, and the z typed after the
  // paste.
  EXPECT_EQ(UndoAll(h), (std::vector<std::string>{"xabcpasted words", "xabc", "abc", ""}));
}

TEST(LyricsHistory, BackspacesMergeAndUndoingThemSelectsWhatCameBack) {
  LyricsHistory h;
  h.Reset("hello world");
  Backspace(h, 11, 5);
  EXPECT_EQ(h.Current(), "hello ");
  EXPECT_EQ(h.UndoCount(), 1u);
  const auto place = h.Undo();
  ASSERT_TRUE(place);
  EXPECT_EQ(h.Current(), "hello world");
  // The five restored bytes, "world" at 6 to 11, come back selected.
  EXPECT_EQ(place->from, 6);
  EXPECT_EQ(place->to, 11);
  // Redo puts the caret where the deleting ended.
  const auto again = h.Redo();
  ASSERT_TRUE(again);
  EXPECT_EQ(h.Current(), "hello ");
  EXPECT_EQ(again->from, 6);
  EXPECT_EQ(again->to, 6);
}

TEST(LyricsHistory, TypingAfterAnUndoStartsAfreshAndDropsWhatCouldBeRedone) {
  LyricsHistory h;
  Type(h, 0, "ab");
  h.Undo();
  EXPECT_TRUE(h.CanRedo());
  Type(h, 0, "c");
  EXPECT_FALSE(h.CanRedo());
  EXPECT_FALSE(h.Redo());
  EXPECT_EQ(UndoAll(h), (std::vector<std::string>{""}));
}

TEST(LyricsHistory, CommandsAreStepsOfTheirOwnAndBringBackTheirPlaces) {
  LyricsHistory h;
  Type(h, 0, "ab");
  // Distinct places, so the test can tell which one Undo and Redo give back.
  const EditorPlace before{1, 2, 3}, after{4, 5, 6};
  ASSERT_TRUE(h.Record("ab!", LyricsChangeKind::Command, before, after));
  Type(h, 3, "c");
  const std::string same = h.Current();
  EXPECT_FALSE(h.Record(same, LyricsChangeKind::Command, before, after));  // nothing changed
  // The steps are typed "ab", the command "ab!" and typed "c"; the refused record added none.
  EXPECT_EQ(h.UndoCount(), 3u);
  // This first undo removes only the typed "c". The second undo then reaches the command and
  // returns its before place.
  h.Undo();
  EXPECT_EQ(h.Undo(), before);
  EXPECT_EQ(h.Current(), "ab");
  EXPECT_EQ(h.Redo(), after);
  EXPECT_EQ(h.Current(), "ab!");
}

TEST(LyricsHistory, NudgesOfOneGroupMergeAndPressesThatCancelOutLeaveNoStep) {
  LyricsHistory h;
  h.Reset("\u00A7" "00001000" "\u00BB");
  h.Record("\u00A7" "00001010" "\u00BB", LyricsChangeKind::Nudge, kNowhere, kNowhere, 0);
  h.Record("\u00A7" "00001020" "\u00BB", LyricsChangeKind::Nudge, kNowhere, kNowhere, 0);
  EXPECT_EQ(h.UndoCount(), 1u);
  h.Record("\u00A7" "00001030" "\u00BB", LyricsChangeKind::Nudge, kNowhere, kNowhere, 7);  // another group
  EXPECT_EQ(h.UndoCount(), 2u);
  h.Record("\u00A7" "00001020" "\u00BB", LyricsChangeKind::Nudge, kNowhere, kNowhere, 7);
  // The second group-7 nudge takes the text back to where that group began, so its step goes and
  // one remains.
  EXPECT_EQ(h.UndoCount(), 1u);
  h.Undo();
  EXPECT_EQ(h.Current(), "\u00A7" "00001000" "\u00BB");
}

TEST(LyricsHistory, ASameLengthChangeKeepsOnlyTheChangedRuns) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "\u00A7" "00010000" "\u00BB\r\nsome words of a lyric line\r\n";
  std::string shifted = text;
  for (std::size_t at = 0; (at = shifted.find("00010000", at)) != std::string::npos; at += 8) shifted.replace(at, 8, "00010200");
  LyricsHistory h;
  h.Reset(text);
  h.Record(shifted, LyricsChangeKind::Command, kNowhere, kNowhere);
  // 400 one-byte runs with their bookkeeping, well below the 15.6 KB a copy of the text takes.
  EXPECT_LT(h.StepBytes(), 400 * 16u);
  h.Undo();
  EXPECT_EQ(h.Current(), text);
  h.Redo();
  EXPECT_EQ(h.Current(), shifted);
}

TEST(LyricsHistory, KeepsAtMostItsStepsAndBytesDroppingTheOldestFirst) {
  LyricsHistory few(3);
  for (std::string t : {"a", "ab", "abc", "abcd", "abcde"}) few.Record(t, LyricsChangeKind::Command, kNowhere, kNowhere);
  EXPECT_EQ(few.UndoCount(), 3u);
  // Three steps are kept and the two oldest are dropped, so undoing everything stops at "ab", not
  // "".
  EXPECT_EQ(UndoAll(few), (std::vector<std::string>{"abcd", "abc", "ab"}));

  // The second argument bounds the bytes held by the steps. Each record replaces all 4000 bytes
  // with another letter.
  LyricsHistory small(1000, 20'000);
  std::string big;
  for (int i = 0; i < 10; ++i) {
    big = std::string(4000, static_cast<char>('a' + i));
    small.Record(big, LyricsChangeKind::Command, kNowhere, kNowhere);
    EXPECT_LE(small.StepBytes(), 20'000u);
    EXPECT_GE(small.UndoCount(), 1u);
  }
  EXPECT_LT(small.UndoCount(), 10u);
  small.Undo();
  // The last text recorded is ten 'j's, so one undo gives back the 'i's.
  EXPECT_EQ(small.Current(), std::string(4000, 'i'));
}

TEST(LyricsHistory, HoldsFiveHundredStampsAndUndoesEveryOne) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "lyric line number " + std::to_string(i) + "\r\n";
  LyricsHistory h;
  h.Reset(text);
  const std::string original = text;
  for (int i = 0; i < 500; ++i) {
    const std::size_t at = text.find("lyric line number " + std::to_string(i) + "\r\n");
    text.insert(at, "\u00A7" "00001000" "\u00BB\r\n");
    ASSERT_TRUE(h.Record(text, LyricsChangeKind::Command, kNowhere, kNowhere));
  }
  EXPECT_EQ(h.UndoCount(), 500u);
  // Under 200 bytes a step, far less than a copy of the 600-line text for each stamp.
  EXPECT_LT(h.StepBytes(), 500 * 200u);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(h.Undo());
  EXPECT_EQ(h.Current(), original);
  EXPECT_FALSE(h.CanUndo());
}

// Random edits of every shape (insertions, deletions, replacements, same-length changes in
// several places, typing runs), then all undone and all redone: every text along the way comes
// back byte for byte.
TEST(LyricsHistory, RandomEditsUndoAndRedoExactly) {
  // A fixed seed makes every round the same sequence of edits on each run.
  std::mt19937 rng(15);
  // For n of 0 it returns 0 instead of asking for a range from 0 to n minus 1.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 40; ++round) {
    LyricsHistory h;
    std::vector<std::string> texts{""};
    std::string now;
    for (int edit = 0; edit < 60; ++edit) {
      std::string next = now;
      switch (pick(5)) {
        case 0: next.insert(pick(next.size() + 1), std::string(1 + pick(30), static_cast<char>('a' + pick(26)))); break;
        case 1:
          if (!next.empty()) {
            const std::size_t at = pick(next.size());
            // Erases from a random place for a random length that reaches at most the end.
            next.erase(at, 1 + pick(next.size() - at));
          }
          break;
        case 2:
          // Up to six single-byte digit changes: the same length, changed in several places.
          for (int k = 0; k < 6 && !next.empty(); ++k) next[pick(next.size())] = static_cast<char>('0' + pick(10));
          break;
        case 3:
          // Replaces up to three bytes with zero to seven 'R's.
          if (!next.empty()) next.replace(pick(next.size()), 3, std::string(pick(8), 'R'));
          break;
        default: next.insert(pick(next.size() + 1), 1, static_cast<char>(pick(2) ? ' ' : 'w')); break;
      }
      const bool typing = pick(2) == 0;
      // A refused record, such as a text left unchanged, leaves now as it was. CloseGroup is
      // called after each accepted command.
      if (h.Record(next, typing ? LyricsChangeKind::Typing : LyricsChangeKind::Command, kNowhere, kNowhere)) {
        if (!typing) h.CloseGroup();
        now = next;
      }
      ASSERT_EQ(h.Current(), now);
    }
    std::vector<std::string> back{now};
    while (h.Undo()) back.push_back(h.Current());
    // Undoing every step must end at the empty text the round began with.
    ASSERT_EQ(back.back(), "") << round;
    std::vector<std::string> forth;
    while (h.Redo()) forth.push_back(h.Current());
    ASSERT_EQ(h.Current(), now) << round;
    // Redo walks the same texts as undo, the other way.
    back.pop_back();
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(forth, back) << round;
  }
}

}  // namespace
}  // namespace vexalo
