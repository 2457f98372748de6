// vexalo-sync block, embed, extract and panel, run as a user would run them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using vexalo::test::FixturePath;
using vexalo::test::RunSyncTool;

namespace {

// Stored-form lyrics of one timed line: an eight-digit time tag between two marker byte pairs,
// then CRLF; the tests append the lyric text after it.
const std::string kTag010203 = "\xA2\xE2" "01020340" "\xA2\xD0\r\n";
// Two timed lines. The panel shows the first at 1:05.730 and the second at 1:10.000. The second
// text holds CP949 bytes and a six-digit tag inside the line. The round-trip tests compare
// extracted output with this string byte for byte, CRLFs included.
const std::string kLyrics = "\xA2\xE2" "00010570\xA2\xD0\r\nABCDEFGHIJKLMNOPQRST\r\n"
                            "\xA2\xE2" "00011000\xA2\xD0\r\n\xC7\xD1\xB1\xDB \xA2\xD1" "001122\xA2\xD0 line\r\n";

// The fixture supplies the folder helpers used below: dir, P(name) for a path inside it, Put to
// write a file and return its path, and Get to read a file back.
class SyncCommands : public vexalo::test::TempFolderTest {
};

}  // namespace

// Each subcommand must answer --help with status 0 and a usage line that names it, so a subcommand
// that is missing from the dispatcher fails here.
TEST_F(SyncCommands, EverySubcommandHasHelp) {
  for (const char* name : {"block", "embed", "extract", "panel"}) {
    auto r = RunSyncTool({name, "--help"});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_NE(r.out.find(std::string("Usage: vexalo-sync ") + name), std::string::npos) << name;
  }
}

// Status 2 marks a usage error, kept apart from status 1, which is used for failures of the work
// itself. Each case must also explain itself on stderr.
TEST_F(SyncCommands, UsageErrorsExitWithTwo) {
  const std::string lyrics = Put("l.snc", kTag010203 + "AB\r\n");
  // The cases are: block with no -o, block with no lyrics file, -o with no value, an unknown
  // option, embed with one input, embed with no -o, extract with no file, and panel with no --at.
  // Four --at values must be refused: a one-digit second, second 65, two fraction digits instead
  // of three, and a minute that is not a number.
  const std::vector<std::vector<std::string>> cases = {
      {"block", lyrics},
      {"block", "-o", P("b.bin")},
      {"block", lyrics, "-o"},
      {"block", lyrics, "-o", P("b.bin"), "--bogus"},
      {"embed", lyrics, "-o", P("o.mp3")},
      {"embed", FixturePath("stereo_44k.mp3"), lyrics},
      {"extract"},
      {"panel", lyrics},
      {"panel", lyrics, "--at", "1:5.730"},
      {"panel", lyrics, "--at", "1:65.000"},
      {"panel", lyrics, "--at", "1:05.73"},
      {"panel", lyrics, "--at", "x:05.730"},
  };
  for (const auto& args : cases) {
    auto r = RunSyncTool(args);
    std::string joined;
    // The arguments are joined only to name the failing case in the assertion message.
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 2) << joined << r.err;
    EXPECT_FALSE(r.err.empty()) << joined;
  }
}

