// vexalo-sync convert between the lyrics file formats (SyncText, LRC, enhanced LRC, SRT), chosen
// by the files' extensions, and the encoding of what it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using vexalo::test::RunSyncTool;

namespace {

// UTF-8 LRC with a byte-order mark, Hangul, an offset, a word mark and a chorus on two stamps.
const std::string kLrc = "\xEF\xBB\xBF[ti:Song]\r\n[offset:+100]\r\n[00:01.10]\xEC\x82\xAC\xEB\x9E\x91 <00:01.60>you\r\n"
                         "[00:04.30][00:09.10]bye\r\n";
// The same lyrics as SyncText (stored form, CP949).
const std::string kStored = "\xA2\xE2" "00000100\xA2\xD0\r\n\xBB\xE7\xB6\xFB \xA2\xD1" "000150\xA2\xD0you\r\n"
                            "\xA2\xE2" "00000420\xA2\xD0\r\nbye\r\n\xA2\xE2" "00000900\xA2\xD0\r\nbye\r\n";
// The plain LRC expected from kLrc. The +100 offset is taken off every stamp (01.10 gives 01.00,
// 04.30 gives 04.20, 09.10 gives 09.00), and the header then says offset 0. The byte-order mark
// and the word mark are dropped, and the chorus on two stamps becomes two lines.
const std::string kPlainLrc = "[ti:Song]\r\n[offset:0]\r\n[00:01.00]\xEC\x82\xAC\xEB\x9E\x91 you\r\n"
                              "[00:04.20]bye\r\n[00:09.00]bye\r\n";
// Like kPlainLrc, but the word mark is kept, shifted by the same 100 ms: 01.60 becomes 01.50.
const std::string kEnhancedLrc = "[ti:Song]\r\n[offset:0]\r\n[00:01.00]\xEC\x82\xAC\xEB\x9E\x91 <00:01.50>you\r\n"
                                 "[00:04.20]bye\r\n[00:09.00]bye\r\n";
// Each cue ends where the next one starts. The last cue has no next, so it ends five seconds after
// its start: 09,000 to 14,000.
const std::string kSrt = "1\r\n00:00:01,000 --> 00:00:04,200\r\n\xEC\x82\xAC\xEB\x9E\x91 you\r\n\r\n"
                         "2\r\n00:00:04,200 --> 00:00:09,000\r\nbye\r\n\r\n"
                         "3\r\n00:00:09,000 --> 00:00:14,000\r\nbye\r\n";

class ConvertFormatsCli : public vexalo::test::TempFolderTest {
 protected:
  // Every test starts with kLrc in P("song.lrc").
  void SetUp() override {
    TempFolderTest::SetUp();
    Put("song.lrc", kLrc);
  }
};

// The output format comes from the extension, whatever its letter case (OUT.SRT). Both .snc and
// .txt give SyncText in CP949. LRC and SRT default to UTF-8 unless --to says otherwise, and
// --to=value is accepted too. The input is always reported as read as UTF-8.
TEST_F(ConvertFormatsCli, WritesTheFormatOfTheOutputsExtension) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string expected;
  };
  // Each output name differs, so no case needs --force.
  const std::vector<Case> cases = {
      {"out.snc", {}, kStored},
      {"out.txt", {}, kStored},
      {"plain.lrc", {}, kPlainLrc},
      {"word.lrc", {"--enhanced"}, kEnhancedLrc},
      {"out.srt", {}, kSrt},
      {"korean.lrc", {"--to", "cp949"}, "[ti:Song]\r\n[offset:0]\r\n[00:01.00]\xBB\xE7\xB6\xFB you\r\n"
                                        "[00:04.20]bye\r\n[00:09.00]bye\r\n"},
      {"OUT.SRT", {"--to=utf-8"}, kSrt},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", P("song.lrc"), "-o", P(c.name)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = RunSyncTool(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(Get(P(c.name)), c.expected) << c.name;
    EXPECT_NE(r.err.find("Read as UTF-8"), std::string::npos) << c.name << ": " << r.err;
  }
}

