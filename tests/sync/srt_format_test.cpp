/*
 * Tests conversion between editor text and SRT. L builds a line tag whose eight digits are hours,
 * minutes, seconds and hundredths, and W builds an inline word tag of minutes, seconds and
 * hundredths. Export cases check where cue ends come from. Import cases check which time forms are
 * read, how refused blocks are reported and kept, and how cues become groups. A final test checks
 * that a line-end mark gives the same end across SRT, LRC, TTML and ASS.
 */
#include "sync/srt_format.h"

#include "sync/ass_format.h"
#include "sync/lrc_format.h"
#include "sync/ttml_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vexalo;

namespace {

// "00000150" is 00:00:01.50, which SRT shows as 00:00:01,500; the tag closes its own line with CR
// LF.
std::string L(const char* digits) { return "\u00A7" + std::string(digits) + "\u00BB\r\n"; }
// Stays inline: "000951" is 00:09.51.
std::string W(const char* digits) { return "\u00AB" + std::string(digits) + "\u00BB"; }

struct SrtCase {
  const char* name;
  std::string editor;
  // When set, the song length in milliseconds can cut the last cue short.
  std::optional<std::uint32_t> songMillis;
  std::string srt;
};

}  // namespace

// A cue ends where the next group starts, and the last cue ends 5 s after its own start, so third
// runs 01:02,300 to 01:07,300; a 4,200 ms song ends b at 04,200, and no end passes 99:59:59,999.
TEST(SrtExport, OneCuePerGroupEndingWhereTheNextBegins) {
  const std::vector<SrtCase> cases = {
      {"cues end at the next group; the last lasts 5 s",
       L("00000150") + "first\r\n" + L("00000400") + "second\r\nline two\r\n" + L("00010230") + "third",
       std::nullopt,
       "1\r\n00:00:01,500 --> 00:00:04,000\r\nfirst\r\n\r\n"
       "2\r\n00:00:04,000 --> 00:01:02,300\r\nsecond\r\nline two\r\n\r\n"
       "3\r\n00:01:02,300 --> 00:01:07,300\r\nthird\r\n"},
      {"the song's end cuts the last cue short", L("00000100") + "a\r\n" + L("00000300") + "b\r\n", 4'200,
       "1\r\n00:00:01,000 --> 00:00:03,000\r\na\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,200\r\nb\r\n"},
      {"a song longer than 5 s past the last group leaves it 5 s", L("00000100") + "a\r\n", 600'000,
       "1\r\n00:00:01,000 --> 00:00:06,000\r\na\r\n"},
      {"a group without lyric ends the cue before it and shows nothing",
       L("00000100") + "a\r\n" + L("00000200") + L("00000900") + "b\r\n", std::nullopt,
       "1\r\n00:00:01,000 --> 00:00:02,000\r\na\r\n\r\n2\r\n00:00:09,000 --> 00:00:14,000\r\nb\r\n"},
      {"groups of the same time share a cue; blank lines and short tags are left out",
       L("00000100") + "a " + W("000150") + "word\r\n\r\n" + L("00000100") + "b\r\n", std::nullopt,
       "1\r\n00:00:01,000 --> 00:00:06,000\r\na word\r\nb\r\n"},
      {"groups out of order are sorted; untimed lines at the top are not written",
       "Title\r\n" + L("01000000") + "late\r\n" + L("00000100") + "early\r\n", std::nullopt,
       "1\r\n00:00:01,000 --> 01:00:00,000\r\nearly\r\n\r\n2\r\n01:00:00,000 --> 01:00:05,000\r\nlate\r\n"},
      {"no groups, no cues", "just text\r\n", std::nullopt, ""},
      // The last cue's 5 s would carry its end past 99:59:59,999 and wrap it to the start.
      {"a last cue near the latest time ends at 99:59:59,999", L("99595899") + "end\r\n", std::nullopt,
       "1\r\n99:59:58,990 --> 99:59:59,999\r\nend\r\n"},
      {"a last cue at the latest time still ends after it starts", L("00000100") + "a\r\n" + L("99595999") + "z\r\n",
       std::nullopt,
       "1\r\n00:00:01,000 --> 99:59:59,990\r\na\r\n\r\n2\r\n99:59:59,990 --> 99:59:59,999\r\nz\r\n"},
      {"any script", L("00000100") + "café Привет 你好吗 🎵\r\n", std::nullopt,
       "1\r\n00:00:01,000 --> 00:00:06,000\r\ncafé Привет 你好吗 🎵\r\n"},
      {"a group without lyric right after a group of the same time ends its cue there: a cue of no length",
       L("00000450") + "Hidden\r\n" + L("00000450") + L("00000450") + "shown\r\n" + L("00000750"), std::nullopt,
       "1\r\n00:00:04,500 --> 00:00:04,500\r\nHidden\r\n\r\n2\r\n00:00:04,500 --> 00:00:07,500\r\nshown\r\n"},
  };
  for (const SrtCase& c : cases) EXPECT_EQ(EditorFormToSrt(c.editor, c.songMillis), c.srt) << c.name;
}

