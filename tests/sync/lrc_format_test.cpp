/*
 * Tests LRC conversion in both directions. LrcToEditorForm and ImportLrcFile turn LRC text or file
 * bytes into the editor form, with its § line tags and « word tags. They apply ID tags and the
 * offset, and report bad stamps as problems by line. EditorFormToLrc writes the editor form back
 * in plain or enhanced style. Round-trip tests pass files through import, export and
 * LyricsFileBytesOf, or SyncText through the editor form and LRC and back through EncodeSyncText.
 * They expect either a stable second pass or the same bytes. ImportLrcFile's fits, message,
 * warnings and encoding fields cover size limits and encoding detection.
 */
#include "sync/lrc_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_codec.h"
#include "support/hangul_tag_cases.h"
#include "sync/lrc_file.h"
#include "sync/lyrics_file_text.h"
#include "sync/sync_text.h"
#include "sync/timed_lyrics.h"

using namespace vexalo;

namespace {

// An editor long tag line's tag: §, HHMMSSCC, ».
std::string L(const char* digits) { return "\u00A7" + std::string(digits) + "\u00BB"; }
// An editor short tag: «, MMSSCC, ».
std::string W(const char* digits) { return "\u00AB" + std::string(digits) + "\u00BB"; }
// Stored-form tags of a SyncText file.
std::string StoredLong(const char* digits) { return "\xA2\xE2" + std::string(digits) + "\xA2\xD0\r\n"; }
// Unlike StoredLong, no line break follows, since a short tag sits inside a lyric line.
std::string StoredShort(const char* digits) { return "\xA2\xD1" + std::string(digits) + "\xA2\xD0"; }
// UTF-8 text as the bytes of a CP949 file.
std::string K(const std::string& utf8) { return EncodeCp949(utf8).bytes; }

// Pairs an LRC input with the exact editor text it must turn into.
struct ImportCase {
  const char* name;
  std::string lrc;
  std::string editor;
};

}  // namespace

TEST(LrcImport, TurnsStampsIntoTimeOrderedEditorGroups) {
  // Worked values from these cases: [00:03.456] is 3456 ms, rounded to 346 hundredths, so
  // 00000346. [00:59.995] rounds to 60.00 and carries into the minute as 00010000. [offset:+500]
  // takes 500 ms off [00:01.00], giving 00000050. Under [offset:100], <1:02.005> is 62005 - 100 =
  // 61905 ms, so 010191. [100:00.00] is 1 h 40 min, so 01400000. A line with several stamps yields
  // one group per stamp, placed in time order.
  const std::vector<ImportCase> cases = {
      {"three stamp forms, sorted by time",
       "[00:12.34]a\r\n[1:02]b\r\n[00:03.456]c",
       L("00000346") + "\r\nc\r\n" + L("00001234") + "\r\na\r\n" + L("00010200") + "\r\nb"},
      {"milliseconds round to the nearest 10 ms, carrying into the minute",
       "[00:01.005]a\n[00:01.004]b\n[00:59.995]c\n[00:02.5]d\n",
       L("00000100") + "\r\nb\r\n" + L("00000101") + "\r\na\r\n" + L("00000250") + "\r\nd\r\n" +
           L("00010000") + "\r\nc\r\n"},
      {"several stamps on a line: one group per stamp",
       "[00:12.00][01:40.50]chorus\n[00:20.00]verse\n",
       L("00001200") + "\r\nchorus\r\n" + L("00002000") + "\r\nverse\r\n" + L("00014050") +
           "\r\nchorus\r\n"},
      {"lines without a stamp go with every group of the line before",
       "[00:01.00][00:05.00]one\ntwo\n[00:03.00]three",
       L("00000100") + "\r\none\r\ntwo\r\n" + L("00000300") + "\r\nthree\r\n" + L("00000500") +
           "\r\none\r\ntwo"},
      {"blank and unstamped lines stay lyric lines of the group before",
       "[00:01.00]a\n\nplain\n[00:02.00]b",
       L("00000100") + "\r\na\r\n\r\nplain\r\n" + L("00000200") + "\r\nb"},
      {"text before the first stamp stays at the top",
       "Title line\n[00:01.00]a", "Title line\r\n" + L("00000100") + "\r\na"},
      {"blank lines before the first stamp are dropped", "\n\n[00:01.00]a", L("00000100") + "\r\na"},
      {"ID tags leave the text", "[ar:Artist]\n[ti:Title]\n[00:01.00]a", L("00000100") + "\r\na"},
      {"a positive offset shows lyrics earlier", "[offset:+500]\n[00:01.00]a\n[00:02.25]b",
       L("00000050") + "\r\na\r\n" + L("00000175") + "\r\nb"},
      {"a negative offset shows them later", "[offset:-250]\r\n[00:01.00]a", L("00000125") + "\r\na"},
      {"the offset counts wherever its tag stands", "[00:01.00]a\n[offset:100]",
       L("00000090") + "\r\na"},
      {"word marks become short tags, shifted by the offset too",
       "[offset:100]\n[00:01.10]<00:01.10>Hel<00:01.60>lo <1:02.005>x",
       L("00000100") + "\r\n" + W("000100") + "Hel" + W("000150") + "lo " + W("010191") + "x"},
      {"lines ended by CR alone", "[00:01.00]a\r[00:02.00]b\r",
       L("00000100") + "\r\na\r\n" + L("00000200") + "\r\nb\r\n"},
      {"a stamp without lyric is a group without text", "[00:01.00]\n[00:02.00]b",
       L("00000100") + "\r\n" + L("00000200") + "\r\nb"},
      {"brackets that are no time stay text", "[00:01.00][Chorus] la\n[Bridge]\n<3 you",
       L("00000100") + "\r\n[Chorus] la\r\n[Bridge]\r\n<3 you"},
      {"minutes past 99 become hours", "[100:00.00]x\n[64:00.00]y",
       L("00640000") + "\r\ny\r\n" + L("01400000") + "\r\nx"},
      {"blanks before the first stamp", "  [00:01.00]a", L("00000100") + "\r\na"},
      {"Hangul lyrics keep their characters", "[00:01.00]사랑해\n[00:02.00]가나다 <00:02.50>라",
       L("00000100") + "\r\n사랑해\r\n" + L("00000200") + "\r\n가나다 " + W("000250") + "라"},
      {"stamp forms of other programs: [mm:ss:xx], [hh:mm:ss.xx], blanks inside, a comma",
       "[00:12:34]a\n[1:02:03.45]b\n[ 00 : 13.5 ]c\n[00:14,25]d\n",
       L("00001234") + "\r\na\r\n" + L("00001350") + "\r\nc\r\n" + L("00001425") + "\r\nd\r\n" +
           L("00620345") + "\r\nb\r\n"},
      {"blanks between stamps belong to neither, blanks before a lyric to the lyric",
       "[00:01.00]  [00:02.00] two\n[00:03.00] [Chorus]", L("00000100") + "\r\n two\r\n" + L("00000200") +
                                                           "\r\n two\r\n" + L("00000300") + "\r\n [Chorus]"},
      {"Unicode of every script", "[00:01.00]café niño Straße\n[00:02.00]Привет Γειά 你好吗 こんにちは مرحبا 🎵",
       L("00000100") + "\r\ncafé niño Straße\r\n" + L("00000200") + "\r\nПривет Γειά 你好吗 こんにちは مرحبا 🎵"},
  };
  // Every case must convert without problems; any that appear are printed through
  // LrcProblemSummary.
  for (const ImportCase& c : cases) {
    const LrcImport imported = LrcToEditorForm(c.lrc);
    EXPECT_EQ(imported.editorText, c.editor) << c.name;
    EXPECT_TRUE(imported.problems.empty()) << c.name << ": " << LrcProblemSummary(imported.problems);
  }
}

