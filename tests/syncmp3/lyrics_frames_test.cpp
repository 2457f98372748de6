/*
 * Tests the writing and reading of ID3 lyrics frames: SYLT, which holds timed entries, and USLT,
 * which holds LRC-style text. Lyrics come in as editor text made of line stamps, word marks and CR
 * LF lines. Each builder's bytes are compared with bodies assembled by hand. Each parser's result
 * is checked against the editor text it should give back. Round-trip cases build, read and build
 * again, and expect the same bytes. External readers (mutagen, ffprobe) are used only when they
 * are installed.
 */
#include "syncmp3/lyrics_frames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/text_codec.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;
using namespace vexalo;

namespace {

// A line-group stamp: eight digits between the two marks, then CR LF. In the tests below,
// L("00010230") becomes 62,300 ms in a SYLT entry and [01:02.30] in USLT, so the digits read as
// minutes, seconds and hundredths.
std::string L(const char* digits) { return "\u00A7" + std::string(digits) + "\u00BB\r\n"; }
// A word mark inside a line: six digits and no line break. W("000200") comes out as a 2,000 ms
// entry.
std::string W(const char* digits) { return "\u00AB" + std::string(digits) + "\u00BB"; }
// Big-endian, as SYLT time stamps and ID3v2.3 frame sizes are written. For example, Be32(200)
// gives 00 00 00 C8.
std::string Be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
                     static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}
// Takes ints so that expected bodies can hold zero bytes, which a plain string literal would end
// at.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}
// UTF-16LE of an ASCII text.
std::string Wide(const std::string& ascii) {
  std::string s;
  for (char c : ascii) s += std::string{c, '\0'};
  return s;
}

// The groups are out of time order (1.50 s before 0.50 s), and the one at 1:02.30 has no text.
// This lets the tests see sorting and empty groups, and its text stays within Latin-1.
const std::string kLatinLyrics = L("00000150") + "Hello " + W("000200") + "world\r\nsecond line\r\n\r\n" +
                                 L("00000050") + "Intro\r\n" + L("00010230") + L("00010500") + "end";

}  // namespace

// The description this program gives its frames, with its terminator.
const std::string kOwn = std::string(kOwnLyricsDescription) + std::string(1, '\0');

