#include "sync/word_timing.h"

#include <gtest/gtest.h>

#include <string>

#include "sync/timed_lyrics.h"

using namespace vexalo;

namespace {

std::string L(std::uint32_t ms) { return EditorLongTag(ms); }
std::string S(std::uint32_t ms) { return EditorShortTag(ms); }

}  // namespace

TEST(WordTiming, ReadsSpansEndsAndEmptyLines) {
  const std::string text = "title\r\n" + L(1000) + "\r\n" + S(1000) + "Hello " + S(1500) + "world\r\n" + L(2500) +
                           "\r\n" + L(3000) + "\r\nno words\r\nsecond row " + S(3700) + "x\r\n\r\n" + L(4000) + "\r\n" +
                           L(4500) + "\r\n";
  const WordLyrics lyrics = ReadWordLyrics(text);
  ASSERT_EQ(lyrics.leading, std::vector<std::string>{"title"});
  ASSERT_EQ(lyrics.lines.size(), 3u);
  EXPECT_EQ(lyrics.lines[0].start, 1000u);
  EXPECT_EQ(lyrics.lines[0].end, 2500u);
  ASSERT_EQ(lyrics.lines[0].spans.size(), 2u);
  EXPECT_EQ(lyrics.lines[0].spans[0], (WordSpan{1000u, "Hello "}));
  EXPECT_EQ(lyrics.lines[0].spans[1], (WordSpan{1500u, "world"}));
  // Rows of one group join with LF; untimed text leads.
  ASSERT_EQ(lyrics.lines[1].spans.size(), 2u);
  EXPECT_EQ(lyrics.lines[1].spans[0], (WordSpan{std::nullopt, "no words\nsecond row "}));
  EXPECT_EQ(lyrics.lines[1].end, 4000u);
  // A second group without lyric in a row ends nothing: an empty line.
  EXPECT_EQ(lyrics.lines[2], (WordLine{4500, std::nullopt, {}}));
  EXPECT_TRUE(lyrics.HasWordTimes());
  EXPECT_TRUE(lyrics.HasLineEnds());
}

TEST(WordTiming, TrailingMarkIsTheLineEnd) {
  const WordLyrics lyrics = ReadWordLyrics(L(1000) + "\r\n" + S(1000) + "a " + S(1200) + "b " + S(1900) + "\r\n");
  ASSERT_EQ(lyrics.lines.size(), 1u);
  EXPECT_EQ(lyrics.lines[0].end, 1900u);
  EXPECT_EQ(lyrics.lines[0].spans.back(), (WordSpan{1200u, "b "}));
}