// ID tags are kept in file order, the offset tag included. Values keep a leading blank (" 03:45")
// and inner brackets ("Song [Live]"). Find matches "TI" against the key "ti". The offset of -40
// moves 1000 ms to 1040 ms, written as 00000104.
TEST(LrcImport, KeepsIdTagsInOrderWithTheOffset) {
  const LrcImport imported = LrcToEditorForm(
      "[ar:Artist]\n[ti:Song [Live]]\n[al:Album]\n[au:Writer]\n[by:Me]\n[length: 03:45]\n"
      "[re:Tool]\n[ve:1.0]\n[offset:-40]\n[la:ko]\n[#:a comment]\n[00:01.00]a\n");
  const std::vector<LrcIdTag> expected = {
      {"ar", "Artist"}, {"ti", "Song [Live]"}, {"al", "Album"},   {"au", "Writer"},
      {"by", "Me"},     {"length", " 03:45"}, {"re", "Tool"},     {"ve", "1.0"},
      {"offset", "-40"}, {"la", "ko"},         {"#", "a comment"},
  };
  // ASSERT rather than EXPECT, so the loop below cannot index past the end of imported.tags.tags.
  ASSERT_EQ(imported.tags.tags.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(imported.tags.tags[k].key, expected[k].key);
    EXPECT_EQ(imported.tags.tags[k].value, expected[k].value);
  }
  EXPECT_EQ(imported.offsetMillis, -40);
  ASSERT_NE(imported.tags.Find("TI"), nullptr);
  EXPECT_EQ(*imported.tags.Find("TI"), "Song [Live]");
  EXPECT_EQ(imported.editorText, L("00000104") + "\r\na\r\n");
}

// `firstLine` is counted from 1, and `says` only has to be found inside the first problem's text.
struct BadCase {
  const char* name;
  std::string lrc;
  std::size_t firstLine;
  const char* says;
  std::string editor;  // every line is still there
};

