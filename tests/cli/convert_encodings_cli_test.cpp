// vexalo-sync convert between encodings: Korean lyrics texts in CP949, UTF-8 and UTF-16, what
// it says it read, and what it refuses when a character would be lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/encoding_samples.h"
#include "common/safe_file.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace vexalo;
using vexalo::test::RunSyncTool;
using vexalo::test::ToolResult;

namespace {

// UTF-8 lyrics with CRLF line ends. Every case below builds its CP949 and UTF-16 inputs and
// expectations from this one text through the samples helpers, so the same characters are checked
// in each encoding.
const std::string kLyrics = "\xEC\xB0\xBD\xEC\xB2\x9C \xEC\xB9\xA9\r\n"  // 창천 칩
                            "Baby \xEB\x84\x88\xEB\xA7\x8C \xEC\x9E\x88\xEC\x9C\xBC\xEB\xA9\xB4 \xEB\x8F\xBC\r\n";  // 너만 있으면 돼

// Adds nothing to TempFolderTest. The tests use its Put, Get, P and dir.
class ConvertEncodingsCli : public vexalo::test::TempFolderTest {
};

// Each case runs one convert and checks three things: the exit status is zero, standard error is
// exactly one "Read as" line with the input path, and the output holds the expected bytes. readAs
// is the encoding reported for the input, not the output's. Where no --to is given, the output's
// default shows: the UTF-16LE case writes .snc and gets CP949.
TEST_F(ConvertEncodingsCli, ConvertsBetweenEncodingsAndSaysWhichOneItRead) {
  // Computed once and used both as an input and as an expected output.
  const std::string cp949 = samples::Cp949(kLyrics);
  const struct {
    const char* name;
    std::string in;
    std::vector<std::string> options;
    const char* output;
    std::string out;
    const char* readAs;
  } cases[] = {
      // "창천 칩" in CP949 is also valid UTF-8: detection still reads it as CP949.
      {"CP949 to UTF-8", cp949, {"--to", "utf-8"}, "out.txt", kLyrics, "CP949"},
      {"UTF-8 to CP949", kLyrics, {"--to", "cp949"}, "out.txt", cp949, "UTF-8"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + kLyrics, {"--to", "CP949"}, "out.txt", cp949, "UTF-8"},
      {"UTF-16LE", samples::Utf16(kLyrics, true, true), {}, "out.snc", cp949, "UTF-16LE"},
      {"UTF-16BE to UTF-8", samples::Utf16(kLyrics, false, true), {"--to", "utf8"}, "out.snc", kLyrics, "UTF-16BE"},
      {"UTF-16LE without a mark, chosen", samples::Utf16(kLyrics, true, false), {"--from", "utf-16", "--to", "utf-8"},
       "out.txt", kLyrics, "UTF-16LE"},
      {"CP949 chosen", cp949, {"--from", "cp949", "--to", "cp949"}, "out.txt", cp949, "CP949"},
      {"ASCII", "la la\r\n", {"--to", "utf-8"}, "out.txt", "la la\r\n", "CP949"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Put("in.txt", c.in);
    // Options go after -o OUT, so each case's extra options only add to a fixed command line.
    std::vector<std::string> args = {"convert", in, "-o", P(c.output)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult r = RunSyncTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // An exact match: any further warning, such as one about bytes outside the encoding, fails the
    // case.
    EXPECT_EQ(r.err, std::string("Read as ") + c.readAs + ": " + in + "\n");
    EXPECT_EQ(Get(P(c.output)), c.out);
    // The next case writes the same name without --force, and an existing output would be refused.
    fs::remove(P(c.output));
  }
}

// The Hangul names are passed as their UTF-8 bytes. The tool must open and write them under those
// bytes and print the input path unchanged.
TEST_F(ConvertEncodingsCli, FileNamesInHangulAreThePlatformsBytes) {
  const std::string in = Put("\xEB\x85\xB8\xEB\x9E\x98.txt", samples::Cp949(kLyrics));  // 노래.txt
  const std::string out = P("\xEA\xB0\x80\xEC\x82\xAC.txt");                               // 가사.txt
  const ToolResult r = RunSyncTool({"convert", in, "-o", out, "--to", "utf-8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Read as CP949: " + in + "\n");
  EXPECT_EQ(Get(out), kLyrics);
}

// Each refusal must exit 1 and name the problem. It must print no "Read as" line, leave the
// earlier out.txt as it was, and leave only in.txt and out.txt in the folder, so no temporary file
// is left behind either.
TEST_F(ConvertEncodingsCli, WhatTheTargetCannotHoldIsRefusedWithNothingWritten) {
  const std::string kept = "an earlier file";
  const struct {
    const char* name;
    std::string in;
    std::vector<std::string> options;
    // Matched as a substring, so a case can check just the start of a longer message.
    std::string said;  // part of standard error
  } cases[] = {
      {"an emoji has no CP949 form", kLyrics + "\xEC\x9B\x83\xEC\x96\xB4 \xF0\x9F\x98\x80 ok \xF0\x9F\x98\x80\r\n",
       {"--to", "cp949"},
       "2 characters have no CP949 form, the first '\xF0\x9F\x98\x80' on line 3, column 4: save as LRC, or change "
       "them; nothing was written"},
      // Bytes that are not CP949 would have to become characters in UTF-8.
      {"stray CP949 bytes", samples::Cp949("\xEB\x85\xB8\xEB\x9E\x98\r\n") + "\x80" + samples::Cp949(" ok"),
       {"--to", "utf-8"}, "1 bytes are no character and have no UTF-8 form, the first at line 2, column 1"},
      // A zero byte is kept in the editor, but no file form carries it.
      {"a zero byte", std::string("before\0after", 12), {},
       "1 characters have no CP949 form, the first byte 0x00 on line 1, column 7"},
      {"a zero byte to UTF-8", std::string("before\0after", 12), {"--to", "utf-8"},
       "1 bytes are no character and have no UTF-8 form"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Put("in.txt", c.in);
    const std::string out = Put("out.txt", kept);
    // With --force, an existing output alone cannot cause the refusal. It can only come from the
    // characters that have no place in the target encoding.
    std::vector<std::string> args = {"convert", in, "-o", out, "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult r = RunSyncTool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Read as"), std::string::npos) << r.err;
    EXPECT_EQ(Get(out), kept);
    // The two entries are in.txt and out.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "nothing left beside";
  }
}

TEST_F(ConvertEncodingsCli, AUtf16UnitThatIsNoCharacterIsReadAsTheReplacementCharacterAndTold) {
  // Eight bytes: a little-endian mark, then three 16-bit units. The middle unit is no character,
  // and it sits at column 2.
  const std::string in = Put("in.txt", std::string("\xFF\xFEo\0\x00\xD8k\0", 8));
  const ToolResult r = RunSyncTool({"convert", in, "-o", P("out.txt"), "--to", "utf-8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Read as UTF-16LE: " + in +
                       "\n1 places are not UTF-16LE, the first at line 1, column 2; they are read as U+FFFD\n");
  // The bad unit becomes the UTF-8 bytes of U+FFFD between 'o' and 'k'. Conversion still succeeds.
  EXPECT_EQ(Get(P("out.txt")), "o\xEF\xBF\xBDk");
}

// A byte that is not in the encoding read gives a warning, not a failure. Written to .snc with no
// --to, the output must be the input byte for byte, so the stray byte is kept exactly where it
// was.
TEST_F(ConvertEncodingsCli, BytesNotInTheEncodingReadAreKeptInCp949AndTold) {
  const struct {
    const char* name;
    std::string in;
    std::vector<std::string> options;
    std::string told;
  } cases[] = {
      {"CP949 with a stray byte", samples::Cp949("\xEB\x85\xB8\xEB\x9E\x98\r\n") + "\x80" + samples::Cp949(" ok"), {},
       "Read as CP949: IN\n1 bytes are not CP949, the first at line 2, column 1; they are kept as they are\n"},
      {"Latin-1 read as UTF-8", "caf\xE9\r\n", {"--from", "utf-8"},
       "Read as UTF-8: IN\n1 bytes are not UTF-8, the first at line 1, column 4; they are kept as they are\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Put("in.txt", c.in);
    std::vector<std::string> args = {"convert", in, "-o", P("out.snc")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult r = RunSyncTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string told = c.told;
    // The path is known only at run time, so the placeholder "IN" is swapped for it. The first
    // "IN" in each expected text is the placeholder.
    told.replace(told.find("IN"), 2, in);
    EXPECT_EQ(r.err, told);
    EXPECT_EQ(Get(P("out.snc")), c.in);
    fs::remove(P("out.snc"));
  }
}

}  // namespace
