/*
 * Tests the text helpers that step through UTF-8: DecodeChar and NextChar, IsWellFormed,
 * CharPrefix and CharStart, the editor tag matchers, column counting and QuotedChar. According to
 * these cases, a stray or malformed byte decodes as a one-byte kReplacementChar, while a
 * three-byte form in the 0xDC00 to 0xDCFF range is accepted as the escape of a raw byte.
 */
#include "common/text_chars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexalo;

namespace {

TEST(TextChars, StepsWholeCharactersEscapesAndStrayBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> lengths;  // of each character in turn
    std::vector<char32_t> chars;
  };
  const std::vector<Case> cases = {
      {"ASCII", "ab", {1, 1}, {U'a', U'b'}},
      {"two, three and four bytes", "é가😀", {2, 3, 4}, {0xE9, 0xAC00, 0x1F600}},
      {"the escape of the byte 0xFF", "\xED\xB3\xBF" "a", {3, 1}, {0xDCFF, U'a'}},
      {"the escape of a zero byte", "\xED\xB0\x80", {3}, {0xDC00}},
      {"a lone continuation byte", "\x80" "a", {1, 1}, {kReplacementChar, U'a'}},
      {"an overlong form", "\xC0\x80", {1, 1}, {kReplacementChar, kReplacementChar}},
      {"a character cut short", "\xEA\xB0", {1, 1}, {kReplacementChar, kReplacementChar}},
      {"a surrogate that is no escape", "\xED\xA0\x80", {1, 1, 1}, {kReplacementChar, kReplacementChar, kReplacementChar}},
  };
  for (const Case& c : cases) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < c.lengths.size(); ++k) {
      char32_t ch = 0;
      // DecodeChar returns the length and fills ch, and NextChar must agree with that length. The
      // loop must end exactly at the text's end.
      ASSERT_EQ(DecodeChar(c.text, i, ch), c.lengths[k]) << c.name << " #" << k;
      EXPECT_EQ(ch, c.chars[k]) << c.name << " #" << k;
      EXPECT_EQ(NextChar(c.text, i), i + c.lengths[k]) << c.name;
      i += c.lengths[k];
    }
    EXPECT_EQ(i, c.text.size()) << c.name;
  }
  EXPECT_TRUE(IsWellFormed("é가😀\xED\xB3\xBF"));
  EXPECT_FALSE(IsWellFormed("a\xFF"));
}

TEST(TextChars, APrefixNeverEndsInsideACharacter) {
  const std::string text = "a가😀b";  // 1 + 3 + 4 + 1 bytes
  // Limits 2 and 3 fall inside 가 at bytes 1 to 3, so the prefix is 1. Limits 5 to 7 fall inside
  // the emoji at 4 to 7, so it is 4. A limit of 10, past the 9 bytes, gives 9.
  const std::size_t expected[] = {0, 1, 1, 1, 4, 4, 4, 4, 8, 9, 9};
  for (std::size_t limit = 0; limit <= 10; ++limit) EXPECT_EQ(CharPrefix(text, limit), expected[limit]) << limit;
  // Offset 6 lies inside the emoji that starts at 4; offset 2 lies inside 가, which starts at 1.
  EXPECT_EQ(CharStart(text, 6), 4u);
  EXPECT_EQ(CharStart(text, 4), 4u);
  EXPECT_EQ(CharStart(text, 2), 1u);
}

TEST(TextChars, EditorTagsAreTheMarksAroundAllTheirDigits) {
  // A tag is recognised at a given offset, here 1, after the 'x'. The long form has eight digits
  // and the short form six.
  EXPECT_EQ(EditorLongTagAt("x§00010570»\r\n", 1), kEditorLongTagLength);
  EXPECT_EQ(EditorShortTagAt("«001230»a", 0), kEditorShortTagLength);
  EXPECT_EQ(EditorLongTagAt("§0001057»", 0), 0u);     // seven digits
  EXPECT_EQ(EditorLongTagAt("§0001057x»", 0), 0u);    // a letter among them
  EXPECT_EQ(EditorShortTagAt("«001230", 0), 0u);       // no closing mark
  EXPECT_EQ(EditorLongTagAt("«00010570»", 0), 0u);    // the other mark
  // The old single-byte marks of CP949 text are no tags.
  EXPECT_EQ(EditorLongTagAt("\xA7" "00010570\xBB", 0), 0u);
}

TEST(TextChars, ColumnsCountAsTheCp949FormWould) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t columns;
  };
  const std::vector<Case> cases = {
      {"ASCII", "abc", 3},
      {"Hangul, two bytes each in CP949", "가나", 4},
      {"Greek and Cyrillic that CP949 holds", "αП", 4},
      {"Latin letters it does not hold: their width", "éñ", 2},
      {"emoji: two", "😀", 2},
      {"a combining mark: none", "e\u0301", 1},
      {"Chinese CP949 does not hold: still two", "你", 2},
      {"short tags take none", "a«000150»b«xyz»c", 3},
      {"a « that opens no tag is a character", "«12", 3},
      {"an escape: one", "\xED\xB3\xBF", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorLineColumns(c.line), c.columns) << c.name;
}

TEST(TextChars, MessagesQuoteACharacterOrNameIt) {
  EXPECT_EQ(QuotedChar(0xE9), "'é'");
  EXPECT_EQ(QuotedChar(0x1F600), "'😀'");
  EXPECT_EQ(QuotedChar(0x0301), "U+0301");  // a combining mark shows nothing alone
  EXPECT_EQ(QuotedChar(0x07), "U+0007");
  EXPECT_EQ(QuotedChar(0xF700), "U+F700");  // a private-use character has no agreed picture
  EXPECT_EQ(QuotedChar(0x100000), "U+100000");
  // Escape characters are named as the byte they stand for, not shown as a character.
  EXPECT_EQ(QuotedChar(0xDC00), "byte 0x00");
  EXPECT_EQ(QuotedChar(0xDCFE), "byte 0xFE");
}

}  // namespace