// A missing millisecond part, one-digit fields, a dot for the comma and no index line are all read
// without problems.
TEST(SrtImport, TheFormsOfOtherProgramsAreRead) {
  struct Case {
    const char* name;
    std::string srt;
    std::string editor;
  };
  const std::vector<Case> cases = {
      {"times without milliseconds", "1\n00:00:01 --> 00:00:10\nx\n", L("00000100") + "x\r\n" + L("00001000")},
      {"one-digit fields", "1\n0:0:1,5 --> 0:0:6,5\nx\n", L("00000150") + "x\r\n"},
      {"a one-digit second with milliseconds", "00:00:0,000 --> 00:00:05,000\nx\n", L("00000000") + "x\r\n"},
      {"no index, dots for commas", "00:01:02.345 --> 00:01:07.345\nx\n", L("00010235") + "x\r\n"},
  };
  for (const Case& c : cases) {
    const SrtImport read = SrtToEditorForm(c.srt);
    EXPECT_EQ(read.editorText, c.editor) << c.name;
    EXPECT_TRUE(read.problems.empty()) << c.name;
  }
  // A position after the end time is read past, and told: the editor does not keep it.
  const SrtImport positioned = SrtToEditorForm("1\n00:00:01,000 --> 00:00:06,000  X1:10 X2:20 \nx\n");
  // The cue lasts exactly 5 s, so no end group follows the lyric.
  EXPECT_EQ(positioned.editorText, L("00000100") + "x\r\n");
  // The position is quoted with its surrounding blanks trimmed and is reported against the time
  // line, the second input line.
  EXPECT_EQ(LrcProblemSummary(positioned.problems), "line 2: \"X1:10 X2:20\" after the cue time is a position; it is not kept");
}

// A block whose time line is no cue time stays lyrics, with one problem that quotes the line.
static void ExpectNoCueTime(const char* times) {
  const SrtImport read = SrtToEditorForm(std::string("1\n") + times + "\nwords\n");
  ASSERT_EQ(read.problems.size(), 1u) << times;
  EXPECT_EQ(read.problems[0].text,
            "\"" + std::string(times) + "\" is no cue time (hh:mm:ss,mmm --> hh:mm:ss,mmm); the block is kept as lyrics")
      << times;
  // The refused block is copied as text, index line included, with CR LF line ends and no tag.
  EXPECT_EQ(read.editorText, std::string("1\r\n") + times + "\r\nwords\r\n") << times;
}

// 60 in the minutes or seconds of either time, or a four-digit millisecond part, is refused.
TEST(SrtImport, SixtySecondsOrMinutesAreNoCueTime) {
  for (const char* times : {"00:00:60,000 --> 00:00:61,000", "00:60:00,000 --> 00:60:01,000",
                            "00:00:01,000 --> 00:00:60,000", "00:00:1,0000 --> 00:00:02,000"}) {
    ExpectNoCueTime(times);
  }
}

