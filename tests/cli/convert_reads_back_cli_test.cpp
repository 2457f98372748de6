// vexalo-sync convert: what it writes reads back as written (UTF-8 whenever the bytes are UTF-8
// in the UTF-8 formats), a legacy encoding chosen by detection is said, and the lines an output
// format has no place for are counted and the first one named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/encoding_samples.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using vexalo::test::RunSyncTool;

namespace {

class ConvertReadsBackCli : public vexalo::test::TempFolderTest {};

TEST_F(ConvertReadsBackCli, ShortUtf8LyricsWrittenByTheProgramReadBackAsWritten) {
  // One character that is also two bytes of a CP949 syllable, and U+FFFD before ASCII (read as
  // CP949 they gave "챰" and "占폗").
  for (const std::string lyric : {std::string("\xC3\xB1"), std::string("\xEF\xBF\xBD" "A"), std::string("\xC4\xA1")}) {
    SCOPED_TRACE(lyric);
    Put("in.lrc", "[00:01.00]" + lyric + "\r\n");
    for (const char* format : {"lrc", "srt", "ttml", "ass"}) {
      SCOPED_TRACE(format);
      const std::string written = P(std::string("written.") + format);
      const auto out = RunSyncTool({"convert", P("in.lrc"), "-o", written, "--force"});
      ASSERT_EQ(out.status, 0) << out.err;
      EXPECT_EQ(out.err, "Read as UTF-8: " + P("in.lrc") + "\n");
      const auto back = RunSyncTool({"convert", written, "-o", P("back.lrc"), "--force"});
      ASSERT_EQ(back.status, 0) << back.err;
      EXPECT_EQ(back.err.substr(0, back.err.find('\n')), "Read as UTF-8: " + written);
      EXPECT_NE(Get(P("back.lrc")).find("[00:01.00]" + lyric + "\r\n"), std::string::npos) << Get(P("back.lrc"));
    }
  }
}

TEST_F(ConvertReadsBackCli, SyncTextKeepsItsCodePageAndALegacyReadingOfAUtf8FormatIsSaid) {
  // "치킨" in CP949 is also valid UTF-8: a SyncText file is the players' code page and stays CP949;
  // an LRC file is UTF-8 whenever its bytes are.
  const std::string chicken = vexalo::samples::Cp949("\uCE58\uD0A8");
  Put("title.snc", chicken + "\r\n");
  const auto snc = RunSyncTool({"convert", P("title.snc"), "-o", P("title.txt"), "--to", "utf-8"});
  ASSERT_EQ(snc.status, 0) << snc.err;
  EXPECT_EQ(snc.err, "Read as CP949: " + P("title.snc") + "\n");
  EXPECT_EQ(Get(P("title.txt")), "\uCE58\uD0A8\r\n");

  // Written to an LRC file in CP949, the same bytes would read back as UTF-8: said when written.
  const auto cp949Lrc = RunSyncTool({"convert", P("title.txt"), "-o", P("title.lrc"), "--to", "cp949"});
  ASSERT_EQ(cp949Lrc.status, 0) << cp949Lrc.err;
  EXPECT_EQ(cp949Lrc.err, "Read as UTF-8: " + P("title.txt") + "\n" + P("title.lrc") +
                              ": its CP949 bytes are also valid UTF-8, as which it is read; read it back with --from cp949\n");
  EXPECT_EQ(Get(P("title.lrc")), chicken + "\r\n");

  // CP949 bytes that are not UTF-8 in an LRC file: read as CP949, and said why.
  Put("korean.lrc", "[00:01.00]" + vexalo::samples::Cp949("\uC0AC\uB791\uD574") + "\r\n");
  const auto lrc = RunSyncTool({"convert", P("korean.lrc"), "-o", P("korean.srt")});
  ASSERT_EQ(lrc.status, 0) << lrc.err;
  EXPECT_EQ(lrc.err, "Read as CP949 (its bytes are not UTF-8; --from names another encoding): " + P("korean.lrc") + "\n");
  EXPECT_NE(Get(P("korean.srt")).find("\uC0AC\uB791\uD574"), std::string::npos);
  // Chosen with --from, nothing more is said.
  const auto chosen = RunSyncTool({"convert", P("korean.lrc"), "-o", P("chosen.srt"), "--from", "cp949"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.err, "Read as CP949: " + P("korean.lrc") + "\n");
}

TEST_F(ConvertReadsBackCli, LinesWithoutATimeAreCountedAndTheFirstNamedWhereTheOutputHasNoPlaceForThem) {
  Put("lead.lrc", "plain first line\r\n\r\n  second untimed  \r\n[00:02.00]timed\r\n");
  Put("one.lrc", "only one before\r\n[00:02.00]timed\r\n");
  Put("none.lrc", "\r\n[00:02.00]timed\r\n");
  struct Case {
    const char* in;
    const char* out;
    std::string said;  // after "Read as ...\n"
  };
  const std::vector<Case> cases = {
      {"lead.lrc", "lead.srt", ": 2 lines without a time before the first time are left out (SRT gives every line a time), "
                               "the first: \"plain first line\"\n"},
      {"lead.lrc", "lead.ttml", ": 2 lines without a time before the first time are left out (TTML gives every line a "
                                "time), the first: \"plain first line\"\n"},
      {"one.lrc", "one.ass", ": 1 line without a time before the first time is left out (ASS gives every line a time), "
                             "the first: \"only one before\"\n"},
      {"none.lrc", "none.srt", ""},
      // LRC and SyncText keep them.
      {"lead.lrc", "lead2.lrc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
    const auto r = RunSyncTool({"convert", P(c.in), "-o", P(c.out)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Read as CP949: " + P(c.in) + "\n" + (c.said.empty() ? "" : P(c.out) + c.said));
    EXPECT_NE(Get(P(c.out)).find("timed"), std::string::npos);
  }
  EXPECT_NE(Get(P("lead2.lrc")).find("plain first line"), std::string::npos);
}

}  // namespace
