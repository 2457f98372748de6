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

// Tags typed with digits past what the form holds (minutes 75 of hour 99, seconds 99) are read as
// the latest time the form writes, so the model written and read again is the same model.
TEST(WordTiming, TagsPastTheLatestTimeReadAsTheLatest) {
  const std::string text = "\xC2\xA7" "99750915\xC2\xBB\r\n\xC2\xAB" "999999\xC2\xBBla\r\n";
  const WordLyrics lyrics = ReadWordLyrics(text);
  ASSERT_EQ(lyrics.lines.size(), 1u);
  EXPECT_EQ(lyrics.lines[0].start, kMaxLongTagMillis);
  ASSERT_FALSE(lyrics.lines[0].spans.empty());
  EXPECT_EQ(lyrics.lines[0].spans[0].millis, std::optional<std::uint32_t>(kMaxShortTagMillis));
  EXPECT_EQ(ReadWordLyrics(WordLyricsToEditorForm(lyrics)), lyrics);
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

// The word being sung at each time of lyrics with a line end, a first word timed by its line, a
// line without marks, rows and a last line shown for five seconds.
TEST(WordTiming, TheWordSungAtATime) {
  const WordLyrics lyrics = ReadWordLyrics(L(1000) + "\r\n" + S(1000) + "Hello " + S(1500) + "world\r\n" + L(2500) +
                                           "\r\n" + L(3000) + "\r\nno words\r\n" + L(4000) + "\r\nlate " + S(4600) +
                                           "start\r\nrow " + S(5000) + "two\r\n");
  ASSERT_EQ(lyrics.lines.size(), 3u);
  const struct {
    std::uint32_t ms;
    std::optional<WordAt> word;
  } cases[] = {
      {999, std::nullopt},          {1000, WordAt{0, 0}},         {1499, WordAt{0, 0}},
      {1500, WordAt{0, 1}},         {2499, WordAt{0, 1}},         {2500, std::nullopt},  // the line's end
      {3500, std::nullopt},         {4000, WordAt{2, 0}},  // "late" has no mark: the line's start times it
      {4600, WordAt{2, 1}},         {4999, WordAt{2, 1}},         {5000, WordAt{2, 2}},
      {8999, WordAt{2, 2}},         {9000, std::nullopt},  // five seconds after the line's start
  };
  for (const auto& c : cases) EXPECT_EQ(WordSungAt(lyrics, c.ms), c.word) << c.ms;
  EXPECT_EQ(WordSungAt(WordLyrics{}, 1000), std::nullopt);
}

// A word is found in the lyric as a panel shows it: rows cut at blanks or inside a word, CR LF
// between the group's lines, cut short after three rows; other text gives nothing.
TEST(WordTiming, TheSungWordInThePanelsLyric) {
  const WordLyrics lyrics =
      ReadWordLyrics(L(1000) + "\r\n" + S(1000) + "Hello " + S(1500) + "wonderful " + S(2000) + "world\r\n" + S(2500) +
                     "\uC548\uB155 " + S(2800) + "x\r\n");
  const WordLine& line = lyrics.lines.at(0);
  const struct {
    const char* what;
    std::string lyric;
    std::size_t span;
    std::optional<ByteRange> range;
  } cases[] = {
      {"one row", "Hello wonderful world\r\nx", 1, ByteRange{6, 15}},
      {"wrapped at the blank", "Hello wonderful\r\nworld\r\n", 2, ByteRange{17, 22}},
      {"cut inside the word", "Hello wonder\r\nful world", 1, ByteRange{6, 17}},
      {"Hangul on the next line", "Hello wonderful world\r\n\uC548\uB155 x", 3, ByteRange{23, 29}},
      {"the first word", "Hello wonderful world", 0, ByteRange{0, 5}},
      {"the panel cut the word off", "Hello wonder", 1, std::nullopt},
      {"another line's text", "Goodbye wonderful world", 1, std::nullopt},
      {"no such span", "Hello wonderful world", 9, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WordInLyric(c.lyric, line, c.span), c.range) << c.what;
  PanelWordTimes words;
  EXPECT_EQ(words.WordIn("Hello wonderful world", 1600), std::nullopt);
  words.Set(lyrics);
  EXPECT_EQ(words.WordIn("Hello wonderful world", 1600), (ByteRange{6, 15}));
  EXPECT_EQ(words.WordIn("Hello wonderful world", 900), std::nullopt);
}

// Fill Line Words without onsets: the unstamped units share the time between the marks around
// them in proportion to their length (characters that are no blank, and one for the blank after).
TEST(WordTiming, FillSpreadsUnstampedWordsByLength) {
  const struct {
    const char* what;
    std::string text;
    std::size_t at;
    WordUnits units;
    std::string filled;
  } cases[] = {
      {"first word at the start, end the next line's start", L(1000) + "\r\naa bbbb cc\r\n" + L(2000) + "\r\nnext\r\n",
       L(1000).size() + 3, WordUnits::kWords,
       L(1000) + "\r\naa " + S(1270) + "bbbb " + S(1730) + "cc\r\n" + L(2000) + "\r\nnext\r\n"},
      {"a stamped word splits the line; the end a mark at its end",
       L(1000) + "\r\naa " + S(1500) + "bb cc dd" + S(2100) + "\r\nuntimed\r\n", L(1000).size() + 2, WordUnits::kWords,
       L(1000) + "\r\naa " + S(1500) + "bb " + S(1700) + "cc " + S(1900) + "dd" + S(2100) + "\r\nuntimed\r\n"},
      {"a late first word, the end a group without lyric, caret on that end",
       L(1000) + "\r\n" + S(1200) + "aa bb\r\n" + L(2000) + "\r\n", L(1000).size() + 2 + S(0).size() + 6 + 3,
       WordUnits::kWords, L(1000) + "\r\n" + S(1200) + "aa " + S(1600) + "bb\r\n" + L(2000) + "\r\n"},
      {"rows of one group are one line", L(0) + "\r\nab cd\r\nef gh\r\n" + L(800) + "\r\n", 0, WordUnits::kWords,
       L(0) + "\r\nab " + S(200) + "cd\r\n" + S(400) + "ef " + S(600) + "gh\r\n" + L(800) + "\r\n"},
      {"Hangul by syllable", L(1000) + "\n\uC548\uB155\uD558\uC138\n" + L(1400) + "\n", L(1000).size() + 1,
       WordUnits::kSyllables,
       L(1000) + "\n\uC548" + S(1100) + "\uB155" + S(1200) + "\uD558" + S(1300) + "\uC138\n" + L(1400) + "\n"},
      {"Hangul words as words", L(1000) + "\n\uC548\uB155 \uD558\uC138\uC694\n" + L(1500) + "\n", L(1000).size() + 1,
       WordUnits::kWords, L(1000) + "\n\uC548\uB155 " + S(1210) + "\uD558\uC138\uC694\n" + L(1500) + "\n"},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto filled = FillLineWords(c.text, c.at, c.units, nullptr, why);
    ASSERT_TRUE(filled) << c.what << ": " << why;
    EXPECT_EQ(filled->edit.text, c.filled) << c.what;
    EXPECT_EQ(filled->snapped, 0u) << c.what;
    // The caret stays before the same character.
    ASSERT_LE(filled->edit.caret, filled->edit.text.size()) << c.what;
    EXPECT_EQ(WithoutShortTags(filled->edit.text.substr(filled->edit.caret)), WithoutShortTags(c.text.substr(c.at)))
        << c.what;
  }
}

// Each filled unit moves to the onset found near its spread time when that keeps the words in
// order and lies within 150 ms, the nearest such onset first; the units without one share what is
// left of the time between the fixed ones again.
TEST(WordTiming, FillSnapsToOnsetsAndRespreadsTheRest) {
  const std::string text = L(1000) + "\r\naa bb cc dd\r\n" + L(2000) + "\r\n";
  std::vector<std::uint32_t> asked;
  std::string why;
  const auto filled = FillLineWords(text, 0, WordUnits::kWords, [&](std::uint32_t ms) -> std::optional<std::uint32_t> {
    asked.push_back(ms);
    if (ms == 1250) return 1347;  // a clear onset 97 ms later
    return std::nullopt;
  }, why);
  ASSERT_TRUE(filled) << why;
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{1250, 1500, 1750, 1566, 1783}));
  EXPECT_EQ(filled->times, (std::vector<std::uint32_t>{1350, 1570, 1780}));
  EXPECT_EQ(filled->snapped, 1u);
  EXPECT_EQ(filled->edit.text, L(1000) + "\r\naa " + S(1350) + "bb " + S(1570) + "cc " + S(1780) + "dd\r\n" + L(2000) + "\r\n");

  // A later word whose onset is nearer goes first, and the words before it share the time up to it.
  const auto nearest = FillLineWords(text, 0, WordUnits::kWords, [](std::uint32_t ms) -> std::optional<std::uint32_t> {
    if (ms >= 1200 && ms <= 1300) return 1380;
    if (ms == 1750) return 1760;
    return std::nullopt;
  }, why);
  ASSERT_TRUE(nearest) << why;
  EXPECT_EQ(nearest->times, (std::vector<std::uint32_t>{1380, 1570, 1760}));
  EXPECT_EQ(nearest->snapped, 2u);

  // Onsets too far off, before the word before or past the line's end are not taken.
  const struct {
    const char* what;
    std::uint32_t heard;
  } refused[] = {{"160 ms later", 1410}, {"before the line's start", 990}, {"at the line's end", 2000},
                 {"far past the end", 2600}};
  const std::string two = L(1000) + "\r\nab cd\r\n" + L(1500) + "\r\n";
  for (const auto& c : refused) {
    const auto kept = FillLineWords(two, 0, WordUnits::kWords, [&](std::uint32_t) { return std::optional(c.heard); }, why);
    ASSERT_TRUE(kept) << c.what << ": " << why;
    EXPECT_EQ(kept->times, (std::vector<std::uint32_t>{1250})) << c.what;
    EXPECT_EQ(kept->snapped, 0u) << c.what;
  }
  // Two words finding the same onset: the second keeps its own time, after the first.
  const std::string three = L(1000) + "\r\nab cd ef\r\n" + L(1300) + "\r\n";
  const auto same = FillLineWords(three, 0, WordUnits::kWords, [](std::uint32_t) { return std::optional<std::uint32_t>(1150); }, why);
  ASSERT_TRUE(same) << why;
  EXPECT_EQ(same->times, (std::vector<std::uint32_t>{1150, 1230}));
  EXPECT_EQ(same->snapped, 1u);
}

