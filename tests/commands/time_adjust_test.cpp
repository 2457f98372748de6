/*
 * Tests the time-adjust feature. ShiftLongTags rewrites each well-formed eight-digit long tag
 * (hours, minutes, seconds and hundredths between § and ») by a signed millisecond shift. The
 * OnAdjust commands read the seconds and tenths fields and ask a Yes/No question showing the
 * signed value. They apply the shift only when the answer is Yes. The Adjust fixture writes the
 * two field controls directly, and the scripted view records messages, queued answers, the editor
 * text and how often that text was set. The sign is kept in AdjustPlus, which OnAdjustPlus and
 * OnAdjustMinus set, so the tests that switch to minus switch back to plus afterwards.
 */
#include <string>

#include "commands/editor_commands.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "lyrics/lyrics_fixture.h"
#include "sync/sync_text.h"

namespace vexalo::test {
namespace {

// Each case reads the digits as HHMMSSCC. 00010570 is 1:05.70, and adding 2500 ms gives 1:08.20,
// written 00010820. Results are clamped at 0 and at 99:59:59.99. 359,999,990 ms is exactly that
// maximum, so shifting zero by it lands on 99595999.
TEST(ShiftLongTags, MovesTagsByTheExactDigitArithmetic) {
  struct Case {
    std::string before;
    int shiftMillis;
    std::string after;
  } cases[] = {
      {"00010570", 2500, "00010820"},
      {"00010570", -2500, "00010320"},
      {"00000100", -2000, "00000000"},   // below zero stops at zero
      {"00000000", -100, "00000000"},
      {"00595990", 200, "01000010"},     // minutes carry into hours
      {"00640000", 0, "01040000"},       // minutes past an hour are written as hours
      {"00010579", 100, "00010589"},     // hundredths keep their second digit
      {"99595990", 9900, "99595999"},    // no tag passes 99:59:59.99
      {"99595999", 100, "99595999"},
      {"00000000", 359'999'990, "99595999"},
  };
  for (const Case& c : cases) {
    // Text after the tag lets the check also show that bytes outside the tag stay as they were.
    std::string text = "\u00A7" + c.before + "\u00BB\r\nwords";
    ShiftLongTags(text, c.shiftMillis);
    EXPECT_EQ(text, "\u00A7" + c.after + "\u00BB\r\nwords") << c.before << " " << c.shiftMillis;
  }
}

// Only the two long tags gain a second, going from 100 to 200 and from 200 to 300. The six-digit
// short tag, a tag with a space and a letter among its digits, a tag with too few digits and the
// unclosed opening mark at the very end all keep their bytes.
TEST(ShiftLongTags, LeavesShortTagsAndMalformedTagsAlone) {
  const std::string text = LongTag("00000100") + "a" + ShortTag("000150") + "b\r\n" + LongTag("00000200") +
                           "\u00A7" "00 0a300" "\u00BB" + "\u00A7" "short\xBB" + "\u00A7";
  std::string shifted = text;
  ShiftLongTags(shifted, 1000);
  EXPECT_EQ(shifted, LongTag("00000200") + "a" + ShortTag("000150") + "b\r\n" + LongTag("00000300") +
                         "\u00A7" "00 0a300" "\u00BB" + "\u00A7" "short\xBB" + "\u00A7");
}

// Pairs the value parsers with the accept checks. An empty field counts as 0 and is accepted.
// Seconds take one or two digits up to 59, and a leading zero is read away. Tenths take one digit.
// Any space, sign, letter or third digit gives no value. 60 still parses to 60 but is not
// accepted.
TEST(AdjustFields, ValuesAndFilters) {
  struct Case {
    std::string text;
    int seconds;  // -1: no value
    int tenths;
    bool secondsAccepted;
    bool tenthsAccepted;
  } cases[] = {
      {"", 0, 0, true, true},
      {"7", 7, 7, true, true},
      {"59", 59, -1, true, false},
      {"05", 5, -1, true, false},
      {"60", 60, -1, false, false},  // 6 and a second character falls back to 6
      {" ", -1, -1, false, false},
      {"5 ", -1, -1, false, false},
      {" 5", -1, -1, false, false},
      {"123", -1, -1, false, false},
      {"a", -1, -1, false, false},
      {"-1", -1, -1, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdjustSecondsValue(c.text).value_or(-1), c.seconds) << '"' << c.text << '"';
    EXPECT_EQ(AdjustTenthsValue(c.text).value_or(-1), c.tenths) << '"' << c.text << '"';
    EXPECT_EQ(AcceptsAdjustSeconds(c.text), c.secondsAccepted) << '"' << c.text << '"';
    EXPECT_EQ(AcceptsAdjustTenths(c.text), c.tenthsAccepted) << '"' << c.text << '"';
  }
}

// Fixture for the adjust commands; Fields sets the seconds and tenths controls by their ids, which
// is where the commands read their inputs.
class Adjust : public LyricsTest {
 protected:
  void Fields(const std::string& seconds, const std::string& tenths) {
    view.controlTexts[kIdcAdjustSeconds] = seconds;
    view.controlTexts[kIdcAdjustTenths] = tenths;
  }
};

// The answer is queued before OnAdjust so the Yes/No prompt returns Yes. 00:59:59.90 plus 2.5 s
// carries into the hour as 01000240. The short tag 000150 stays, because its 1.50 s lies before
// its group's 1:05.70 start.
TEST_F(Adjust, PlusAsksAndShiftsEveryLongTag) {
  const std::string text = LongTag("00010570") + "a\r\n" + ShortTag("000150") + "b\r\n" + LongTag("00595990") + "c";
  Editor(text, 2, 1);
  Fields("2", "5");
  view.QueueAnswer(Answer::Yes);
  OnAdjust();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, "Time Adjust = +2.5");
  EXPECT_EQ(view.messages[0].title, "Vexalo Caption Editor");
  EXPECT_EQ(view.messages[0].style, MessageStyle::YesNo);
  const std::string shifted =
      LongTag("00010820") + "a\r\n" + ShortTag("000150") + "b\r\n" + LongTag("01000240") + "c";
  EXPECT_EQ(view.editorText, shifted);
  EXPECT_EQ(LyricsTextBuffer, shifted);
  // The text is shown from its top, the caret at its start.
  EXPECT_EQ(view.firstVisibleLine, 0);
  EXPECT_EQ(view.caretIndex, 0);
}

// Word marks (short tags in a stamped line, at or after its start) and a line's end marked at its
// text's end move with their lines, so no word comes before its line; a short tag that lies before
// its line's start (or above every stamp) is no word's time and keeps its digits. The shift from
// the caret on follows the same rule.
TEST_F(Adjust, WordMarksMoveWithTheirLines) {
  // Times in seconds: the group at 4.11 holds words at 4.61 and 5.20, and the group at 6.00 holds
  // a mark at 0.01, which is before its start. The group at 7.00 ends with a mark at 7.20 at its
  // text's end, and the mark at 0.10 lies above every stamp.
  const std::string text = ShortTag("000010") + "intro\r\n" + LongTag("00000411") + "Morning " + ShortTag("000461") +
                           "sun" + ShortTag("000520") + "\r\nuntimed\r\n" + LongTag("00000600") + "x " +
                           ShortTag("000001") + "y\r\n" + LongTag("00000700") + "z " + ShortTag("000720");
  struct Case {
    const char* name;
    bool minus;
    std::string after;
  } cases[] = {
      {"plus", false,
       ShortTag("000010") + "intro\r\n" + LongTag("00000611") + "Morning " + ShortTag("000661") + "sun" +
           ShortTag("000720") + "\r\nuntimed\r\n" + LongTag("00000800") + "x " + ShortTag("000001") + "y\r\n" +
           LongTag("00000900") + "z " + ShortTag("000920")},
      {"minus", true,
       ShortTag("000010") + "intro\r\n" + LongTag("00000211") + "Morning " + ShortTag("000261") + "sun" +
           ShortTag("000320") + "\r\nuntimed\r\n" + LongTag("00000400") + "x " + ShortTag("000001") + "y\r\n" +
           LongTag("00000500") + "z " + ShortTag("000520")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor(text);
    Fields("2", "0");
    if (c.minus) {
      OnAdjustMinus();
    } else {
      OnAdjustPlus();
    }
    view.QueueAnswer(Answer::Yes);
    OnAdjust();
    EXPECT_EQ(view.editorText, c.after);
  }
  // The last case left the sign at minus; switching back makes the caret shift below a plus.
  OnAdjustPlus();
  // From the caret on: the last group and its word only.
  const std::size_t last = text.find(LongTag("00000700"));
  Editor(text);
  // The caret goes one byte past the 7.00 tag, so only that group counts as from the caret on, and
  // everything before it must come back unchanged.
  view.caretIndex = view.selectionEnd = static_cast<int>(last + LongTag("00000700").size() + 1);
  Fields("1", "0");
  view.QueueAnswer(Answer::Yes);
  OnAdjustFromCaret();
  EXPECT_EQ(view.editorText, text.substr(0, last) + LongTag("00000800") + "z " + ShortTag("000820"));
}

// 00010570 less 2.5 s gives 00010320, while 00000100 (1.00 s) would go below zero and is clamped
// to 00000000.
TEST_F(Adjust, MinusAsksWithItsSignAndClampsAtZero) {
  Editor(LongTag("00010570") + "a\r\n" + LongTag("00000100") + "b");
  Fields("2", "5");
  OnAdjustMinus();
  view.QueueAnswer(Answer::Yes);
  OnAdjust();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, "Time Adjust = -2.5");
  EXPECT_EQ(view.editorText, LongTag("00010320") + "a\r\n" + LongTag("00000000") + "b");

  // Restores the sign; AdjustPlus reads 1 for plus.
  OnAdjustPlus();
  EXPECT_EQ(AdjustPlus, 1);
}

// Two runs on the same text. First, 59 seconds with an empty tenths field reads as +59.0. Then an
// empty seconds field with 3 tenths reads as +0.3, so the tag adds up to 59.30.
TEST_F(Adjust, TwoDigitSecondsAndEmptyFields) {
  Editor(LongTag("00000000") + "a");
  Fields("59", "");
  view.QueueAnswer(Answer::Yes);
  OnAdjust();
  EXPECT_EQ(view.messages.back().text, "Time Adjust = +59.0");
  EXPECT_EQ(view.editorText, LongTag("00005900") + "a");

  Fields("", "3");
  view.QueueAnswer(Answer::Yes);
  OnAdjust();
  EXPECT_EQ(view.messages.back().text, "Time Adjust = +0.3");
  EXPECT_EQ(view.editorText, LongTag("00005930") + "a");
}

// Answering No still shows the one prompt, but the editor text is never set. The non-ASCII bytes
// show the text is compared raw.
TEST_F(Adjust, NoLeavesTheTextByteForByte) {
  const std::string text = LongTag("00010570") + "a\xC7\xD1\r\n" + LongTag("00020000");
  Editor(text, 1, 1);
  Fields("1", "0");
  view.QueueAnswer(Answer::No);
  OnAdjust();
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.editorText, text);
  EXPECT_EQ(view.editorTextSets, 0);
}