TEST(SrtImport, FiftyNineIsTheLastMinuteAndSecondAndASignedTimeIsNoCueTime) {
  // 59 in the minutes or seconds is read; 60 is no cue time (above), and so is any time with a
  // sign, minus zero too: its block stays lyrics.
  const SrtImport edge = SrtToEditorForm("1\n00:59:59,990 --> 01:00:04,990\nlast\n");
  // 00:59:59,990 to 01:00:04,990 is exactly 5 s, so only the start tag is written.
  EXPECT_EQ(edge.editorText, L("00595999") + "last\r\n");
  EXPECT_TRUE(edge.problems.empty()) << LrcProblemSummary(edge.problems);
  const SrtImport seconds = SrtToEditorForm("1\n00:00:59,000 --> 00:00:59,500\nx\n");
  // A 500 ms cue is not 5 s long, so its end at 59.50 becomes a group without lyric.
  EXPECT_EQ(seconds.editorText, L("00005900") + "x\r\n" + L("00005950"));
  EXPECT_TRUE(seconds.problems.empty()) << LrcProblemSummary(seconds.problems);
  for (const char* times : {"-00:00:00,000 --> 00:00:01,000", "-00:00:01,000 --> 00:00:02,000",
                            "00:00:01,000 --> -00:00:02,000", "+00:00:01,000 --> 00:00:02,000"}) {
    ExpectNoCueTime(times);
  }
}

TEST(SrtExport, TimeTexts) {
  EXPECT_EQ(SrtTimeText(0), "00:00:00,000");
  // 3,723,456 ms is 3,600,000 for 1 h and 120,000 for 2 min, then 3 s and 456 ms.
  EXPECT_EQ(SrtTimeText(3'723'456), "01:02:03,456");
}

// Each cue start becomes a line tag. An end becomes a group without lyric when it neither meets
// the next start nor lies 5 s after the last start, unless it comes before its own start.
TEST(SrtImport, CuesBecomeGroupsAndGapsBecomeGroupsWithoutLyric) {
  struct Case {
    const char* name;
    std::string srt;
    std::string editor;
  };
  // Times round to hundredths, so 01.004 is read as 1.00 and 01:00.996 as 01:01.00; a zero-length
  // cue at 04,500 keeps its own empty end group, though the next start, 04,501, rounds to the same
  // 4.50.
  const std::vector<Case> cases = {
      {"what the export writes comes back",
       "1\r\n00:00:01,500 --> 00:00:04,000\r\nfirst\r\n\r\n2\r\n00:00:04,000 --> 00:00:09,000\r\nsecond\r\nline two\r\n",
       L("00000150") + "first\r\n" + L("00000400") + "second\r\nline two\r\n"},
      {"a last cue of another length than 5 s ends with a group without lyric",
       "1\r\n00:00:01,500 --> 00:00:04,000\r\nfirst\r\n", L("00000150") + "first\r\n" + L("00000400")},
      {"a gap between two cues clears the lyric there",
       "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:09,000 --> 00:00:14,000\nb\n",
       L("00000100") + "a\r\n" + L("00000200") + L("00000900") + "b\r\n"},
      {"no numbers, dots for commas, milliseconds rounded, extra blank lines, CR line ends",
       "\r\r00:00:01.004 --> 00:00:02.000\rone\r\r\r00:01:00.996 --> 00:02:00.000\rtwo\r",
       L("00000100") + "one\r\n" + L("00000200") + L("00010100") + "two\r\n" + L("00020000")},
      {"cues out of order are sorted; times past an hour keep their hours",
       "1\n02:00:00,000 --> 02:00:05,000\nlate\n\n2\n00:00:01,000 --> 02:00:00,000\nearly\n",
       L("00000100") + "early\r\n" + L("02000000") + "late\r\n"},
      {"a cue that ends before it starts ends with the next", "1\n00:00:03,000 --> 00:00:02,000\nodd\n",
       L("00000300") + "odd\r\n"},
      {"no cues, no lyrics", "", ""},
      {"a cue of no length (a hidden text) ends at once, even with the next cue in the same 10 ms",
       "1\n00:00:04,500 --> 00:00:04,500\nHidden\n\n2\n00:00:04,501 --> 00:00:07,500\nshown\n",
       L("00000450") + "Hidden\r\n" + L("00000450") + L("00000450") + "shown\r\n" + L("00000750")},
  };
  for (const Case& c : cases) {
    const SrtImport read = SrtToEditorForm(c.srt);
    EXPECT_TRUE(read.problems.empty()) << c.name << ": " << LrcProblemSummary(read.problems);
    EXPECT_EQ(read.editorText, c.editor) << c.name;
  }
}