TEST(WordTiming, FillRefusesWhatItCannotFill) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"no tags at all", "no time tag above the caret"},
      {L(1000) + "\r\nlast line without an end\r\n", "the line's end is not stamped"},
      {L(1000) + "\r\none " + S(1200) + "two\r\n" + L(2000) + "\r\n", "every word of the line is stamped"},
      {L(1000) + "\r\none\r\n" + L(2000) + "\r\n", "every word of the line is stamped"},
      {L(1000) + "\r\none " + S(1800) + "two three\r\n" + L(1500) + "\r\n", "the line's times are out of order"},
      {L(1000) + "\r\n" + S(900) + "one two\r\n" + L(1500) + "\r\n", "the line's times are out of order"},
      {L(1000) + "\r\n\r\n" + L(1500) + "\r\n", "the group has no lyric"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(FillLineWords(c.text, 0, WordUnits::kWords, nullptr, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// The model written as editor form reads back as the same model where a line's end follows a
// blank word with a mark, or where the line's last row would read as a long tag line once its end
// mark is gone: the end stays a mark at the line's end there. Line breaks of any kind.
TEST(WordTiming, EditorFormKeepsAnEndAfterABlankMarkedWordOrATagLikeRow) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"two marks at the line's end", L(1000) + "\r\na\xC2\xA7" "0" + S(1500) + S(1500)},
      {"a blank word after a bare LF", L(1000) + "\n" + S(1500) + " \xC2\xAB" + S(1200) + S(1200)},
      {"the last row a long tag with the end after it", "\n" + L(1000) + "\r\n" + L(1000) + S(1200)},
      {"rows broken with CR", L(1000) + "\r\xC2\xA7" "bb\xC2\xAB\r" + L(1000) + S(1200)},
  };
  for (const auto& c : cases) {
    const WordLyrics lyrics = ReadWordLyrics(c.text);
    ASSERT_FALSE(lyrics.lines.empty()) << c.what;
    EXPECT_TRUE(lyrics.lines.back().end.has_value()) << c.what;
    const std::string form = WordLyricsToEditorForm(lyrics);
    EXPECT_EQ(ReadWordLyrics(form), lyrics) << c.what << "\nform " << form;
  }
}
