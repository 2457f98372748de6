/*
 * Checks the timed-lyrics helpers: reading the lines before the first long tag and the groups
 * under each tag, writing long and short tags from milliseconds, splitting at CR LF, LF or CR, and
 * flattening groups to plain text in time order.
 */
#include "sync/timed_lyrics.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexalo;

TEST(TimedLyrics, ReadsGroupsUnderLongTagsAndLinesBeforeThem) {
  // The long tag reads as hours, minutes, seconds, hundredths: 00 01 05 20 gives 60,000 + 5,000 +
  // 200 = 65,200 ms, and groups stay in the order they were read.
  const std::string text = "head\r\n\u00A7" "00010520\u00BB\r\none\r\ntwo\r\n\u00A7" "00000100\u00BB\r\n\u00A7" "0000x100\u00BB\r\n";
  const TimedLyrics lyrics = ReadTimedLyrics(text);
  ASSERT_EQ(lyrics.leading.size(), 1u);
  EXPECT_EQ(lyrics.leading[0], "head");
  ASSERT_EQ(lyrics.groups.size(), 2u);
  EXPECT_EQ(lyrics.groups[0].millis, 65'200u);
  ASSERT_EQ(lyrics.groups[0].lines.size(), 2u);
  EXPECT_EQ(lyrics.groups[0].lines[1], "two");
  // A tag whose digits are not all digits is a lyric line.
  EXPECT_EQ(lyrics.groups[1].millis, 1'000u);
  ASSERT_EQ(lyrics.groups[1].lines.size(), 1u);
}

TEST(TimedLyrics, TagsForATime) {
  EXPECT_EQ(EditorLongTag(3'845'678), "\u00A7" "00640568\u00BB");   // 64 minutes: hours stay 00
  EXPECT_EQ(EditorLongTag(6'000'000), "\u00A7" "01400000\u00BB");   // 100 minutes: carried into hours
  EXPECT_EQ(EditorLongTag(400'000'000), "\u00A7" "99595999\u00BB"); // bounded
  // 12,345 ms gives 12 seconds and 35 hundredths, so the half hundredth rounds up.
  EXPECT_EQ(EditorShortTag(12'345), "\u00AB" "001235\u00BB");
  EXPECT_EQ(EditorShortTag(7'000'000), "\u00AB" "995999\u00BB");
}

TEST(TimedLyrics, SplitsAtEveryKindOfLineBreak) {
  const TextLines lines = SplitLines("a\r\nb\nc\rd\r\n");
  ASSERT_EQ(lines.lines.size(), 4u);
  EXPECT_EQ(lines.lines[3], "d");
  EXPECT_TRUE(lines.endsWithBreak);
  EXPECT_FALSE(SplitLines("a\nb").endsWithBreak);
  EXPECT_TRUE(SplitLines("").lines.empty());
}

TEST(TimedLyrics, PlainGroupsDropShortTagsAndTrailingBlankLinesInTimeOrder) {
  // The 1,000 ms group, written second, comes first; its short tag goes, and so do the blank lines
  // after x.
  const std::string text = "\u00A7" "00000200\u00BB\r\nb\r\n\u00A7" "00000100\u00BB\r\n\u00AB" "000100\u00BB" "a\r\n\r\nx\r\n\r\n\r\n";
  const auto groups = PlainGroupsInTimeOrder(text);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].millis, 1'000u);
  EXPECT_EQ(groups[0].text, "a\n\nx");
  EXPECT_EQ(groups[1].text, "b");
}