// With no text nothing is asked, so no answer is queued.
TEST_F(Adjust, AnEmptyTextAsksNothing) {
  Editor("");
  Fields("1", "0");
  OnAdjust();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.editorTextSets, 0);
}

// A field that parses to no value gets an OK-style error instead of the prompt, and the tag keeps
// its digits.
TEST_F(Adjust, AFieldWithoutAValueIsRefused) {
  for (const char* seconds : {" ", "123", "x"}) {
    Editor(LongTag("00010000"));
    Fields(seconds, "0");
    // Messages are cleared each round so the count checks only this run.
    view.messages.clear();
    OnAdjust();
    ASSERT_EQ(view.messages.size(), 1u) << seconds;
    EXPECT_EQ(view.messages[0].text, " Time Adjust Value Error !!! ");
    EXPECT_EQ(view.messages[0].style, MessageStyle::Ok);
    EXPECT_EQ(view.editorText, LongTag("00010000"));
  }
}

// The tag plus kMaxEditorTextBytes filler bytes goes over the limit. The size error is the only
// message, so no Yes/No is asked and the text is never set.
TEST_F(Adjust, AnEditorHoldingMoreThanTheBufferIsNotRewritten) {
  const std::string text = LongTag("00010000") + std::string(kMaxEditorTextBytes, 'x');
  Editor(text);
  Fields("1", "0");
  OnAdjust();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text, " Song Text Size Over !!! ");
  EXPECT_EQ(view.editorText, text);
  EXPECT_EQ(view.editorTextSets, 0);
}

