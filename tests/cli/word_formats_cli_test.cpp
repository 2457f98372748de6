// vexalo-sync convert with word times: enhanced LRC, TTML and ASS in and out, and what other
// programs (xmllint, ffmpeg, mutagen) read from the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using vexalo::test::HaveProgram;
using vexalo::test::RunProgram;
using vexalo::test::RunSyncTool;

namespace {

// Two word-timed lines (Latin, then Hangul by syllable), the first with a stamped end.
const std::string kWordLrc = "[00:01.00]<00:01.00>Hello <00:01.50>big <00:02.00>world<00:02.80>\r\n"
                             "[00:03.00]<00:03.00>\xEC\x82\xAC<00:03.30>\xEB\x9E\x91<00:03.60>\xED\x95\xB4\r\n";

// Fixture for the tests below: the base SetUp runs first, then words.lrc is written with kWordLrc,
// so every test starts from the same two-line input.
class WordFormatsCli : public vexalo::test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Put("words.lrc", kWordLrc);
  }
};

// Drops every carriage return with erase-remove, so outputs that end lines with CR LF and with LF
// compare equal.
std::string WithoutCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

}  // namespace

// For ttml, ass and snc, converting words.lrc out and back with --enhanced must give kWordLrc byte
// for byte, including word stamps, CR LF ends and the first line's end stamp <00:02.80>;
// SCOPED_TRACE names the format on failure.
TEST_F(WordFormatsCli, EveryFormatComesBackToTheSameEnhancedLrc) {
  for (const char* format : {"ttml", "ass", "snc"}) {
    SCOPED_TRACE(format);
    const std::string mid = P(std::string("mid.") + format);
    auto r = RunSyncTool({"convert", P("words.lrc"), "-o", mid});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunSyncTool({"convert", mid, "-o", P(std::string("back-") + format + ".lrc"), "--enhanced"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get(P(std::string("back-") + format + ".lrc")), kWordLrc);
  }
  // SRT and plain LRC keep lines, with the stamped end.
  ASSERT_EQ(RunSyncTool({"convert", P("words.lrc"), "-o", P("lines.srt")}).status, 0);
  // Word stamps are dropped and the words joined; the first cue ends at the stamped 2.80 s, while
  // the unstamped second line ends at 00:00:08,000, 5 s after its start.
  EXPECT_EQ(Get(P("lines.srt")), "1\r\n00:00:01,000 --> 00:00:02,800\r\nHello big world\r\n\r\n"
                                 "2\r\n00:00:03,000 --> 00:00:08,000\r\n\xEC\x82\xAC\xEB\x9E\x91\xED\x95\xB4\r\n");
  ASSERT_EQ(RunSyncTool({"convert", P("words.lrc"), "-o", P("lines.lrc")}).status, 0);
  // In plain LRC the first line's end stamp survives as an empty line stamped [00:02.80].
  EXPECT_EQ(Get(P("lines.lrc")), "[00:01.00]Hello big world\r\n[00:02.80]\r\n[00:03.00]\xEC\x82\xAC\xEB\x9E\x91\xED\x95\xB4\r\n");
}

// Each refusal is checked for its exit status, and the output file must not exist afterwards, so a
// failed convert leaves no partial file.
TEST_F(WordFormatsCli, BadInputIsRefusedWithWhyAndNothingWritten) {
  Put("bad.ttml", "<html/>");
  auto r = RunSyncTool({"convert", P("bad.ttml"), "-o", P("out.lrc")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the document's root is not <tt>"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(P("out.lrc")));
  Put("bad.ass", "no script\n");
  r = RunSyncTool({"convert", P("bad.ass"), "-o", P("out.lrc")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no [Events] section"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(P("out.lrc")));
  // An unsupported --to value exits with 2, unlike the unreadable inputs above, which exit with 1.
  r = RunSyncTool({"convert", P("words.lrc"), "-o", P("out.ttml"), "--to", "utf-16"});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(fs::exists(P("out.ttml")));
}

TEST_F(WordFormatsCli, XmllintParsesTheTtmlAndItsWordSpansFillTheLines) {
  ASSERT_EQ(RunSyncTool({"convert", P("words.lrc"), "-o", P("out.ttml")}).status, 0);
  const std::string ttml = Get(P("out.ttml"));
  EXPECT_EQ(ttml.substr(0, 5), "<?xml");  // no byte-order mark
  // xmllint is optional: without it the well-formedness check is skipped and the span checks still
  // run.
  if (HaveProgram("xmllint")) {
    const auto lint = RunProgram("xmllint", {"--noout", P("out.ttml")});
    EXPECT_EQ(lint.status, 0) << lint.err;
  }
  // The span checks need python3 at this fixed path; without it the test stops here as skipped.
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  // Each line's spans begin at the line's begin, follow one another and end at its end.
  const auto r = RunProgram("/usr/bin/python3",
                            {"-c",
                             "import sys, xml.etree.ElementTree as E\n"
                             "ns = '{http://www.w3.org/ns/ttml}'\n"
                             "root = E.parse(sys.argv[1]).getroot()\n"
                             "assert root.tag == ns + 'tt', root.tag\n"
                             "assert root.get('{http://music.apple.com/lyric-ttml-internal}timing') == 'Word'\n"
                             "ps = list(root.iter(ns + 'p'))\n"
                             "assert len(ps) == 2, ps\n"
                             "for p in ps:\n"
                             "  s = p.findall(ns + 'span')\n"
                             "  assert s[0].get('begin') == p.get('begin'), (s[0].get('begin'), p.get('begin'))\n"
                             "  for a, b in zip(s, s[1:]): assert a.get('end') == b.get('begin'), (a.get('end'), b.get('begin'))\n"
                             "  assert s[-1].get('end') == p.get('end')\n"
                             "print(' '.join(''.join(p.itertext()) for p in ps))\n"
                             "print(ps[0].get('end'), ps[1].get('end'))\n",
                             P("out.ttml")});
  // The script also asserts a root tt element, a timing attribute of Word and exactly two p
  // elements before it prints anything.
  ASSERT_EQ(r.status, 0) << r.err;
  // The first output line joins both paragraphs' text with a space; the second gives their ends,
  // 00:00:02.800 from the end stamp and 00:00:08.000 for the unstamped line.
  EXPECT_EQ(r.out, "Hello big world \xEC\x82\xAC\xEB\x9E\x91\xED\x95\xB4\n00:00:02.800 00:00:08.000\n");
}

TEST_F(WordFormatsCli, FfmpegReadsTheAssAsTheSameCuesAsTheSrt) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(RunSyncTool({"convert", P("words.lrc"), "-o", P("out.ass")}).status, 0);
  ASSERT_EQ(RunSyncTool({"convert", P("words.lrc"), "-o", P("out.srt")}).status, 0);
  const auto fromAss = RunProgram("ffmpeg", {"-v", "error", "-i", P("out.ass"), "-f", "srt", "-"});
  ASSERT_EQ(fromAss.status, 0) << fromAss.err;
  const auto fromSrt = RunProgram("ffmpeg", {"-v", "error", "-i", P("out.srt"), "-f", "srt", "-"});
  ASSERT_EQ(fromSrt.status, 0) << fromSrt.err;
  // ffmpeg tells the default style's size and colour as a font tag around each cue's text.
  const std::string ass = std::regex_replace(WithoutCr(fromAss.out), std::regex("</?font[^>]*>"), "");
  EXPECT_EQ(ass, WithoutCr(fromSrt.out));
  // The first cue's 1.000 to 2.800 s span is also checked on the ASS side, so the stamped end is
  // known to survive ASS.
  EXPECT_NE(fromAss.out.find("00:00:01,000 --> 00:00:02,800"), std::string::npos) << fromAss.out;
}

TEST_F(WordFormatsCli, MutagenReadsTheSyllablesEmbeddedFromTtml) {
  ASSERT_EQ(RunSyncTool({"convert", P("words.lrc"), "-o", P("in.ttml")}).status, 0);
  // The MP3 is made by embedding the TTML written from words.lrc into the stereo_44k.mp3 fixture,
  // so the SYLT frame comes from TTML input.
  const auto embed = RunSyncTool({"embed", vexalo::test::FixturePath("stereo_44k.mp3"), P("in.ttml"), "-o", P("song.mp3")});
  ASSERT_EQ(embed.status, 0) << embed.err;
  // The embed runs before this check, so its failure still fails the test on machines without
  // mutagen.
  if (!fs::exists("/usr/bin/python3") || RunProgram("/usr/bin/python3", {"-c", "import mutagen.id3"}).status != 0)
    GTEST_SKIP() << "mutagen is not installed";
  const auto r = RunProgram("/usr/bin/python3",
                            {"-c",
                             "import sys, mutagen.id3\n"
                             "s = mutagen.id3.ID3(sys.argv[1]).getall('SYLT')[0]\n"
                             "print(s.text)\n",
                             P("song.mp3")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Python prints the SYLT text list as repr, so newlines show as backslash-n: each line's first
  // syllable carries a leading newline with the line's start in milliseconds, and the 2800 end
  // stamp becomes a lone newline entry.
  EXPECT_EQ(r.out, "[('\\nHello ', 1000), ('big ', 1500), ('world', 2000), ('\\n', 2800), ('\\n\xEC\x82\xAC', 3000), "
                   "('\xEB\x9E\x91', 3300), ('\xED\x95\xB4', 3600)]\n");
}