TEST(LrcImport, BadStampsAreNamedByLineAndLoseNothing) {
  // [99:99.99] is 99 min plus 99.99 s, which is 100:39.99 and so 01403999. A stamp that can't be
  // read after a good one turns the whole line into lyrics. A time pushed below zero by the
  // offset, or written negative, is set to 0. 6000 minutes is past 99:59:59.99, so that line stays
  // as written.
  const std::vector<BadCase> cases = {
      {"three numbers", "[00:01.00]a\n[1:2:3]b\n[00:03.00]c", 2, "\"[1:2:3]\" is not a time (mm:ss.xx)",
       L("00000100") + "\r\na\r\n[1:2:3]b\r\n" + L("00000300") + "\r\nc"},
      {"99 seconds are carried into the minutes", "[99:99.99]x\n[00:01.00]a", 1,
       "\"[99:99.99]\" has 99 seconds; it is read as 100:39.99", L("00000100") + "\r\na\r\n" + L("01403999") + "\r\nx"},
      {"61 seconds in a word mark too", "[00:01.00]a <00:61.50>b", 1, "\"<00:61.50>\" has 61 seconds; it is read as 01:01.50",
       L("00000100") + "\r\na " + W("010150") + "b"},
      {"minutes past 59 under hours", "[1:75:00.00]x", 1, "\"[1:75:00.00]\" has 75 minutes; it is read as 135:00.00",
       L("02150000") + "\r\nx"},
      {"a bad stamp after good ones keeps the whole line", "[00:01.00][1:2:3]x", 1,
       "\"[1:2:3]\" is not a time (mm:ss.xx); the line is kept as lyrics", "[00:01.00][1:2:3]x"},
      {"negative time after the offset", "[offset:+2000]\n[00:01.00]a\n[00:03.00]b", 2,
       "\"[00:01.00]\" comes before the song's start after the offset of +2000 ms; it is set to 00:00.00",
       L("00000000") + "\r\na\r\n" + L("00000100") + "\r\nb"},
      {"a negative time is the song's start", "[-00:01.00]a", 1,
       "\"[-00:01.00]\" is before the song's start; it is set to 00:00.00", L("00000000") + "\r\na"},
      {"past the longest editor time", "[6000:00.00]a", 1,
       "is past 99:59:59.99, the latest time the editor holds", "[6000:00.00]a"},
      {"five minute digits", "[10000:00.00]a", 1, "is not a time", "[10000:00.00]a"},
      {"an offset that is no number", "[offset:abc]\n[00:01.00]a", 1,
       "\"[offset:abc]\" is not a whole number of milliseconds; no offset is applied",
       L("00000100") + "\r\na"},
      {"a second offset", "[offset:100]\n[offset:200]\n[00:01.00]a", 2,
       "is a second offset; only the first one applies", L("00000090") + "\r\na"},
      {"a bad word mark", "[00:01.00]a <1:2:3>b", 1, "\"<1:2:3>\" is not a word time (mm:ss.xx); it is kept as text",
       L("00000100") + "\r\na <1:2:3>b"},
      {"a word mark past 99 minutes", "[00:01.00]a <100:00.00>b", 1, "past 99:59.99",
       L("00000100") + "\r\na <100:00.00>b"},
  };
  // Only the first problem is checked in detail; the whole editor text is compared to show that
  // every line survives.
  for (const BadCase& c : cases) {
    const LrcImport imported = LrcToEditorForm(c.lrc);
    ASSERT_FALSE(imported.problems.empty()) << c.name;
    EXPECT_EQ(imported.problems.front().line, c.firstLine) << c.name;
    EXPECT_NE(imported.problems.front().text.find(c.says), std::string::npos)
        << c.name << ": " << imported.problems.front().text;
    EXPECT_EQ(imported.editorText, c.editor) << c.name;
  }
}

// The summary gives the first problem's line and text, followed by the count of further lines with
// problems. An empty list gives "".
TEST(LrcImport, SummaryNamesTheFirstBadLineAndCountsTheRest) {
  const LrcImport imported =
      LrcToEditorForm("[00:01.00]a\n[1:2:3]b\n[00:02.00]c\n[99:99.99]d\n[x:1]\n[2:3:4]e\n");
  EXPECT_EQ(LrcProblemSummary(imported.problems),
            "line 2: \"[1:2:3]\" is not a time (mm:ss.xx); the line is kept as lyrics (2 more lines have "
            "problems)");
  EXPECT_EQ(LrcProblemSummary({}), "");
}