using AdjustFilter = Adjust;

// Types `keys` into a field one at a time, running its change filter after each.
std::string TypeInto(ScriptedViewPort& view, int id, void (*onChange)(), const std::string& keys) {
  // Appending instead of replacing acts like typing, so the filter sees each text in between and
  // may cut the key just added.
  for (char key : keys) {
    view.controlTexts[id] += key;
    onChange();
  }
  return view.controlTexts[id];
}

// A key that would push the value past 59, or that is not a digit, is dropped. So 60 stays 6, 5
// followed by a space stays 5, and 123 stops at 12. The filtered text is also stored in
// AdjustSeconds.
TEST_F(AdjustFilter, SecondsTakeUpToFiftyNine) {
  struct Case {
    std::string keys;
    std::string shown;
  } cases[] = {{"59", "59"}, {"60", "6"}, {"69", "6"}, {"6 ", "6"}, {"05", "05"},
               {" ", ""},    {"5 ", "5"}, {"123", "12"}, {"a", ""}};
  for (const Case& c : cases) {
    Fields("", "");
    AdjustSeconds.clear();
    EXPECT_EQ(TypeInto(view, kIdcAdjustSeconds, &OnChangeAdjustSeconds, c.keys), c.shown) << c.keys;
    EXPECT_EQ(AdjustSeconds, c.shown) << c.keys;
  }
}