TEST_F(SyncCommands, BlockWritesExactlyTheBlock) {
  const std::string lyrics = Put("l.snc", kTag010203 + "AB\r\n");
  auto r = RunSyncTool({"block", lyrics, "-o", P("b.bin")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The block is compared whole: a 22-byte header, then the lyrics from the tag's last two digits
  // on. So "40" of 01020340 is the first body byte, followed by the closing marker, CRLF and the
  // text.
  const std::string expected = std::string("SO\x87\xD6\x12\x00\x20\0\0\0\x01\0\0\0\x8B\x0E\0\0\0\0\x0A\0", 22) +
                               "40\xA2\xD0\r\nAB\r\n";
  EXPECT_EQ(Get(P("b.bin")), expected);

  // A six-digit tag is read as Text Open reads it: hundredths 00.
  const std::string six = Put("six.snc", "\xA2\xE2" "000105\r\nla\r\n");
  ASSERT_EQ(RunSyncTool({"block", six, "-o", P("six.bin")}).status, 0);
  EXPECT_EQ(Get(P("six.bin")).substr(22), "00\xA2\xD0\r\nla\r\n");

  // Empty lyrics: an empty block.
  ASSERT_EQ(RunSyncTool({"block", Put("empty.snc", ""), "-o", P("empty.bin")}).status, 0);
  // An empty lyrics file still succeeds and yields a zero-byte file, not a header with nothing
  // after it.
  EXPECT_EQ(Get(P("empty.bin")), "");
}

// Both malformed inputs give the same product message with status 1, and neither run may leave a
// b.bin behind.
TEST_F(SyncCommands, BlockErrorsUseTheProductsMessages) {
  struct Case {
    const char* name;
    std::string lyrics;
    std::string message;
  };
  // One file has text before any tag. The other puts 600 bytes after a single tag, more than a
  // group may hold.
  const std::vector<Case> cases = {
      {"no leading tag", "just words\r\n", "Text Data Error 000 !!!"},
      {"group over 512 bytes", kTag010203 + std::string(600, 'x'), "Text Data Error 000 !!!"},
  };
  for (const auto& c : cases) {
    // Put rewrites l.snc in each round, so the loop reuses one path.
    const std::string lyrics = Put("l.snc", c.lyrics);
    auto r = RunSyncTool({"block", lyrics, "-o", P("b.bin")});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(P("b.bin"))) << c.name;
  }
  // LRC is read as Text Open reads it; its table holds CP949, which has no é.
  auto r = RunSyncTool({"block", Put("c.lrc", "[00:01.00]caf\xC3\xA9\n"), "-o", P("b.bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("1 characters have no CP949 form, the first '\xC3\xA9' on line 2, column 4"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(P("b.bin")));
  // A missing file and a directory, both given as lyrics, fail with the same open message.
  for (const std::string& bad : {P("missing.snc"), dir.string()}) {
    auto r = RunSyncTool({"block", bad, "-o", P("b.bin")});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.err.find("Text File Open Error !!!"), std::string::npos) << r.err;
  }
}

// Whatever tag each fixture starts with, extract must give kLyrics back byte for byte, both on
// stdout and through -o. So embedding may not alter line endings or the CP949 bytes.
TEST_F(SyncCommands, EmbedAndExtractRoundTrip) {
  const std::string lyrics = Put("l.snc", kLyrics);
  for (const char* fixture : {"stereo_44k.mp3", "tagged_v1.mp3", "tagged_v23.mp3", "tagged_v24.mp3"}) {
    const std::string out = P(std::string("out_") + fixture);
    auto r = RunSyncTool({"embed", FixturePath(fixture), lyrics, "-o", out});
    ASSERT_EQ(r.status, 0) << fixture << ": " << r.err;
    auto x = RunSyncTool({"extract", out});
    EXPECT_EQ(x.status, 0) << fixture << ": " << x.err;
    EXPECT_EQ(x.out, kLyrics) << fixture;
    ASSERT_EQ(RunSyncTool({"extract", out, "-o", P("back.snc")}).status, 0);
    EXPECT_EQ(Get(P("back.snc")), kLyrics) << fixture;
  }
}

// An existing output keeps its bytes ("keep") unless --force is given. With --force it is replaced
// by a file starting with an ID3v2 header.
TEST_F(SyncCommands, EmbedRefusesToOverwriteWithoutForce) {
  const std::string lyrics = Put("l.snc", kLyrics);
  const std::string out = Put("exists.mp3", "keep");
  auto r = RunSyncTool({"embed", FixturePath("mono_8k.mp3"), lyrics, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("MP3 File OverWrite ?"), std::string::npos) << r.err;
  EXPECT_EQ(Get(out), "keep");
  r = RunSyncTool({"embed", FixturePath("mono_8k.mp3"), lyrics, "-o", out, "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Get(out).substr(0, 3), "ID3");
}

// copy.mp3 is made first by embedding into another path. The forced in-place run must then give
// exactly the same bytes, so writing in place and writing a copy have one result.
TEST_F(SyncCommands, EmbedInPlaceNeedsForceAndMatchesACopy) {
  const std::string lyrics = Put("l.snc", kLyrics);
  const std::string song = Put("song.mp3", Get(FixturePath("tagged_v23.mp3")));
  ASSERT_EQ(RunSyncTool({"embed", song, lyrics, "-o", P("copy.mp3")}).status, 0);
  auto r = RunSyncTool({"embed", song, lyrics, "-o", song});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Same MP3 File Save ?"), std::string::npos) << r.err;
  // Refused without --force, the song still equals its fixture byte for byte.
  EXPECT_EQ(Get(song), Get(FixturePath("tagged_v23.mp3")));
  // The same file spelt another way is still in place.
  r = RunSyncTool({"embed", song, lyrics, "-o", (dir / "." / "song.mp3").string(), "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Get(song), Get(P("copy.mp3")));
}

TEST_F(SyncCommands, EmbedEmptyLyricsGivesAnEmptyFrame) {
  const std::string out = P("out.mp3");
  ASSERT_EQ(RunSyncTool({"embed", FixturePath("stereo_44k.mp3"), Put("e.snc", ""), "-o", out}).status, 0);
  // The first 21 bytes are an ID3v2.3 header, then a TXXX frame header giving a one-byte body and
  // flag bytes 0x20 0x00, then that body's single zero byte.
  EXPECT_EQ(Get(out).substr(0, 21), std::string("ID3\x03\x00\x00\x00\x00\x00\x15TXXX\x00\x00\x00\x01\x20\x00\x00", 21));
  // An empty table is lyrics of no lines: extract says so and gives nothing, in every format.
  for (const char* format : {"snc", "lrc", "srt"}) {
    // For each format, extract still exits 0 and writes the output file, but the file is empty and
    // stderr carries a "no lyrics" note.
    auto x = RunSyncTool({"extract", out, "--format", format, "-o", P(std::string("back.") + format)});
    EXPECT_EQ(x.status, 0) << format << ": " << x.err;
    EXPECT_NE(x.err.find("no lyrics"), std::string::npos) << x.err;
    EXPECT_EQ(Get(P(std::string("back.") + format)), "") << format;
  }
}

// Each refusal is checked three ways: status 1, the product message, and no out.mp3 created.
TEST_F(SyncCommands, EmbedBadSources) {
  const std::string lyrics = Put("l.snc", kLyrics);
  struct Case {
    const char* name;
    std::string source;
    std::string message;
  };
  // A directory with an .mp3 name, so only the attempt to open it shows that it is no file.
  fs::create_directory(P("folder.mp3"));
  const std::vector<Case> cases = {
      {"missing file", P("missing.mp3"), "MP3 file open Error !!!"},
      {"directory", P("folder.mp3"), "MP3 file open Error !!!"},
  };
  for (const auto& c : cases) {
    auto r = RunSyncTool({"embed", c.source, lyrics, "-o", P("out.mp3")});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(P("out.mp3"))) << c.name;
  }
  // A source without MPEG audio is not taken for an MP3 file, in place or not.
  for (std::size_t size : {std::size_t(0), std::size_t(127), std::size_t(100'000)}) {
    const std::string bytes(size, 'T');
    const std::string src = Put("tiny.mp3", bytes);
    for (const std::string& out : {P("tiny_out.mp3"), src}) {
      auto r = RunSyncTool({"embed", src, lyrics, "-o", out, "--force"});
      EXPECT_EQ(r.status, 1) << size;
      // The whole stderr is compared: the product message, then an indented line with the path and
      // the reason.
      EXPECT_EQ(r.err, "Not MP3 File !!!\n  " + src + ": no MPEG audio frame found\n") << size;
      // tiny_out.mp3 must never appear, not even after the in-place rounds.
      EXPECT_FALSE(fs::exists(P("tiny_out.mp3"))) << size;
      EXPECT_EQ(Get(src), bytes) << size;
    }
  }
}

// With mode 0444, an in-place embed is refused with the read-only message even under --force, and
// the song keeps its original bytes.
TEST_F(SyncCommands, EmbedReadOnlySourceInPlace) {
  const std::string lyrics = Put("l.snc", kLyrics);
  const std::string original = Get(FixturePath("mono_11k.mp3"));
  const std::string song = Put("song.mp3", original);
  ::chmod(song.c_str(), 0444);
  auto r = RunSyncTool({"embed", song, lyrics, "-o", song, "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("MP3 file Read-Only Error !!!"), std::string::npos) << r.err;
  EXPECT_EQ(Get(song), original);
  // Saved elsewhere, the read-only source is only read.
  EXPECT_EQ(RunSyncTool({"embed", song, lyrics, "-o", P("elsewhere.mp3")}).status, 0);
}

// The folder none/ does not exist, so the output cannot be created at all.
TEST_F(SyncCommands, EmbedIntoAFolderThatCannotTakeTheFile) {
  const std::string lyrics = Put("l.snc", kLyrics);
  auto r = RunSyncTool({"embed", FixturePath("mono_8k.mp3"), lyrics, "-o", P("none/out.mp3")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("MP3 File Write Error !!!"), std::string::npos) << r.err;
  // A folder without write permission: root could write into it anyway, so as root the tool
  // runs as nobody.
  fs::create_directory(P("locked"));
  ::chmod(P("locked").c_str(), 0555);
  ::chmod(dir.c_str(), 0755);
  ::chmod(lyrics.c_str(), 0644);
  // dir, the lyrics and this copy of the fixture are opened to any user, so the tool can reach and
  // read its inputs whichever user runs it. Only the locked folder refuses it.
  const std::string source = Put("source.mp3", Get(FixturePath("mono_8k.mp3")));
  ::chmod(source.c_str(), 0644);
  std::vector<std::string> args = {"embed", source, lyrics, "-o", P("locked/out.mp3")};
  // setpriv switches to uid and gid 65534, clears the supplementary groups, and then runs the
  // tool.
  if (::geteuid() == 0) {
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups", vexalo::test::SyncToolPath()};
    std::vector<std::string> probe = asNobody;
    // Running the tool's version subcommand this way first proves that setpriv exists and that the
    // tool starts as nobody. If not, the test is skipped rather than failed.
    probe.push_back("version");
    if (!vexalo::FileExists("/usr/bin/setpriv") || vexalo::test::RunProgram("/usr/bin/setpriv", probe).status != 0)
      GTEST_SKIP() << "root, and the tool cannot run as nobody";
    // The setpriv options and the tool's path go in front of the subcommand, so setpriv runs the
    // tool with the same arguments.
    args.insert(args.begin(), asNobody.begin(), asNobody.end());
    r = vexalo::test::RunProgram("/usr/bin/setpriv", args);
  } else {
    r = RunSyncTool(args);
  }
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("MP3 File Write Error !!!"), std::string::npos) << r.err;
  // The locked folder stays empty: no partial or temporary file is left in it.
  EXPECT_TRUE(fs::is_empty(P("locked")));
}

// A tagged file without lyrics, an untagged one and a missing path each give status 1, nothing on
// stdout and a reason on stderr.
TEST_F(SyncCommands, ExtractWithoutEmbeddedLyricsFails) {
  for (const std::string& file : {FixturePath("tagged_v23.mp3"), FixturePath("stereo_44k.mp3"), P("missing.mp3")}) {
    auto r = RunSyncTool({"extract", file});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_TRUE(r.out.empty()) << file;
    EXPECT_FALSE(r.err.empty()) << file;
  }
}

// The lyrics go both into a bare block file and into an MP3, and panel must draw the same screen
// from either.
TEST_F(SyncCommands, PanelShowsTheLyricAtItsTime) {
  const std::string lyrics = Put("l.snc", kLyrics);
  ASSERT_EQ(RunSyncTool({"block", lyrics, "-o", P("b.bin")}).status, 0);
  ASSERT_EQ(RunSyncTool({"embed", FixturePath("stereo_44k.mp3"), lyrics, "-o", P("s.mp3")}).status, 0);
  for (const std::string& file : {P("b.bin"), P("s.mp3")}) {
    auto r = RunSyncTool({"panel", file, "--at", "1:05.730"});
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    // The screen is six spaces and the time as mm:ss:hh, then the lyric wrapped at 16 characters,
    // each line ending in CRLF. So 20 letters become ABCDEFGHIJKLMNOP and QRST.
    EXPECT_EQ(r.out, "      01:05:73\r\nABCDEFGHIJKLMNOP\r\nQRST\r\n") << file;
    // The right second in the wrong tenth: just the time line.
    r = RunSyncTool({"panel", file, "--at", "1:05.650"});
    // Status is 0 here even though no lyric is shown, unlike a second with no entry.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "      01:05:65\r\n");
    // No entry at that second.
    r = RunSyncTool({"panel", file, "--at", "1:06.000"});
    // An empty second gives status 1, yet the time line is still printed.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "      01:06:00\r\n");
  }
  // The short tag inside the second lyric is left out.
  auto r = RunSyncTool({"panel", P("b.bin"), "--at", "1:10.000"});
  EXPECT_EQ(r.status, 0);
  // Both spaces around the removed tag stay, hence the two spaces before "line".
  EXPECT_EQ(r.out, "      01:10:00\r\n한글  line\r\n");  // the panel is UTF-8, as the window shows it
}

// The block starts with the same six bytes as the block command's output, but its later header
// bytes are 0xFF and only 100 bytes follow. Panel must fail and print nothing.
TEST_F(SyncCommands, PanelRefusesDamagedBlocks) {
  std::string huge = std::string("SO\x87\xD6\x12\x00\xFF\xFF\x00\x00\xFF\xFF\xFF\x00", 14) + std::string(100, '\x01');
  auto r = RunSyncTool({"panel", Put("huge.bin", huge), "--at", "0:01.000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  // A tagged MP3 with no lyrics frame, and a directory, are refused too.
  r = RunSyncTool({"panel", FixturePath("tagged_v24.mp3"), "--at", "0:01.000"});
  EXPECT_EQ(r.status, 1);
  r = RunSyncTool({"panel", dir.string(), "--at", "0:01.000"});
  EXPECT_EQ(r.status, 1);
}

namespace {

// Builds an ID3v2 syncsafe integer: four bytes of seven bits each, most significant first. For 300
// the bytes are 0, 0, 2, 44, since 2 × 128 + 44 = 300. The masks drop any bits above the 28th.
std::string Syncsafe32(std::size_t v) {
  return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F), static_cast<char>((v >> 7) & 0x7F),
          static_cast<char>(v & 0x7F)};
}

// A v2.3 tag of the given frames in front of a song.
std::string Tagged(const std::string& frames) {
  std::string audio;
  EXPECT_TRUE(vexalo::ReadWholeFile(FixturePath("stereo_44k.mp3"), audio));
  // The header is ID3, version 3, revision 0 and no flags, then the frames' length as syncsafe. No
  // padding follows the frames, so the audio starts right after them.
  return std::string("ID3\x03\x00\x00", 6) + Syncsafe32(frames.size()) + frames + audio;
}

// Builds an ID3v2.3 frame: the id, a plain big-endian 32-bit body size (not syncsafe), two zero
// flag bytes, then the body. A 5-byte body gives size bytes 00 00 00 05.
std::string Frame23(const std::string& id, const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return id + std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)} +
         std::string(2, '\0') + body;
}

}  // namespace

// A USLT frame marked ISO-8859-1 that holds UTF-8 (as some programs write it) is read as UTF-8,
// and a note says so.
TEST_F(SyncCommands, ExtractReadsUtf8MarkedIso88591AsUtf8AndSaysSo) {
  // The USLT body is encoding byte 0, language eng, an empty description ended by a zero byte,
  // then LRC text whose non-ASCII bytes are valid UTF-8 sequences.
  const std::string song = Put("song.mp3", Tagged(Frame23("USLT", std::string("\0eng\0", 5) + "[00:01.00]love \xEC\x82\xAC\xEB\x9E\x91\n")));
  auto r = RunSyncTool({"extract", song, "--format", "lrc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[00:01.00]love \xEC\x82\xAC\xEB\x9E\x91"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("note: the USLT frame's text is marked ISO-8859-1 but is UTF-8, and is read as UTF-8"), std::string::npos)
      << r.err;
  // Plain ISO-8859-1 stays ISO-8859-1, without a note.
  const std::string latin = Put("latin.mp3", Tagged(Frame23("USLT", std::string("\0eng\0", 5) + "[00:01.00]caf\xE9\n")));
  // The lone 0xE9 byte is not valid UTF-8, so this frame is read as marked and stderr must stay
  // empty.
  r = RunSyncTool({"extract", latin, "--format", "lrc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A USLT frame with an encoding byte that is no encoding holds nothing a reader can show; set-tags
// and embed keep it byte for byte while they do their work.
TEST_F(SyncCommands, AFrameWithABadEncodingByteIsKeptByteForByte) {
  // Encoding byte 7 is none of the ID3 text encodings. The frame must come out of both set-tags
  // and embed with the same bytes.
  const std::string bad = Frame23("USLT", std::string("\x07" "engxx\0words", 11));
  const std::string song = Put("song.mp3", Tagged(Frame23("TIT2", std::string("\0Old", 4)) + bad));
  auto r = RunSyncTool({"set-tags", song, "--title", "New"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Searching the whole file shows the frame survived unchanged, wherever it now sits.
  EXPECT_NE(Get(song).find(bad), std::string::npos);
  // tags still reads the new title with the unreadable frame beside it.
  EXPECT_NE(RunSyncTool({"tags", song}).out.find("Title: New\n"), std::string::npos);
  const std::string lyrics = Put("l.snc", kLyrics);
  r = RunSyncTool({"embed", song, lyrics, "-o", P("out.mp3")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Get(P("out.mp3")).find(bad), std::string::npos);
  // The embed output gives back the lyrics exactly as well.
  EXPECT_EQ(RunSyncTool({"extract", P("out.mp3")}).out, kLyrics);
}

// decode, tags and embed agree on what an MP3 file is: a 2 KB file whose tag claims 10 MB leaves
// no audio after its tag, and every one of them says so.
TEST_F(SyncCommands, EveryCommandTakesTheSameFilesForMp3Files) {
  // Takes the first 2048 bytes of a tagged file. The tag size field, bytes 6 to 9, then claims 10
  // MiB (10,485,760 bytes), far past the end of the file.
  std::string bytes = Tagged(Frame23("TIT2", std::string("\0Old", 4))).substr(0, 2048);
  const std::size_t claimed = 10u << 20;
  bytes.replace(6, 4, Syncsafe32(claimed));
  const std::string song = Put("claims.mp3", bytes);
  const std::string lyrics = Put("l.snc", kLyrics);
  // decode, tags, set-tags and embed must each refuse the file with the same status and the same
  // two-line message.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decode", song}, {"tags", song}, {"set-tags", song, "--title", "X"},
        {"embed", song, lyrics, "-o", P("out.mp3")}}) {
    auto r = RunSyncTool(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "Not MP3 File !!!\n  " + song + ": no MPEG audio frame found\n") << args[0];
  }
  // No command may have written to the file, set-tags included.
  EXPECT_EQ(Get(song), bytes);
}

// Lyrics the lyrics table (CP949) cannot hold: embed refuses them into an MP3 with the reason and
// the way out, writing nothing; with --no-table it writes SYLT and USLT without the table frame
// and says so on stderr, and the song gives the lyrics back from SYLT.
TEST_F(SyncCommands, EmbedLyricsTheTableCannotHoldOnlyWithNoTable) {
  // Four characters here have no CP949 form: è, û, é and ï.
  const std::string lyrics = Put("l.lrc", "[00:01.05]Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e\n[00:02.40]na\xC3\xAFve\n");
  const std::string out = P("out.mp3");
  auto r = RunSyncTool({"embed", FixturePath("stereo_44k.mp3"), lyrics, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("4 characters have no CP949 form, the first '\xC3\xA8' on line 2, column 3"), std::string::npos) << r.err;
  // The refusal must name the --no-table way out, and no output file may appear.
  EXPECT_NE(r.err.find("--no-table"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));

  // With --no-table the embed succeeds and says on stderr that the table was left out.
  r = RunSyncTool({"embed", FixturePath("stereo_44k.mp3"), lyrics, "-o", out, "--no-table"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("without the lyrics table"), std::string::npos) << r.err;
  const std::string bytes = Get(out);
  // SYLT is the first frame, right after the 10-byte tag header, and no TXXX appears in the first
  // 4 KiB.
  EXPECT_EQ(bytes.substr(10, 4), "SYLT");
  EXPECT_EQ(bytes.substr(0, 4096).find("TXXX"), std::string::npos);
  // extract finds the timed lyrics in SYLT with their accents intact.
  auto x = RunSyncTool({"extract", out, "--format", "lrc"});
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_NE(x.out.find("[00:01.05]Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"), std::string::npos) << x.out;

  // With neither frame there is nowhere for them.
  r = RunSyncTool({"embed", FixturePath("stereo_44k.mp3"), lyrics, "-o", P("none.mp3"), "--no-table", "--no-sylt", "--no-uslt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(P("none.mp3")));
}