TEST(LrcFile, TenThousandLinesTooLongForTheLimitAreRefusedWholeAndTheBadLineNamed) {
  std::string lrc;
  for (int n = 1; n <= 10'000; ++n) {
    char line[48];
    if (n == 7'000)
      std::snprintf(line, sizeof line, "[1:2:3]bad line\n");
    else
      std::snprintf(line, sizeof line, "[%02d:%02d.%02d]line %d\n", n / 6000, n / 100 % 60, n % 100, n);
    lrc += line;
  }
  // A limit below what 10,000 lines need, so the import must be refused as a whole.
  const LrcFileImport imported = ImportLrcFile(lrc, 30'719);
  EXPECT_FALSE(imported.fits);
  EXPECT_NE(imported.message.find(" LRC Size Over: the lyrics need "), std::string::npos) << imported.message;
  EXPECT_NE(imported.message.find("the editor holds 30719 !!! "), std::string::npos) << imported.message;
  // rfind with position 0 checks that the warnings begin with the line-7000 problem.
  EXPECT_EQ(imported.warnings.rfind("line 7000: \"[1:2:3]\"", 0), 0u) << imported.warnings;
  // Nothing of the rest is lost: every good line is a group, the bad one a lyric line.
  EXPECT_EQ(imported.lrc.stampedLines, 9'999u);
  EXPECT_NE(imported.lrc.editorText.find("\r\n[1:2:3]bad line\r\n"), std::string::npos);
  EXPECT_NE(imported.lrc.editorText.find("line 10000\r\n"), std::string::npos);
  // The editor takes them all.
  EXPECT_TRUE(ImportLrcFile(lrc, kMaxEditorTextBytes).fits);
}

// A UTF-8 file with a BOM that grows past 3 MiB, one stamped line at a time. n/6000%100 keeps the
// minutes to two digits. The import must count every line and report the full size needed rather
// than truncating.
TEST(LrcFile, AFileTooLongForTheEditorIsRefusedNeverCut) {
  std::string lrc = "\xEF\xBB\xBF[ar:Big]\r\n";
  const std::string hangul = "\xEC\x82\xAC\xEB\x9E\x91";  // UTF-8 for two Hangul syllables
  int n = 0;
  while (lrc.size() < 3u * 1024 * 1024) {
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d.%02d]", n / 6000 % 100, n / 100 % 60, n % 100);
    lrc += stamp + hangul + " " + std::to_string(n) + "\r\n";
    ++n;
  }
  const LrcFileImport imported = ImportLrcFile(lrc, kMaxEditorTextBytes);
  EXPECT_FALSE(imported.fits);
  EXPECT_EQ(imported.encoding, TextEncoding::Utf8);
  EXPECT_EQ(imported.lrc.stampedLines, static_cast<std::size_t>(n));
  EXPECT_GT(imported.lrc.editorText.size(), kMaxEditorTextBytes);
  char needed[96];
  std::snprintf(needed, sizeof needed, " LRC Size Over: the lyrics need %zu bytes, the editor holds 2097151 !!! ",
                imported.lrc.editorText.size());
  // Compared whole, with the needed size taken from the editor text that was actually built.
  EXPECT_EQ(imported.message, needed);
}

// "[00:01.00]abcdef" becomes §00000100» (2 + 8 + 2 bytes in UTF-8), then \r\n and the six letters:
// 20 bytes, one more than the limit of 19.
TEST(LrcFile, ALyricsTextThatFitsIsTakenWithNothingToSay) {
  const LrcFileImport imported = ImportLrcFile("[ti:x]\n[00:01.00]a\n", kMaxEditorTextBytes);
  EXPECT_TRUE(imported.fits);
  EXPECT_EQ(imported.message, "");
  EXPECT_EQ(imported.warnings, "");
  const LrcFileImport tooLong = ImportLrcFile("[00:01.00]abcdef", 19);
  EXPECT_FALSE(tooLong.fits);
  EXPECT_EQ(tooLong.message, " LRC Size Over: the lyrics need 20 bytes, the editor holds 19 !!! ");
}

TEST(LrcFile, EveryCharacterIsKept) {
  // Thai characters and a four-byte emoji pass through the import unchanged.
  const LrcFileImport imported = ImportLrcFile("[00:01.00]\xE0\xB8\x81\xE0\xB8\x82 ok \xF0\x9F\x8E\xB5\n", kMaxEditorTextBytes);
  EXPECT_TRUE(imported.fits);
  EXPECT_EQ(imported.message, "");
  EXPECT_EQ(imported.lrc.editorText, L("00000100") + "\r\nกข ok 🎵\r\n");
}

// Tags come first, in stored order. The offset is written as 0 because the stamps are written with
// the editor's times, which already have the offset applied. Minutes past 99 widen to three digits
// (100:00.00) rather than becoming hours.
TEST(LrcExport, WritesOneStampPerGroupWithTheLyricOnItsLine) {
  LrcTags tags;
  tags.tags = {{"ar", "A"}, {"offset", "+500"}, {"ti", "T"}};
  const std::string editor = "Intro\r\n" + L("00000050") + "\r\nfirst " + W("000075") + "word\r\n\r\n" +
                             L("00000100") + "\r\n" + L("00000200") + "\r\n\r\nafter blank\r\n" +
                             L("00640000") + "\r\nlate\r\n" + L("01400000") + "\r\nlater";
  // Enhanced: the group without lyric after a word-timed line is that line's end mark.
  EXPECT_EQ(EditorFormToLrc(editor, tags, LrcStyle::kEnhanced, "\n"),
            "[ar:A]\n[offset:0]\n[ti:T]\nIntro\n[00:00.50]first <00:00.75>word<00:01.00>\n\n[00:02.00]\n"
            "\nafter blank\n[64:00.00]late\n[100:00.00]later");
  // In plain style the word tag is dropped, and the group without lyrics becomes a bare stamp line
  // of its own.
  EXPECT_EQ(EditorFormToLrc(editor, {}, LrcStyle::kPlain, "\r\n"),
            "Intro\r\n[00:00.50]first word\r\n\r\n[00:01.00]\r\n[00:02.00]\r\n\r\nafter blank\r\n"
            "[64:00.00]late\r\n[100:00.00]later");
  // An empty editor text gives an empty LRC.
  EXPECT_EQ(EditorFormToLrc("", {}, LrcStyle::kPlain), "");
}

namespace {

struct FileCase {
  const char* name;
  std::string file;      // the bytes of a file as players and tools write them
  LrcStyle style;
  std::string expected;  // its normal form: UTF-8, CR LF, ID tags first, one stamp per line in time order
};

// Imports with a 1 GiB limit so size never causes a refusal, writes the result in the given style,
// then makes UTF-8 file bytes. The expected strings carry no BOM.
std::string NormalForm(const std::string& file, LrcStyle style) {
  const LrcFileImport imported = ImportLrcFile(file, 1u << 30);
  const std::string lrc = EditorFormToLrc(imported.lrc.editorText, imported.lrc.tags, style);
  return LyricsFileBytesOf(lrc, LyricsEncoding::kUtf8).bytes;
}

}  // namespace

TEST(LrcRoundTrip, RealLookingFilesComeBackInTheirNormalForm) {
  const std::string bom = "\xEF\xBB\xBF";
  // Worked values: under +300, 10.123 s becomes 9.823 s, written 00:09.82, and 20.999 s becomes
  // 20.70. Under -120, 5.00 s becomes 5.12. The blank line between the header and the first stamp
  // is dropped. The UTF-16 case passes its length of 22 because the literal holds zero bytes.
  const std::vector<FileCase> cases = {
      {"Korean song, UTF-8 with BOM, CR LF, chorus on two stamps",
       bom + "[ar:아이유]\r\n[ti:좋은 날]\r\n[al:Real]\r\n[by:가사집]\r\n[length:03:53]\r\n[re:SomePlayer]\r\n"
             "[ve:2.0]\r\n\r\n[00:15.20]어쩜 이렇게 하늘은\r\n[00:19.85]더 파란 건지\r\n"
             "[00:24.01][01:31.50]오늘따라 왜 바람은\r\n[00:28.70]또 완벽한지\r\n",
       LrcStyle::kPlain,
       "[ar:아이유]\r\n[ti:좋은 날]\r\n[al:Real]\r\n[by:가사집]\r\n[length:03:53]\r\n[re:SomePlayer]\r\n"
       "[ve:2.0]\r\n[00:15.20]어쩜 이렇게 하늘은\r\n[00:19.85]더 파란 건지\r\n[00:24.01]오늘따라 왜 바람은\r\n"
       "[00:28.70]또 완벽한지\r\n[01:31.50]오늘따라 왜 바람은\r\n"},
      {"English song, LF, no BOM, positive offset and three-digit fractions",
       "[ti:Morning]\n[ar:The Band]\n[offset:+300]\n[00:10.123]Wake up\n[00:13.456]It's a new day\n\n"
       "[00:20.999]Chorus line\n",
       LrcStyle::kPlain,
       "[ti:Morning]\r\n[ar:The Band]\r\n[offset:0]\r\n[00:09.82]Wake up\r\n[00:13.16]It's a new day\r\n\r\n"
       "[00:20.70]Chorus line\r\n"},
      {"enhanced file with CR line ends and a negative offset, written enhanced",
       "[ar:Word Timer]\r[offset:-120]\r[00:05.00]<00:05.00>Ev<00:05.40>ery <00:05.90>word\r"
       "[00:08.00]<00:08.00>timed\r",
       LrcStyle::kEnhanced,
       "[ar:Word Timer]\r\n[offset:0]\r\n[00:05.12]<00:05.12>Ev<00:05.52>ery <00:06.02>word\r\n"
       "[00:08.12]<00:08.12>timed\r\n"},
      {"the same enhanced file written plain has clean lines",
       "[ar:Word Timer]\r[offset:-120]\r[00:05.00]<00:05.00>Ev<00:05.40>ery <00:05.90>word\r",
       LrcStyle::kPlain, "[ar:Word Timer]\r\n[offset:0]\r\n[00:05.12]Every word\r\n"},
      {"CP949 file from an older tool, [m:ss] stamps, unsorted, no final line break",
       K("[ti:봄날]\r\n[1:05]눈꽃이 떨어져요\r\n[0:58]보고 싶다\r\n또 조금씩 멀어져요"),
       LrcStyle::kPlain, "[ti:봄날]\r\n[00:58.00]보고 싶다\r\n또 조금씩 멀어져요\r\n[01:05.00]눈꽃이 떨어져요"},
      {"compressed chorus with continuation lines and an untimed heading",
       "Lyrics by someone\n[00:30.00][01:30.00][02:30.00]La la la\nla la\n[01:00.00]Verse two\n",
       LrcStyle::kPlain,
       "Lyrics by someone\r\n[00:30.00]La la la\r\nla la\r\n[01:00.00]Verse two\r\n[01:30.00]La la la\r\n"
       "la la\r\n[02:30.00]La la la\r\nla la\r\n"},
      {"UTF-16 file with a byte-order mark",
       std::string("\xFF\xFE[\0" "0\0" "0\0:\0" "0\0" "1\0]\0h\0i\0\n\0", 22), LrcStyle::kPlain,
       "[00:01.00]hi\r\n"},
  };
  // The second pass must equal the first: the normal form must not change when read and written
  // again.
  for (const FileCase& c : cases) {
    const std::string once = NormalForm(c.file, c.style);
    EXPECT_EQ(once, c.expected) << c.name;
    EXPECT_EQ(NormalForm(once, c.style), once) << c.name << ": the normal form must be stable";
  }
}

// Each stored SyncText goes through the editor form, enhanced LRC, a UTF-8 file and ImportLrcFile.
// EncodeSyncText must then give back the original bytes, covering title lines, tags with no lyric
// between them, short tags and stored times past 59 minutes.
TEST(LrcRoundTrip, SyncTextThroughLrcComesBackByteForByte) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"Korean verses with blank lines between them",
       StoredLong("00001520") + K("어쩜 이렇게 하늘은\r\n더 파란 건지\r\n\r\n") + StoredLong("00002401") +
           K("오늘따라 왜 바람은\r\n") + StoredLong("00013150") + K("또 완벽한지\r\n")},
      {"no final line break", StoredLong("00000100") + "one\r\n" + StoredLong("00000200") + "two"},
      {"a title line before the first tag", "My Song\r\n" + StoredLong("00000100") + "one\r\n"},
      {"a tag followed by a tag, and a group that is one blank line",
       StoredLong("00000100") + StoredLong("00000200") + "\r\n" + StoredLong("00000300") + "three\r\n"},
      {"short tags inside lines",
       StoredLong("00000500") + StoredShort("000500") + "Ev" + StoredShort("000540") + K("ery 사랑 ") +
           StoredShort("000590") + "word\r\n"},
      {"minutes past 59 as Insert TimeInfo writes them", StoredLong("00640000") + "late\r\n"},
      {"several lines in one group, Hangul throughout",
       StoredLong("00000010") + K("첫째 줄\r\n둘째 줄\r\n셋째 줄\r\n") + StoredLong("00000520") + K("끝\r\n")},
  };
  for (const auto& [name, stored] : cases) {
    const std::string editor = EditorFromSyncText(stored);
    const std::string lrc = EditorFormToLrc(editor, {}, LrcStyle::kEnhanced);
    const std::string file = LyricsFileBytesOf(lrc, LyricsEncoding::kUtf8).bytes;
    const LrcFileImport back = ImportLrcFile(file, kMaxEditorTextBytes);
    // back.lrc.problems is empty only if every stamp the writer produced reads back as a time.
    EXPECT_TRUE(back.lrc.problems.empty()) << name;
    const SyncTextBytes again = EncodeSyncText(back.lrc.editorText);
    ASSERT_TRUE(again.Ok()) << name;
    EXPECT_EQ(again.bytes, stored) << name << "\nLRC was:\n" << file;
  }
}