// SyncText carries no title or offset header, so the LRC made from it starts at the first stamp.
// The substr cuts kEnhancedLrc there before comparing.
TEST_F(ConvertFormatsCli, SyncTextThroughLrcComesBackByteForByte) {
  Put("start.snc", kStored);
  ASSERT_EQ(RunSyncTool({"convert", P("start.snc"), "-o", P("mid.lrc"), "--enhanced"}).status, 0);
  EXPECT_EQ(Get(P("mid.lrc")), kEnhancedLrc.substr(kEnhancedLrc.find("[00:01")));
  const auto r = RunSyncTool({"convert", P("mid.lrc"), "-o", P("back.snc")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The second conversion must give back kStored exactly: stamps, word mark, CRLF ends and CP949
  // bytes.
  EXPECT_EQ(Get(P("back.snc")), kStored);

  // A .txt file holding LRC stamps is read as LRC, one holding stored tags as SyncText.
  Put("lrc.txt", "[00:02.00]two\n");
  // A .txt input is read by what it holds, not by its extension.
  ASSERT_EQ(RunSyncTool({"convert", P("lrc.txt"), "-o", P("two.snc")}).status, 0);
  EXPECT_EQ(Get(P("two.snc")), "\xA2\xE2" "00000200\xA2\xD0\r\ntwo\r\n");
  Put("stored.txt", kStored);
  ASSERT_EQ(RunSyncTool({"convert", P("stored.txt"), "-o", P("stored.srt")}).status, 0);
  // Read from stored tags, the same lyrics give the same SRT as from kLrc, so the offset-adjusted
  // times agree on both paths.
  EXPECT_EQ(Get(P("stored.srt")), kSrt);

  // The encoding read is the one chosen, and said.
  Put("cp949.lrc", "[00:01.00]\xBB\xE7\xB6\xFB\r\n");
  // Only --from cp949 makes these bytes read as CP949. With no --to, the LRC output is UTF-8.
  const auto k = RunSyncTool({"convert", P("cp949.lrc"), "-o", P("utf8.lrc"), "--from", "cp949"});
  ASSERT_EQ(k.status, 0) << k.err;
  EXPECT_EQ(Get(P("utf8.lrc")), "[00:01.00]\xEC\x82\xAC\xEB\x9E\x91\r\n");
  EXPECT_NE(k.err.find("Read as CP949"), std::string::npos) << k.err;
}

TEST_F(ConvertFormatsCli, SrtIsReadBackIntoTimedLyrics) {
  Put("song.srt", kSrt);
  const auto r = RunSyncTool({"convert", P("song.srt"), "-o", P("back.lrc")});
  ASSERT_EQ(r.status, 0) << r.err;
  // On the way back, cue ends that meet the next cue's start disappear. No header lines are
  // written.
  EXPECT_EQ(Get(P("back.lrc")), kPlainLrc.substr(kPlainLrc.find("[00:01")));
  EXPECT_NE(r.err.find("Read as UTF-8"), std::string::npos) << r.err;

  // Forms of other programs: no milliseconds, one-digit fields, no number, dots, UTF-16; a block
  // whose time line is no cue time stays lyrics of the cue before it, told by its line.
  Put("odd.srt", "1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03 --> 00:00:04\ntwo\n\n"
                 "0:0:5.5 --> 0:0:6\nthree\n\n4\n00:00:60,000 --> 00:01:01,000\nfour\n");
  const auto odd = RunSyncTool({"convert", P("odd.srt"), "-o", P("odd.lrc")});
  ASSERT_EQ(odd.status, 0) << odd.err;
  // A cue end that meets no next start becomes an empty stamped line, for example [00:02.00]
  // before two starts at 03. "0:0:5.5" needs no block number. The fourth block's time line has 60
  // seconds, so it and "4" stay as text of cue three. Cue three's end stamp, [00:06.00], therefore
  // comes after them.
  EXPECT_EQ(Get(P("odd.lrc")), "[00:01.00]one\r\n[00:02.00]\r\n[00:03.00]two\r\n[00:04.00]\r\n[00:05.50]three\r\n\r\n4\r\n"
                               "00:00:60,000 --> 00:01:01,000\r\nfour\r\n[00:06.00]\r\n");
  EXPECT_NE(odd.err.find(P("odd.srt") + ": line 13: \"00:00:60,000 --> 00:01:01,000\" is no cue time"), std::string::npos)
      << odd.err;
}

// Takes out carriage returns so files are compared regardless of the line ends each program
// writes.
std::string WithoutCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

TEST_F(ConvertFormatsCli, FfmpegReadsTheLrcAndSrtWrittenAndWritesWhatConvertReads) {
  if (!vexalo::test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(RunSyncTool({"convert", P("song.lrc"), "-o", P("ours.srt")}).status, 0);
  ASSERT_EQ(RunSyncTool({"convert", P("song.lrc"), "-o", P("ours.lrc")}).status, 0);
  const auto srt = vexalo::test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", P("ours.srt"), P("theirs.srt")});
  ASSERT_EQ(srt.status, 0) << srt.err;
  // ffmpeg's SRT must match ours apart from CRs and one extra newline at the end.
  EXPECT_EQ(WithoutCr(Get(P("theirs.srt"))), WithoutCr(kSrt) + "\n");
  const auto lrc = vexalo::test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", P("ours.lrc"), P("from_lrc.srt")});
  ASSERT_EQ(lrc.status, 0) << lrc.err;
  const std::string fromLrc = WithoutCr(Get(P("from_lrc.srt")));
  // The third cue is checked only up to its start, so its end time is not checked.
  for (const char* cue : {"1\n00:00:01,000 --> 00:00:04,200\n\xEC\x82\xAC\xEB\x9E\x91 you\n",
                          "2\n00:00:04,200 --> 00:00:09,000\nbye\n", "3\n00:00:09,000 --> "})
    EXPECT_NE(fromLrc.find(cue), std::string::npos) << cue << " in\n" << fromLrc;

  // What ffmpeg writes, convert reads.
  const auto back = vexalo::test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", P("ours.srt"), P("theirs.lrc")});
  ASSERT_EQ(back.status, 0) << back.err;
  // The outputs are named theirs.srt.lrc and theirs.lrc.lrc, so neither overwrites an input.
  for (const char* name : {"theirs.srt", "theirs.lrc"}) {
    const std::string out = std::string(name) + ".lrc";
    const auto r = RunSyncTool({"convert", P(name), "-o", P(out)});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const std::string got = Get(P(out));
    // The first 40 bytes of kPlainLrc from its first stamp: 22 for the first line, 15 for
    // "[00:04.20]bye" with its CRLF, and "[00" of the next stamp.
    EXPECT_NE(got.find(kPlainLrc.substr(kPlainLrc.find("[00:01"), 40)), std::string::npos) << name << ":\n" << got;
    EXPECT_NE(got.find("[00:09.00]bye"), std::string::npos) << name << ":\n" << got;
  }
}

TEST_F(ConvertFormatsCli, LyricsPastTheEditorsSizeConvertBetweenLrcAndSrt) {
  std::string big;
  for (int i = 0; i < 5'000; ++i) {
    char line[64];
    // Line i is stamped i tenths of a second in. For i = 4999: 4999/600 = 8 minutes, 499 % 60 = 19
    // seconds, 9 × 10 = 90 hundredths, so 08:19.90.
    std::snprintf(line, sizeof line, "[%02d:%02d.%02d]line of lyrics number %d\n", i / 600, i / 10 % 60, i % 10 * 10, i);
    big += line;
  }
  // The input must exceed 30720 bytes, past what the SyncText form holds.
  ASSERT_GT(big.size(), 30'720u);
  Put("big.lrc", big);
  const auto r = RunSyncTool({"convert", P("big.lrc"), "-o", P("big.srt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string srt = Get(P("big.srt"));
  EXPECT_NE(srt.find("5000\r\n00:08:19,900 --> 00:08:24,900\r\nline of lyrics number 4999\r\n"), std::string::npos)
      << srt.substr(srt.size() - 200);

  // SyncText is what the editor and the players read: past its size it is refused, not cut.
  const auto snc = RunSyncTool({"convert", P("big.lrc"), "-o", P("big.snc")});
  // The SyncText output is refused with status 1 and no file of that name, not a shortened one.
  EXPECT_EQ(snc.status, 1);
  EXPECT_NE(snc.err.find("SyncText form, which holds 30719"), std::string::npos) << snc.err;
  EXPECT_FALSE(fs::exists(P("big.snc")));
}

TEST_F(ConvertFormatsCli, OddLinesAreToldByNumberAndTheRestIsConverted) {
  Put("odd.lrc", "[00:01.00]one\n[00:02.00]two\n[1:2:3]three\n[00:04.00]four\n[00:75.00]five\n");
  const auto r = RunSyncTool({"convert", P("odd.lrc"), "-o", P("odd.srt")});
  ASSERT_EQ(r.status, 0) << r.err;
  // An ASCII-only file with no mark is reported as CP949. The unreadable stamp stays as text and
  // joins the SRT cue before it. 75 seconds is carried into a minute, but the SRT reader refuses
  // 60 seconds.
  EXPECT_EQ(r.err, "Read as CP949: " + P("odd.lrc") + "\n" + P("odd.lrc") +
                       ": line 3: \"[1:2:3]\" is not a time (mm:ss.xx); the line is kept as lyrics\n" + P("odd.lrc") +
                       ": line 5: \"[00:75.00]\" has 75 seconds; it is read as 01:15.00\n");
  EXPECT_EQ(Get(P("odd.srt")), "1\r\n00:00:01,000 --> 00:00:02,000\r\none\r\n\r\n2\r\n00:00:02,000 --> 00:00:04,000\r\ntwo\r\n"
                               "[1:2:3]three\r\n\r\n3\r\n00:00:04,000 --> 00:01:15,000\r\nfour\r\n\r\n4\r\n"
                               "00:01:15,000 --> 00:01:20,000\r\nfive\r\n");
}

// Status 1 marks problems with a file's contents or existence. Status 2 marks unknown formats or
// encodings, --enhanced outside LRC, and a missing -o.
TEST_F(ConvertFormatsCli, BadInputIsRefusedAndNothingIsWritten) {
  Put("emoji.lrc", "[00:01.00]smile \xF0\x9F\x98\x80\n");
  Put("taken.srt", "mine");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
    std::string untouched;  // an output that must not exist ("") or must keep "mine"
  };
  const std::vector<Case> cases = {
      {"character without a CP949 form in a CP949 output", {"convert", P("emoji.lrc"), "-o", P("emoji.snc")}, 1,
       "1 characters have no CP949 form, the first '\xF0\x9F\x98\x80' on line 2, column 7", P("emoji.snc")},
      {"the same as CP949 LRC", {"convert", P("emoji.lrc"), "-o", P("emoji.lrc.lrc"), "--to", "cp949"}, 1,
       "1 characters have no CP949 form", P("emoji.lrc.lrc")},
      {"existing output", {"convert", P("song.lrc"), "-o", P("taken.srt")}, 1, "give --force", P("taken.srt")},
      {"unknown output format", {"convert", P("song.lrc"), "-o", P("song.doc")}, 2, "'.doc'", P("song.doc")},
      {"unknown input format", {"convert", P("taken.srt") + ".x", "-o", P("x.lrc")}, 2, "'.x'", P("x.lrc")},
      {"word marks only in LRC", {"convert", P("song.lrc"), "-o", P("w.srt"), "--enhanced"}, 2, "--enhanced",
       P("w.srt")},
      {"unknown encoding", {"convert", P("song.lrc"), "-o", P("e.lrc"), "--to", "latin1"}, 2, "'latin1'", P("e.lrc")},
      {"no output", {"convert", P("song.lrc")}, 2, "-o OUT", ""},
      {"missing input", {"convert", P("none.lrc"), "-o", P("none.srt")}, 1, "none.lrc", P("none.srt")},
  };
  for (const Case& c : cases) {
    const auto r = RunSyncTool(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // Only taken.srt existed before its case ran. Every other output named must not exist at all.
    if (c.untouched == P("taken.srt")) {
      EXPECT_EQ(Get(c.untouched), "mine") << c.name;
    } else if (!c.untouched.empty()) {
      EXPECT_FALSE(fs::exists(c.untouched)) << c.name;
    }
  }
  // With --force, taken.srt is overwritten with the full SRT, so the refusal above came only from
  // the file already being there.
  const auto forced = RunSyncTool({"convert", P("song.lrc"), "-o", P("taken.srt"), "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Get(P("taken.srt")), kSrt);
}

}  // namespace
