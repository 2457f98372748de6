// The size limits of lyrics in convert, block and embed, pinned at their boundaries with the
// reason each gives: the SyncText form holds 30,719 bytes, the SyncTable block 30,720, and a
// lyrics file of more than 64 MiB is refused on its size before it is read. And what the bytes of
// a UTF-16 save are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using vexalo::test::FixturePath;
using vexalo::test::RunSyncTool;

namespace {

const std::string kTag = "\xA2\xE2" "00010500" "\xA2\xD0\r\n";

// SyncText (stored form, CP949, here all ASCII) of exactly `bytes` bytes whose groups stay under
// the block builder's 512 bytes: groups of 500 bytes, then one of what is left.
std::string SyncTextOfSize(std::size_t bytes) {
  std::string text;
  while (text.size() + 500 + kTag.size() <= bytes) text += kTag + std::string(484, 'b') + "\r\n";
  text += kTag + std::string(bytes - text.size() - kTag.size(), 'c');
  return text;
}

class LyricsLimits : public vexalo::test::TempFolderTest {};

TEST_F(LyricsLimits, ConvertWritesSyncTextOf30719BytesAndRefuses30720) {
  for (const std::size_t size : {std::size_t{30'719}, std::size_t{30'720}}) {
    SCOPED_TRACE(size);
    // The same lyrics read from an LRC file (UTF-8): their SyncText form is what counts.
    const std::string stored = SyncTextOfSize(size);
    const std::string in = Put("in.snc", stored);
    const auto r = RunSyncTool({"convert", in, "-o", P("out.snc"), "--force"});
    if (size == 30'719) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Get(P("out.snc")), stored);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("Text Data Error 999 !!!\n  " + in +
                           ": the lyrics need 30720 bytes in SyncText form, which holds 30719; nothing was written"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(P("out.snc")));
    }
    fs::remove(P("out.snc"));
  }
  // A UTF-8 input of 30,720 bytes is no SyncText of that size: Hangul takes three bytes there
  // and two in CP949, so 10,239 syllables (30,717 bytes) and three letters fit.
  std::string hangul = "[00:01.00]";
  while (hangul.size() + 3 <= 30'717) hangul += "\xEA\xB0\x80";
  hangul.resize(30'720, 'x');
  ASSERT_EQ(hangul.size(), 30'720u);
  const auto utf8 = RunSyncTool({"convert", Put("utf8.lrc", hangul), "-o", P("utf8.snc")});
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_LT(Get(P("utf8.snc")).size(), 30'719u);
}

TEST_F(LyricsLimits, BlockWritesABlockOf30720BytesAndRefusesOneMore) {
  // The block is the SyncText form and 14 bytes: 30,706 bytes of lyrics fill it.
  for (const std::size_t size : {std::size_t{30'706}, std::size_t{30'707}, std::size_t{30'720}}) {
    SCOPED_TRACE(size);
    const std::string lyrics = Put("l.snc", SyncTextOfSize(size));
    const auto r = RunSyncTool({"block", lyrics, "-o", P("b.bin")});
    if (size == 30'706) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Get(P("b.bin")).size(), 30'720u);
      fs::remove(P("b.bin"));
      continue;
    }
    // Past the block, and past the SyncText form: each with its own reason.
    const std::string reason =
        size == 30'707 ? ": the lyrics' SyncTable block would need 30721 bytes, it holds 30720"
                       : ": the lyrics need 30720 bytes in SyncText form, which holds 30719";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Text Data Error 999 !!!\n  " + lyrics + reason + "; nothing was written"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(P("b.bin")));
  }
}

TEST_F(LyricsLimits, EmbedTakesTheBlockItsTxxxFrameHoldsAndRefusesOneByteMore) {
  // The TXXX frame's data area leaves 30,709 bytes for the block: 30,695 bytes of lyrics.
  const std::string song = FixturePath("stereo_44k.mp3");
  for (const std::size_t size : {std::size_t{30'695}, std::size_t{30'696}, std::size_t{30'720}}) {
    SCOPED_TRACE(size);
    const std::string lyrics = Put("l.snc", SyncTextOfSize(size));
    const auto r = RunSyncTool({"embed", song, lyrics, "-o", P("out.mp3")});
    if (size == 30'695) {
      ASSERT_EQ(r.status, 0) << r.err;
      fs::remove(P("out.mp3"));
      continue;
    }
    const std::string reason = size == 30'696 ? "the lyrics block is larger than 30709 bytes"
                                              : lyrics + ": the lyrics need 30720 bytes in SyncText form, which holds 30719";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Text Data Error 999 !!!\n  " + reason), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("out.mp3")));
  }
}

TEST_F(LyricsLimits, AFileOfMoreThan64MiBIsRefusedOnItsSize) {
  const std::string song = FixturePath("stereo_44k.mp3");
  fs::resize_file(Put("huge.lrc", ""), (64u << 20) + 1);
  const std::string said = P("huge.lrc") + ": 67108865 bytes, more than a lyrics file holds (67108864)";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", P("huge.lrc"), "-o", P("out.srt")},
        std::vector<std::string>{"block", P("huge.lrc"), "-o", P("out.bin")},
        std::vector<std::string>{"embed", song, P("huge.lrc"), "-o", P("out.mp3")}}) {
    const auto r = RunSyncTool(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("Text File Open Error !!!\n  " + said), std::string::npos) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing written";
}

TEST_F(LyricsLimits, AFileOfExactly64MiBIsRead) {
  // One stamped line padded with blanks to the limit: read by each command; convert writes it,
  // block and embed then refuse it for the SyncText form's size, not for the file's.
  const std::string song = FixturePath("stereo_44k.mp3");
  const std::string head = "[00:01.00]x";
  {
    std::ofstream out(P("limit.lrc"), std::ios::binary);
    out << head << std::string((64u << 20) - head.size() - 2, ' ') << "\r\n";
  }
  ASSERT_EQ(fs::file_size(P("limit.lrc")), 64u << 20);
  const auto convert = RunSyncTool({"convert", P("limit.lrc"), "-o", P("out.srt")});
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(Get(P("out.srt")).substr(0, 35), "1\r\n00:00:01,000 --> 00:00:06,000\r\nx");
  const std::string refused = P("limit.lrc") + ": the lyrics need 67108868 bytes in SyncText form, which holds 30719";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"block", P("limit.lrc"), "-o", P("out.bin")},
                                               std::vector<std::string>{"embed", song, P("limit.lrc"), "-o", P("out.mp3")}}) {
    const auto r = RunSyncTool(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err.find("more than a lyrics file holds"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(refused), std::string::npos) << args[0] << ": " << r.err;
  }
}

TEST_F(LyricsLimits, AUtf16SaveIsTheMarkFfFeFollowedByLittleEndianUnits) {
  const std::string in = Put("in.lrc", "[00:01.00]a\xEA\xB0\x80\xF0\x9F\x98\x80\n");  // a, 가, 😀
  const auto r = RunSyncTool({"convert", in, "-o", P("out.lrc"), "--to", "utf-16"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected("\xFF\xFE", 2);
  for (char c : std::string("[00:01.00]a")) expected += std::string{c, '\0'};
  expected += std::string("\x00\xAC" "\x3D\xD8\x00\xDE" "\r\0\n\0", 10);
  EXPECT_EQ(Get(P("out.lrc")), expected);
  // And it reads back as what was written.
  const auto back = RunSyncTool({"convert", P("out.lrc"), "-o", P("back.lrc")});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(Get(P("back.lrc")), "[00:01.00]a\xEA\xB0\x80\xF0\x9F\x98\x80\r\n");
}

}  // namespace