TEST(SyltFrame, Latin1BodyHoldsOneEntryPerGroupInTimeOrder) {
  // Lyrics with a word mark: an entry per word too, the words after a line's first without a
  // line break. A group without lyric is an entry of a line break alone (the line's end).
  const std::string z(1, '\0');
  // The explicit length 6 keeps the leading encoding byte 0. Then come "eng", time format 2
  // (milliseconds) and content type 1 (lyrics). The entries are sorted by time: Intro at 500,
  // "Hello " at 1,500, then "world…" at 2,000 with no break, because it continues the line. The
  // empty group gives an entry that is a lone "\n".
  const std::string expected = std::string("\x00" "eng" "\x02\x01", 6) + kOwn + "\nIntro" + z + Be32(500) +
                               "\nHello " + z + Be32(1'500) + "world\nsecond line" + z + Be32(2'000) + "\n" + z +
                               Be32(62'300) + "\nend" + z + Be32(65'000);
  EXPECT_EQ(BuildSyltBody(kLatinLyrics), expected);
  // Lines only: one entry per group, as the frame always had.
  std::string lines = kLatinLyrics;
  // Removing the only word mark leaves line stamps alone. "Hello world" becomes one entry, and the
  // first entry no longer opens with a line break.
  lines.erase(lines.find("\u00AB"), W("000200").size());
  EXPECT_EQ(BuildSyltBody(lines), std::string("\x00" "eng" "\x02\x01", 6) + kOwn + "Intro" + z + Be32(500) +
                                      "\nHello world\nsecond line" + z + Be32(1'500) + "\n" + z + Be32(62'300) +
                                      "\nend" + z + Be32(65'000));
}

TEST(SyltFrame, TextBeyondLatin1IsUtf16WithAByteOrderMarkOnEveryString) {
  LyricsFrameKey key;
  key.language = "KOR";
  // "KOR" is written lowercase. One character beyond Latin-1 switches the whole frame to encoding
  // 1. Every string then gets an FF FE mark and a two-byte terminator, and U+AC00 is stored as 00
  // AC.
  const std::string body = BuildSyltBody(L("00000100") + std::string("가") + "\r\n" + L("00000200") + "b", key);
  const std::string expected = Bytes({1}) + "kor" + Bytes({2, 1}) + "\xFF\xFE" + Wide(kOwnLyricsDescription) +
                               Bytes({0, 0}) + "\xFF\xFE" +
                               Bytes({0x00, 0xAC}) + Bytes({0, 0}) + Be32(1'000) + "\xFF\xFE" + Wide("\nb") +
                               Bytes({0, 0}) + Be32(2'000);
  EXPECT_EQ(body, expected);
}

TEST(UsltFrame, HoldsThePlainLrcText) {
  LrcTags tags;
  tags.tags = {{"ti", "Song"}};
  // The ti tag is written first as [ti:Song]. The groups keep their editor order here, unlike the
  // sorted SYLT entries, and the empty group leaves a bare stamp.
  const std::string body = BuildUsltBody(kLatinLyrics, tags);
  EXPECT_EQ(body, std::string("\x00" "eng", 4) + kOwn +
                      "[ti:Song]\n[00:01.50]Hello world\nsecond line\n\n[00:00.50]Intro\n[01:02.30]\n[01:05.00]end");
  // Korean text makes the USLT body UTF-16 too. Only the head is compared, plus the mark that
  // opens the text.
  const std::string wide = BuildUsltBody(L("00000100") + std::string("사랑") + "\r\n", {});
  const std::string head = Bytes({1}) + "eng" + "\xFF\xFE" + Wide(kOwnLyricsDescription) + Bytes({0, 0});
  EXPECT_EQ(wide.substr(0, head.size()), head);
  EXPECT_EQ(wide.substr(head.size(), 2), "\xFF\xFE");
}

TEST(LyricsFrames, WholeFramesCarryTheirSizeAsEachVersionWrites) {
  const std::string body(200, 'x');
  // In version 3 the size is plain: 200 is 00 00 00 C8, after the 10-byte header's ID.
  EXPECT_EQ(BuildId3Frame("SYLT", body, 3).substr(0, 10), "SYLT" + Be32(200) + Bytes({0, 0}));
  // In version 4 the size is syncsafe: 200 = 1×128 + 72, which gives 00 00 01 48.
  EXPECT_EQ(BuildId3Frame("USLT", body, 4).substr(0, 10), "USLT" + Bytes({0, 0, 1, 0x48, 0, 0}));
  // A 10-byte header plus the 200-byte body.
  EXPECT_EQ(BuildId3Frame("USLT", body, 3).size(), 210u);
}

TEST(LyricsFrames, LanguageIsThreeLettersOrEng) {
  // Three letters are lowered. Two letters, or a digit among them, fall back to "eng".
  EXPECT_EQ(LyricsLanguageOrDefault("KOR"), "kor");
  EXPECT_EQ(LyricsLanguageOrDefault("ko"), "eng");
  EXPECT_EQ(LyricsLanguageOrDefault("k0r"), "eng");
}

TEST(SyltFrame, ReadsBackWhatItWrote) {
  const std::string lyrics = L("00000100") + std::string("첫 줄") + "\r\n" + std::string("둘째 줄") + "\r\n" + L("00000250") +
                             L("00010000") + "end\r\n";
  ParsedLyricsFrame parsed;
  std::string why;
  // The Korean lines force UTF-16. The three groups (1.00 s with two lines, 2.50 s empty, 100.00
  // s) give three entries. The default key comes back unchanged.
  ASSERT_TRUE(ParseSyltBody(BuildSyltBody(lyrics), parsed, why)) << why;
  EXPECT_EQ(parsed.encoding, kId3Utf16);
  EXPECT_EQ(parsed.timeFormat, 2);
  EXPECT_EQ(parsed.contentType, 1);
  EXPECT_EQ(parsed.entries, 3u);
  EXPECT_EQ(parsed.key, LyricsFrameKey{});
  EXPECT_EQ(parsed.editorText, lyrics);
}

TEST(SyltFrame, ReadsWordTimedAndLineTimedFramesOfOtherPrograms) {
  struct Case {
    const char* name;
    std::string body;
    std::string editor;
  };
  // Each entry is its text, a one-byte terminator, then a 4-byte big-endian time in milliseconds.
  auto entry = [](const std::string& text, std::uint32_t ms) { return text + std::string(1, '\0') + Be32(ms); };
  // A Latin-1 header whose description is "desc". The length 11 is given because of the embedded
  // zero bytes.
  const std::string head = std::string("\x00" "eng" "\x02\x01" "desc\x00", 11);
  const std::vector<Case> cases = {
      {"words continue the line until an entry begins with a line break",
       head + entry("Hel", 1'000) + entry("lo", 1'500) + entry("\nnext", 3'000),
       L("00000100") + "Hel" + W("000150") + "lo\r\n" + L("00000300") + "next\r\n"},
      {"an entry ending in a line break ends its line", head + entry("one\n", 1'000) + entry("two\n", 2'000),
       L("00000100") + "one\r\n" + L("00000200") + "two\r\n"},
      {"no line break anywhere: every entry is a line", head + entry("one", 1'000) + entry("two", 2'004),
       L("00000100") + "one\r\n" + L("00000200") + "two\r\n"},
      {"CR LF inside an entry makes lines", head + entry("a\r\nb", 1'000), L("00000100") + "a\r\nb\r\n"},
      {"UTF-8 of version 2.4", std::string("\x03" "eng" "\x02\x01" "\x00", 7) + entry("\xEC\x82\xAC", 10),
       L("00000001") + std::string("사") + "\r\n"},
      {"UTF-16 big-endian of version 2.4",
       std::string("\x02" "eng" "\x02\x01" "\x00\x00", 8) + std::string("\0h\0i", 4) + std::string(2, '\0') +
           Be32(500),
       L("00000050") + "hi\r\n"},
  };
  // Every case must parse, and it must yield exactly the expected editor text.
  for (const Case& c : cases) {
    ParsedLyricsFrame parsed;
    std::string why;
    ASSERT_TRUE(ParseSyltBody(c.body, parsed, why)) << c.name << ": " << why;
    EXPECT_EQ(parsed.editorText, c.editor) << c.name;
  }
  ParsedLyricsFrame parsed;
  std::string why;
  // The description read from the frame is kept in the key, so a rebuild can write it back.
  ASSERT_TRUE(ParseSyltBody(head + entry("x", 1), parsed, why));
  EXPECT_EQ(parsed.key.description, "desc");
}

TEST(SyltFrame, RefusesBodiesThatDoNotHoldTogether) {
  struct Case {
    const char* name;
    std::string body;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"too short", std::string("\x00" "en", 3), "the frame is too short"},
      {"MPEG frame times of unknown length", std::string("\x00" "eng" "\x01\x01" "\x00" "a\x00\x00\x00\x00\x01", 13),
       "its times are MPEG frames, and the length of the audio's frames is not known"},
      {"time stamp format 3", std::string("\x00" "eng" "\x03\x01" "\x00" "a\x00\x00\x00\x00\x01", 13),
       "its time stamp format 3 is neither MPEG frames nor milliseconds"},
      {"unknown encoding", std::string("\x07" "eng" "\x02\x01" "\x00", 7), "unknown text encoding"},
      {"description without end", std::string("\x00" "eng" "\x02\x01" "abc", 9), "description has no end"},
      {"entry without its time", std::string("\x00" "eng" "\x02\x01" "\x00" "a\x00\x00\x00", 11),
       "entry 1 is cut off"},
  };
  for (const Case& c : cases) {
    ParsedLyricsFrame parsed;
    std::string why;
    EXPECT_FALSE(ParseSyltBody(c.body, parsed, why)) << c.name;
    // The reason only has to contain the expected phrase, since it may carry more detail.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
}

TEST(UsltFrame, LrcTextBecomesTimedLyricsAndOtherTextStaysUntimed) {
  ParsedLyricsFrame parsed;
  std::string why;
  // Latin-1 with an empty description. The stamps make it LRC, and the ar tag goes into the tags,
  // not the text. The last group has no trailing CR LF, because the source had none.
  ASSERT_TRUE(ParseUsltBody(std::string("\x00" "eng" "\x00", 5) + "[ar:A]\n[00:01.00]one\n[00:02.00]two",
                            parsed, why));
  EXPECT_TRUE(parsed.lrc);
  EXPECT_EQ(parsed.editorText, L("00000100") + "one\r\n" + L("00000200") + "two");
  ASSERT_NE(parsed.tags.Find("ar"), nullptr);

  // UTF-16 with marks and no stamps. The text stays untimed, "\n" becomes CR LF, and a final CR LF
  // is added.
  const std::string body = Bytes({1}) + "kor" + "\xFF\xFE" + Bytes({0, 0}) + "\xFF\xFE" +
                           Bytes({0x00, 0xAC, '\n', 0}) + Wide("la");
  ASSERT_TRUE(ParseUsltBody(body, parsed, why)) << why;
  EXPECT_FALSE(parsed.lrc);
  EXPECT_EQ(parsed.key.language, "kor");
  EXPECT_EQ(parsed.editorText, std::string("가") + "\r\nla\r\n");
}

TEST(LyricsFrames, OtherProgramsReadTheFrames) {
  if (!fs::exists("/usr/bin/python3") ||
      test::RunProgram("/usr/bin/python3", {"-c", "import mutagen.id3"}).status != 0)
    GTEST_SKIP() << "mutagen is not installed";
  const std::string lyrics = L("00000150") + std::string("사랑해 ") + W("000200") + "you\r\n" + L("00010230") + "bye\r\n";
  // The two frames are placed after a version-3 tag header with no padding. The tag size is
  // syncsafe: 7 bits per byte, so 300 is written as 00 00 02 2C.
  const std::string frames = BuildId3Frame("SYLT", BuildSyltBody(lyrics)) +
                             BuildId3Frame("USLT", BuildUsltBody(lyrics, {}));
  const std::uint32_t size = static_cast<std::uint32_t>(frames.size());
  std::string tag = std::string("ID3\x03\x00\x00", 6) +
                    Bytes({static_cast<int>(size >> 21 & 0x7F), static_cast<int>(size >> 14 & 0x7F),
                           static_cast<int>(size >> 7 & 0x7F), static_cast<int>(size & 0x7F)}) +
                    frames;
  std::ifstream in(test::FixturePath("stereo_44k.mp3"), std::ios::binary);
  const std::string audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The process ID in the name keeps concurrent runs from sharing the file.
  const fs::path path = fs::temp_directory_path() / ("lyrics_frames_" + std::to_string(::getpid()) + ".mp3");
  std::ofstream(path, std::ios::binary) << tag << audio;

  // mutagen must see the first entry of each line begin with "\n", the word "you" continue its
  // line, and USLT end with "\n" because each group ended with CR LF.
  const auto r = test::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys, mutagen.id3\n"
       "t = mutagen.id3.ID3(sys.argv[1])\n"
       "s = t.getall('SYLT')\n"
       "assert len(s) == 1, s\n"
       "s = s[0]\n"
       "assert (s.format, s.type, s.lang, s.desc) == (2, 1, 'eng', 'Vexalo Caption Editor'), (s.format, s.type, s.lang, s.desc)\n"
       "assert s.text == [('\\n\\uc0ac\\ub791\\ud574 ', 1500), ('you', 2000), ('\\nbye', 62300)], s.text\n"
       "u = t.getall('USLT')\n"
       "assert len(u) == 1 and u[0].lang == 'eng', u\n"
       "assert u[0].text == '[00:01.50]\\uc0ac\\ub791\\ud574 you\\n[01:02.30]bye\\n', repr(u[0].text)\n",
       path.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // ffprobe is optional, and it is only expected to show the last line's text somewhere.
  if (test::HaveProgram("ffprobe")) {
    const auto probe = test::RunProgram("ffprobe", {"-v", "error", "-show_format", path.string()});
    EXPECT_NE(probe.out.find("bye"), std::string::npos) << probe.out << probe.err;
  }
  fs::remove(path);
}

// A group whose first line is blank keeps it through a frame: the first entry opens with a line
// break too when its text does, so the reader's taking one break for the entry's own line start
// leaves the blank line standing.
TEST(SyltFrame, ABlankFirstLineSurvivesBuildingAndReading) {
  struct Case {
    const char* name;
    std::string editor;
  } cases[] = {
      {"first group", L("00000100") + "\r\nafter a blank line\r\n" + L("00000200") + "second\r\n"},
      {"only group", L("00000100") + "\r\n\r\ntwo blank lines\r\n"},
      {"later group", L("00000100") + "first\r\n" + L("00000200") + "\r\nafter a blank line\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Build, read and build again. The editor text and the bytes must both survive, blank first
    // line included.
    const std::string body = BuildSyltBody(c.editor);
    ParsedLyricsFrame parsed;
    std::string why;
    ASSERT_TRUE(ParseSyltBody(body, parsed, why)) << why;
    EXPECT_EQ(parsed.editorText, c.editor);
    EXPECT_EQ(BuildSyltBody(parsed.editorText), body);
  }
}

// Found by fuzz_lyrics_frames: a USLT frame without a stamp whose text holds a line that reads as
// an ID tag or a stamp. The writer puts a zero-width space before such a line; the reader takes
// it away again, so building, reading and building again gives the same frame.
TEST(UsltFrame, PlainTextThatLooksLikeLrcStaysTheSameThroughReadingAndBuilding) {
  const std::string editor = "[ar:zA]\r\n[00:02.00}tw'o\r\n[00:01.00]not a stamp\r\n";
  // With no tags, every line of the body comes from the editor text.
  const std::string body = BuildUsltBody(editor, {});
  ParsedLyricsFrame parsed;
  std::string why;
  ASSERT_TRUE(ParseUsltBody(body, parsed, why)) << why;
  EXPECT_FALSE(parsed.lrc);
  EXPECT_EQ(parsed.editorText, editor);
  // Passing back the tags that were read must reproduce the body byte for byte.
  EXPECT_EQ(BuildUsltBody(parsed.editorText, parsed.tags), body);
}

// A frame by word with a line's end written as an empty entry (another program's form) reads
// with that end as a group without lyric, the form this program writes; an empty word before it
// (a mark that times no text) is left out, as a save leaves it out; an end out of order with the
// line's words is kept. Saved and read again, the
// lyrics, their word marks and the frame's bytes stay the same.
TEST(SyltFrame, AnEmptyEntryEndingALineReadsAsTheLinesEndAndStaysSo) {
  auto entry = [](const std::string& text, std::uint32_t ms) { return text + std::string(1, '\0') + Be32(ms); };
  const std::string head = std::string("\x00" "eng" "\x02\x01" "\x00", 7);
  const struct {
    const char* what;
    std::string body;
    std::string editor;
  } cases[] = {
      {"words, then the end", head + entry("\nHel", 1'000) + entry("lo", 1'400) + entry("", 1'800) + entry("\nnext", 2'000),
       L("00000100") + "Hel" + W("000140") + "lo\r\n" + L("00000180") + L("00000200") + "next\r\n"},
      {"an empty word, then the end", head + entry("\nHel", 1'000) + entry("", 1'100) + entry("", 1'370) + entry("\nnext", 2'000),
       L("00000100") + "Hel\r\n" + L("00000137") + L("00000200") + "next\r\n"},
      {"an end before the line's last word stays", head + entry("\n", 360) + entry("ank li", 11'100) + entry("\n", 10'340),
       L("00000036") + W("001110") + "ank li\r\n" + L("00001034")},
      {"a word of blanks before the end joins the word before",
       head + entry("\nnow", 1'000) + entry("\t", 1'200) + entry("", 1'500),
       L("00000100") + "now\t\r\n" + L("00000150")},
  };
  for (const auto& c : cases) {
    ParsedLyricsFrame parsed;
    std::string why;
    ASSERT_TRUE(ParseSyltBody(c.body, parsed, why)) << c.what << ": " << why;
    EXPECT_EQ(parsed.editorText, c.editor) << c.what;
    // The key that was read is passed on, so the description and language are written as the
    // source had them.
    const std::string built = BuildSyltBody(parsed.editorText, parsed.key);
    ParsedLyricsFrame again;
    ASSERT_TRUE(ParseSyltBody(built, again, why)) << c.what << ": " << why;
    EXPECT_EQ(again.editorText, parsed.editorText) << c.what;
    EXPECT_EQ(BuildSyltBody(again.editorText, again.key), built) << c.what;
  }
}

// Word marks only at the lines' starts say nothing the lines' times do not: the frame is built by
// groups, as it reads back, and building from what was read gives the same bytes.
TEST(SyltFrame, MarksOnlyAtLineStartsBuildAsLines) {
  // Each word mark repeats its own line's stamp and is the only mark in that line.
  const std::string marked = L("00000100") + W("000100") + "first\r\n" + L("00000200") + W("000200") + "second\r\n";
  const std::string plain = L("00000100") + "first\r\n" + L("00000200") + "second\r\n";
  const std::string built = BuildSyltBody(marked);
  // Equal bytes: marks that add no timing leave the frame unchanged.
  EXPECT_EQ(built, BuildSyltBody(plain));
  ParsedLyricsFrame parsed;
  std::string why;
  ASSERT_TRUE(ParseSyltBody(built, parsed, why)) << why;
  EXPECT_EQ(parsed.editorText, plain);
  EXPECT_EQ(BuildSyltBody(parsed.editorText, parsed.key), built);
}