TEST(LrcFormat, HasLrcStampsOnlyForGoodLineStamps) {
  // A good stamp counts at the start of any line, even after blanks; ID tags, stamps that can't be
  // read, and word marks alone do not.
  EXPECT_TRUE(HasLrcStamps("plain\n  [00:01.00]x"));
  EXPECT_FALSE(HasLrcStamps("[ar:x]\n[1:2:3]\nplain <00:01.00> text"));
  EXPECT_FALSE(HasLrcStamps(""));
}

TEST(LrcFormat, TimeTextsRoundToHundredths) {
  // Milliseconds round to hundredths: 61005 gives 01:01.01 and 59995 carries to 01:00.00.
  // 6,000,000 ms is 100 minutes, written with three minute digits.
  EXPECT_EQ(LrcTimeText(0), "00:00.00");
  EXPECT_EQ(LrcTimeText(61'005), "01:01.01");
  EXPECT_EQ(LrcTimeText(59'995), "01:00.00");
  EXPECT_EQ(LrcTimeText(6'000'000), "100:00.00");
}

TEST(LrcRoundTrip, MarkBytesInsideHangulCharactersAreNoTags) {
  // Each editor form of the shared cases must come back unchanged through enhanced LRC with no
  // problems, so digits after a syllable are never read as tags.
  for (const test::HangulTagCase& c : test::HangulTagCases()) {
    const std::string lrc = EditorFormToLrc(c.editor, {}, LrcStyle::kEnhanced);
    const LrcImport back = LrcToEditorForm(lrc);
    EXPECT_EQ(back.editorText, c.editor) << c.name << "\nLRC was:\n" << lrc;
    EXPECT_TRUE(back.problems.empty()) << c.name;
  }
  // A short tag between two such characters is a word mark; written plain it is left out.
  EXPECT_EQ(EditorFormToLrc("갓" + W("000102") + "사", {}, LrcStyle::kEnhanced), "갓<00:01.02>사");
  EXPECT_EQ(EditorFormToLrc("갓" + W("000102") + "사", {}, LrcStyle::kPlain), "갓사");
  // Digits after a syllable are not a short tag, so WithoutShortTags leaves them alone.
  EXPECT_EQ(WithoutShortTags("갓123456사"), "갓123456사");
}

TEST(LrcFile, TheSidecarReplacesTheSongsExtension) {
  // Only the extension is replaced. A dot in a folder name or the leading dot of a hidden file is
  // not an extension, so ".lrc" is appended instead.
  EXPECT_EQ(SidecarLrcPath("/m/Song.mp3"), "/m/Song.lrc");
  EXPECT_EQ(SidecarLrcPath("/m.d/Song"), "/m.d/Song.lrc");
  EXPECT_EQ(SidecarLrcPath("/m/.hidden"), "/m/.hidden.lrc");
}

TEST(LrcFile, TheEncodingChosenIsTheOneRead) {
  const std::string cp949 = K("[00:01.00]사랑\n");
  // With automatic detection the CP949 bytes, not valid UTF-8, are read as CP949.
  const LrcFileImport automatic = ImportLrcFile(cp949, kMaxEditorTextBytes);
  EXPECT_EQ(automatic.lrc.editorText, L("00000100") + "\r\n사랑\r\n");
  EXPECT_EQ(automatic.message, "");
  // Forcing UTF-8 leaves the two Hangul syllables' 4 CP949 bytes invalid, and the message counts
  // them.
  const LrcFileImport asUtf8 = ImportLrcFile(cp949, kMaxEditorTextBytes, EncodingChoice::Utf8);
  EXPECT_EQ(asUtf8.invalid, 4u);
  EXPECT_EQ(asUtf8.message,
            " LRC File Code Error: 4 bytes are not in the encoding chosen; they are kept as they are !!! ");
  // The bytes are kept: the SyncText form gives them back.
  EXPECT_EQ(EncodeSyncText(asUtf8.lrc.editorText).bytes, EncodeSyncText(automatic.lrc.editorText).bytes);
}

TEST(LrcRoundTrip, LyricTextThatLooksLikeAStampAnIdTagOrAWordMarkStaysText) {
  // Written with a zero-width space (U+200B) before it, read back without: the editor text comes
  // back as it was, in either style.
  const std::string zw = "\u200B";
  struct Case {
    const char* name;
    std::string editor;
    std::string enhanced;  // the LRC written
  };
  const std::vector<Case> cases = {
      {"a stamp at the start of a group's lyric", L("00000100") + "\r\n[00:05.00]later", "[00:01.00]" + zw + "[00:05.00]later"},
      {"a bad stamp there would make the whole line text", L("00000100") + "\r\n[1:2:3]x", "[00:01.00]" + zw + "[1:2:3]x"},
      {"blanks and a stamp", L("00000100") + "\r\n  [00:05.00]x", "[00:01.00]" + zw + "  [00:05.00]x"},
      {"a stamp on an untimed line", "[00:02.00]title\r\n" + L("00000100") + "\r\na",
       zw + "[00:02.00]title\r\n[00:01.00]a"},
      {"an ID tag on an untimed line", L("00000100") + "\r\na\r\n[ar:not a tag]", "[00:01.00]a\r\n" + zw + "[ar:not a tag]"},
      {"a word mark in the text", L("00000100") + "\r\nsay <00:02.00> now", "[00:01.00]say " + zw + "<00:02.00> now"},
      {"a word mark after a real one", L("00000100") + "\r\n" + W("000150") + "<00:02.00>",
       "[00:01.00]<00:01.50>" + zw + "<00:02.00>"},
      {"zero-width spaces of the text itself", L("00000100") + "\r\n" + zw + zw + "[00:05.00]x " + zw + "<00:02.00>",
       "[00:01.00]" + zw + zw + zw + "[00:05.00]x " + zw + zw + zw + "<00:02.00>"},
      {"a zero-width space before a real word mark", L("00000100") + "\r\na" + zw + W("000150") + "b",
       "[00:01.00]a" + zw + zw + "<00:01.50>b"},
      {"a bad word mark needs nothing", L("00000100") + "\r\n<00:01a50>x", "[00:01.00]<00:01a50>x"},
      // Written plain, the line of word marks is blank: it stays a line of its own.
      {"a line of word marks only", L("00000100") + "\r\n" + W("000150") + "\r\nnext", "[00:01.00]<00:01.50>\r\nnext"},
      {"a bad stamp on an untimed line needs nothing", "[1:2:3]x\r\n" + L("00000100") + "\r\na", "[1:2:3]x\r\n[00:01.00]a"},
  };
  for (const Case& c : cases) {
    const std::string enhanced = EditorFormToLrc(c.editor, {}, LrcStyle::kEnhanced);
    // The enhanced output must match exactly, so both where a zero-width space is added and where
    // none is added are checked.
    EXPECT_EQ(enhanced, c.enhanced) << c.name;
    const LrcImport back = LrcToEditorForm(enhanced);
    EXPECT_EQ(back.editorText, c.editor) << c.name << "\nLRC was:\n" << enhanced;
    // Written plain, the short tags go and the rest stays.
    const std::string plain = EditorFormToLrc(c.editor, {}, LrcStyle::kPlain);
    // In plain style only the short tags are lost; everything else must survive the same escaping.
    EXPECT_EQ(LrcToEditorForm(plain).editorText, WithoutShortTags(c.editor)) << c.name << "\nLRC was:\n" << plain;
  }
}

// A first read may change the text. After that, reading and writing in enhanced style must
// reproduce both the editor text and the LRC.
TEST(LrcRoundTrip, ReadingAndWritingAgainIsStableAfterTheFirstTime) {
  // Files whose lyrics look like stamps: once read and written, the LRC reads and writes the same
  // again. A bad stamp kept as text under a stamped line used to become part of that line and
  // take its stamp away on the next reading.
  const std::vector<std::string> files = {
      "[00:01.00]\n[1:2:3]x\n",
      "[00:01.00]\n[00:05.00]y\n[00:02.00]\n  [9:9:9]z",
      "[ar:A]\n[00:01.00]a\n[ti:B]\n[00:01.00][00:01.00]b",
      "[00:01.00]<00:01.50>\u200B<1:00.00>w",
      "untimed [00:01.00]\n[00:03.00]three\n[offset:x]\n",
  };
  for (const std::string& file : files) {
    const LrcImport first = LrcToEditorForm(file);
    const std::string once = EditorFormToLrc(first.editorText, first.tags, LrcStyle::kEnhanced);
    const LrcImport second = LrcToEditorForm(once);
    EXPECT_EQ(second.editorText, first.editorText) << file;
    EXPECT_EQ(EditorFormToLrc(second.editorText, second.tags, LrcStyle::kEnhanced), once) << file;
  }
}

TEST(LrcRoundTrip, ALineOfManyWordsIsWrittenWholeAndReadBack) {
  // One line of 20,000 timed words, every fifth a text that looks like a word mark (written with
  // its zero-width space), and a text of many '<' without a '>' at its end: the writer and the
  // reader step through it once (bench_long_line times them), and every word comes back.
  const std::string zw = "\u200B";
  std::string editor = L("00000100") + "\r\n";
  std::string lrc = "[00:01.00]";
  // Word w is timed at 1000 + 10w ms. Every fifth word's text is itself a word mark 5 ms later.
  // For w = 4, the tag is <00:01.04> and the text is "<00:01.05> ", since 1045 ms rounds up; the
  // LRC gets a zero-width space before that text.
  for (std::uint32_t w = 0; w < 20'000; ++w) {
    const std::uint32_t millis = 1'000 + w * 10;
    editor += EditorShortTag(millis);
    lrc += "<" + LrcTimeText(millis) + ">";
    const std::string word = w % 5 == 4 ? "<" + LrcTimeText(millis + 5) + "> " : "w" + std::to_string(w) + " ";
    editor += word;
    lrc += (w % 5 == 4 ? zw : "") + word;
  }
  // 5,000 '<' with no '>' end the line, so no word mark can be completed there.
  editor += std::string(5'000, '<');
  lrc += std::string(5'000, '<');
  const std::string written = EditorFormToLrc(editor, {}, LrcStyle::kEnhanced);
  EXPECT_EQ(written, lrc);
  const LrcImport back = LrcToEditorForm(written);
  // Every word and its tag must come back in place, with the zero-width spaces removed.
  EXPECT_EQ(back.editorText, editor);
  EXPECT_TRUE(back.problems.empty()) << LrcProblemSummary(back.problems);
}

TEST(LrcFile, BytesThatAreUtf8AreReadAsUtf8HoweverShort) {
  // Each of these is also CP949 ("챰", "占폗", "치킨" ...): an LRC file is UTF-8 whenever its bytes are.
  for (const std::string lyric : {std::string("\xC3\xB1"), std::string("\xEF\xBF\xBD" "A"), K("\uCE58\uD0A8")}) {
    const LrcFileImport read = ImportLrcFile("[00:01.00]" + lyric + "\r\n", kMaxEditorTextBytes);
    EXPECT_EQ(read.encoding, TextEncoding::Utf8) << lyric;
    EXPECT_EQ(read.lrc.editorText, L("00000100") + "\r\n" + lyric + "\r\n");
  }
  // Bytes that are not UTF-8 are still read as CP949.
  const LrcFileImport korean = ImportLrcFile("[00:01.00]" + K("\uC0AC\uB791") + "\r\n", kMaxEditorTextBytes);
  EXPECT_EQ(korean.encoding, TextEncoding::Cp949);
  EXPECT_EQ(korean.lrc.editorText, L("00000100") + "\r\n\uC0AC\uB791\r\n");
}