TEST(WordTiming, EditorFormRoundTrip) {
  const std::string hangul = "\uC548\uB155 \uD558\uC138\uC694";
  for (const std::string& text : {
           L(1000) + "\r\n" + S(1000) + "Hello " + S(1500) + "world\r\n" + L(2500) + "\r\n",
           "lead\r\n" + L(0) + "\r\n" + L(500) + "\r\nplain line\r\n",
           L(61'230) + "\r\n" + S(61'230) + hangul.substr(0, 3) + S(61'400) + hangul.substr(3) + "\r\n",
           L(1000) + "\r\nrow one\r\n" + S(1300) + "row two\r\n" + L(2000) + "\r\n",
       }) {
    SCOPED_TRACE(text);
    const WordLyrics lyrics = ReadWordLyrics(text);
    EXPECT_EQ(WordLyricsToEditorForm(lyrics), text);
  }
}

TEST(WordTiming, Normalization) {
  WordLyrics lyrics;
  lyrics.lines.push_back(WordLine{1004, 900u, {{1004u, "a "}, {1200u, ""}, {std::nullopt, "b"}}});
  const WordLyrics n = NormalizedWordLyrics(lyrics);
  ASSERT_EQ(n.lines.size(), 1u);
  EXPECT_EQ(n.lines[0].start, 1000u);
  EXPECT_FALSE(n.lines[0].end);  // before the start: dropped
  ASSERT_EQ(n.lines[0].spans.size(), 1u);
  EXPECT_EQ(n.lines[0].spans[0], (WordSpan{std::nullopt, "a b"}));
}

TEST(WordTiming, UnitStartsByWordsAndSyllables) {
  struct Case {
    std::string text;
    WordUnits units;
    std::vector<std::size_t> starts;
  };
  const std::string tag = S(1000);
  const Case cases[] = {
      {"Hello  big world", WordUnits::kWords, {0, 7, 11}},
      {" lead", WordUnits::kWords, {1}},
      {tag + "Hi you", WordUnits::kWords, {tag.size(), tag.size() + 3}},
      // Hangul: each syllable; a space still separates.
      {"\uC548\uB155 \uD558", WordUnits::kSyllables, {0, 3, 7}},
      {"\uC548\uB155 \uD558", WordUnits::kWords, {0, 7}},
      // Small kana and the long vowel mark stay with the kana before: きょう-ー is two units.
      {"\u304D\u3087\u3046\u30FC", WordUnits::kSyllables, {0, 6}},
      // Latin after han begins a unit; Latin words keep whole.
      {"\u611Blove me", WordUnits::kSyllables, {0, 3, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UnitStarts(c.text, c.units), c.starts);
  }
}

TEST(WordTiming, StampingWordsOfTypedLines) {
  std::string text = "one two\r\nthree four\r\n";
  std::string why;
  auto edit = StampNextWord(text, 0, 1000, WordUnits::kWords, why);
  ASSERT_TRUE(edit) << why;
  // A line without a group gets its long tag, and the word its short tag.
  EXPECT_EQ(edit->text, L(1000) + "\r\n" + S(1000) + "one two\r\nthree four\r\n");
  EXPECT_EQ(edit->text.substr(edit->caret, 3), "two");
  edit = StampNextWord(edit->text, edit->caret, 1400, WordUnits::kWords, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, L(1000) + "\r\n" + S(1000) + "one " + S(1400) + "two\r\nthree four\r\n");
  // The end of a line with untimed lyric after it waits at the line's end as a short tag.
  edit = StampLineEnd(edit->text, edit->caret, 1900, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, L(1000) + "\r\n" + S(1000) + "one " + S(1400) + "two" + S(1900) + "\r\nthree four\r\n");
  EXPECT_EQ(edit->text.substr(edit->caret, 5), "three");
  // The next line's first word opens its group, and the waiting end becomes a group of its own.
  edit = StampNextWord(edit->text, edit->caret, 2000, WordUnits::kWords, why);
  ASSERT_TRUE(edit) << why;
  const std::string stamped = L(1000) + "\r\n" + S(1000) + "one " + S(1400) + "two\r\n" + L(1900) + "\r\n" + L(2000) +
                              "\r\n" + S(2000) + "three four\r\n";
  EXPECT_EQ(edit->text, stamped);
  EXPECT_EQ(edit->text.substr(edit->caret, 4), "four");
  const WordLyrics lyrics = ReadWordLyrics(edit->text);
  ASSERT_EQ(lyrics.lines.size(), 2u);
  EXPECT_EQ(lyrics.lines[0].end, 1900u);
  // The end of the last line is a group without lyric after it.
  edit = StampLineEnd(stamped, stamped.size() - 3, 2600, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, stamped + L(2600) + "\r\n");
  // Stamping it again changes its time.
  edit = StampLineEnd(edit->text, stamped.size() - 3, 2700, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, stamped + L(2700) + "\r\n");
  // Unstamp: the end first, then the words from the last.
  edit = UnstampLast(edit->text, stamped.size() - 3, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, stamped);
  edit = UnstampLast(edit->text, stamped.size() - 3, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, L(1000) + "\r\n" + S(1000) + "one " + S(1400) + "two\r\n" + L(1900) + "\r\n" + L(2000) +
                            "\r\nthree four\r\n");
  // From a line without stamps, the end of the line before it; then nothing (its words belong to
  // another line).
  edit = UnstampLast(edit->text, edit->text.size() - 3, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, L(1000) + "\r\n" + S(1000) + "one " + S(1400) + "two\r\n" + L(2000) + "\r\nthree four\r\n");
  EXPECT_FALSE(UnstampLast(edit->text, edit->text.size() - 3, why));
  EXPECT_FALSE(why.empty());
}

TEST(WordTiming, UnstampFromWhereTheCaretWentAfterAStamp) {
  std::string why;
  // After a line's end, the caret stands on the next line: the end is what goes.
  const std::string text = L(1000) + "\r\n" + S(1000) + "a " + S(1200) + "b\r\nnext line\r\n";
  auto ended = StampLineEnd(text, L(1000).size() + 4, 1500, why);
  ASSERT_TRUE(ended) << why;
  EXPECT_EQ(ended->text.substr(ended->caret, 4), "next");
  auto back = UnstampLast(ended->text, ended->caret, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->text, text);
  // The same with the end a group without lyric: the caret after it.
  const std::string last = L(1000) + "\r\n" + S(1000) + "a " + S(1200) + "b\r\n";
  ended = StampLineEnd(last, L(1000).size() + 4, 1500, why);
  ASSERT_TRUE(ended) << why;
  EXPECT_EQ(ended->text, last + L(1500) + "\r\n");
  back = UnstampLast(ended->text, ended->caret, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->text, last);
  // A stamped line above the caret's own group is not touched.
  const std::string two = L(1000) + "\r\n" + S(1000) + "a\r\n" + L(2000) + "\r\nb\r\n";
  EXPECT_FALSE(UnstampLast(two, two.size() - 2, why));
}

TEST(WordTiming, StampingMovesOnAndRefusesPastTheEnd) {
  const std::string text = L(500) + "\r\n" + S(500) + "a " + S(700) + "b\r\n\r\nc";
  std::string why;
  // Every unit of the caret's line is stamped: the next lyric line's first word (a group of its own).
  auto edit = StampNextWord(text, L(500).size() + 2, 900, WordUnits::kWords, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, L(500) + "\r\n" + S(500) + "a " + S(700) + "b\r\n\r\n" + L(900) + "\r\n" + S(900) + "c");
  EXPECT_FALSE(StampNextWord(edit->text, edit->text.size(), 1000, WordUnits::kWords, why));
  EXPECT_EQ(why, "every word up to the end of the lyrics is stamped");
  EXPECT_FALSE(StampLineEnd("no tags", 0, 1000, why));
  // A line under a long tag uses it; Hangul by syllable.
  const std::string hangul = L(100) + "\n\uC548\uB155";
  edit = StampNextWord(hangul, hangul.size(), 100, WordUnits::kSyllables, why);
  ASSERT_TRUE(edit) << why;
  edit = StampNextWord(edit->text, edit->caret, 300, WordUnits::kSyllables, why);
  ASSERT_TRUE(edit) << why;
  EXPECT_EQ(edit->text, L(100) + "\n" + S(100) + "\uC548" + S(300) + "\uB155");
}