// Only the first digit survives; any further key or non-digit is dropped, and AdjustTenths follows
// the field.
TEST_F(AdjustFilter, TenthsTakeOneDigit) {
  struct Case {
    std::string keys;
    std::string shown;
  } cases[] = {{"5", "5"}, {"57", "5"}, {"0 ", "0"}, {" ", ""}, {"x", ""}, {"999", "9"}};
  for (const Case& c : cases) {
    Fields("", "");
    AdjustTenths.clear();
    EXPECT_EQ(TypeInto(view, kIdcAdjustTenths, &OnChangeAdjustTenths, c.keys), c.shown) << c.keys;
    EXPECT_EQ(AdjustTenths, c.shown) << c.keys;
  }
}

// An empty field passes both filters, so the controls and the stored values all end empty instead
// of being refilled.
TEST_F(AdjustFilter, ClearingAFieldIsAccepted) {
  Fields("5", "3");
  UpdateViewData();
  view.controlTexts[kIdcAdjustSeconds] = "";
  OnChangeAdjustSeconds();
  view.controlTexts[kIdcAdjustTenths] = "";
  OnChangeAdjustTenths();
  EXPECT_EQ(AdjustSeconds, "");
  EXPECT_EQ(AdjustTenths, "");
  EXPECT_EQ(view.controlTexts[kIdcAdjustSeconds], "");
}

// Whatever was stored and checked before, reset writes 0 into both fields and stores, sets
// AdjustPlus to 1, checks Plus and clears Minus.
TEST_F(Adjust, ResetShowsZeroAndPlus) {
  AdjustSeconds = "12";
  AdjustTenths = "4";
  AdjustPlus = 0;
  view.checks[kIdcAdjustMinus] = true;
  ResetAdjustFields(view);
  EXPECT_EQ(AdjustSeconds, "0");
  EXPECT_EQ(AdjustTenths, "0");
  EXPECT_EQ(AdjustPlus, 1);
  EXPECT_EQ(view.controlTexts[kIdcAdjustSeconds], "0");
  EXPECT_EQ(view.controlTexts[kIdcAdjustTenths], "0");
  EXPECT_TRUE(view.checks[kIdcAdjustPlus]);
  EXPECT_FALSE(view.checks[kIdcAdjustMinus]);
}

}  // namespace
}  // namespace vexalo::test