// Refused blocks are reported by the number of their time line, counted from 1 in the raw input.
TEST(SrtImport, ABlockWithoutCueTimesIsNamedByLineAndKeptAsLyrics) {
  const SrtImport read = SrtToEditorForm(
      "1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 -> 00:00:04,000\ntwo\n\n"
      "3\n00:00:05,000 --> 00:00:06,000\nthree\n\n4\n00:61:00,000 --> 00:62:00,000\nfour\n");
  ASSERT_EQ(read.problems.size(), 2u);
  // Block 2's time line, the sixth input line, has an arrow with only one dash.
  EXPECT_EQ(read.problems[0].line, 6u);
  EXPECT_NE(read.problems[0].text.find("hh:mm:ss,mmm --> hh:mm:ss,mmm"), std::string::npos) << read.problems[0].text;
  // Block 4's time line, the fourteenth input line, has 61 minutes.
  EXPECT_EQ(read.problems[1].line, 14u);
  // Refused blocks keep their index lines and blank separators, and cue 1's end at 2 s follows the
  // copied text as a group without lyric, before cue 3 at 5 s.
  EXPECT_EQ(read.editorText, L("00000100") + "one\r\n\r\n2\r\n00:00:03,000 -> 00:00:04,000\r\ntwo\r\n" + L("00000200") +
                                 L("00000500") + "three\r\n\r\n4\r\n00:61:00,000 --> 00:62:00,000\r\nfour\r\n" +
                                 L("00000600"));
}

// A line's end stamped at its text's end (a short tag with only blanks after it, as Ctrl+E puts
// it while the lines after are unstamped) ends its cue in SRT and its line in plain LRC, as it
// does in TTML, ASS and enhanced LRC; a mark past the next line's start or before its own line's
// is no end.
TEST(LineEnds, AMarkEndingALineEndsItInEveryFormat) {
  // The word tag in two, at 9.51, lies between its line's start 7.63 and the next start 12.10 with
  // only blanks after it, so it ends the line; untimed four joins three's group.
  const std::string editor = L("00000500") + "one\r\n" + L("00000763") + "two " + W("000951") + "\r\n" +
                             L("00001210") + "three\r\nfour";
  // Cue 2 ends at 09,510 instead of 12,100, and the tag leaves the cue text.
  EXPECT_EQ(EditorFormToSrt(editor, std::nullopt),
            "1\r\n00:00:05,000 --> 00:00:07,630\r\none\r\n\r\n"
            "2\r\n00:00:07,630 --> 00:00:09,510\r\ntwo\r\n\r\n"
            "3\r\n00:00:12,100 --> 00:00:17,100\r\nthree\r\nfour\r\n");
  // Plain LRC writes that end as an empty line stamped [00:09.51], leaves four untimed and adds no
  // final line end.
  EXPECT_EQ(EditorFormToLrc(editor, {}, LrcStyle::kPlain, "\n"),
            "[00:05.00]one\n[00:07.63]two\n[00:09.51]\n[00:12.10]three\nfour");
  // The same end in every format: the lines TTML and ASS write end there too.
  const std::string ttml = EditorFormToTtml(editor);
  EXPECT_NE(ttml.find("<p begin=\"00:00:07.630\" end=\"00:00:09.510\">two</p>"), std::string::npos) << ttml;
  EXPECT_NE(EditorFormToAss(editor).find("Dialogue: 0,0:00:07.63,0:00:09.51,"), std::string::npos);
  // Marks that end no line: past the next line's start, before the line's own start.
  for (const char* mark : {"001300", "000700"}) {
    const std::string words = L("00000763") + "two " + W(mark) + "\r\n" + L("00001210") + "three";
    // The cue then runs to the next group, and the blank before the dropped tag stays in its text.
    EXPECT_EQ(EditorFormToSrt(words, std::nullopt),
              "1\r\n00:00:07,630 --> 00:00:12,100\r\ntwo \r\n\r\n2\r\n00:00:12,100 --> 00:00:17,100\r\nthree\r\n")
        << mark;
  }
}
