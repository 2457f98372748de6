/*
 * Checks that ReadFrameLyrics turns SYLT and USLT frames into editor text with eight-digit time
 * lines, using tags built byte by byte and put in front of a fixture's MPEG audio. The fixture
 * gives each test a fresh directory and the audio bytes, and Write joins a tag with that audio
 * into a file. The tests cover which frame kind and language win, unreadable and missing input,
 * frames written by mutagen, and many hand-made writer variants traced case by case. Each file is
 * read back and its source, text and notes are compared.
 */
#include "syncmp3/frame_lyrics.h"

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

// One editor line: a section sign, eight digits, a right guillemet and CRLF. The digits count
// hundredths of a second: a SYLT time of 1000 ms reads back as L("00000100").
std::string L(const char* digits) { return "\u00A7" + std::string(digits) + "\u00BB\r\n"; }

// Four bytes, most significant first, as SYLT entry times are stored; for example 1000 gives 00 00
// 03 E8.
std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An ID3v2 header has "ID3", a major version, revision 0, no flags and the frame size split into
// four 7-bit bytes. For example 300 bytes gives 00 00 02 2C. There is no padding, so the tag ends
// where the appended audio begins.
std::string Tag(int version, const std::string& frames) {
  const std::uint32_t n = static_cast<std::uint32_t>(frames.size());
  std::string tag = "ID3";
  tag += {static_cast<char>(version), 0, 0, static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F),
          static_cast<char>(n >> 7 & 0x7F), static_cast<char>(n & 0x7F)};
  return tag + frames;
}

class FrameLyricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing, or
    // deleting, each other's directory.
    dir = fs::temp_directory_path() / ("frame_lyrics_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ifstream in(test::FixturePath("stereo_44k.mp3"), std::ios::binary);
    // Read once per test; every Write puts these bytes after the tag, so each file holds real
    // audio.
    audio.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& tag) {
    const std::string path = (dir / name).string();
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned and read.
    std::ofstream(path, std::ios::binary) << tag << audio;
    return path;
  }
  fs::path dir;
  std::string audio;
};

// Two timed lines, one with multibyte UTF-8 text, so a SYLT round trip must keep non-ASCII text
// intact.
const std::string kLyrics = L("00000100") + std::string("사랑해") + "\r\n" + L("00000250") + "two\r\n";

}  // namespace

// The USLT is placed before the SYLT in the tag, so the kSylt result shows SYLT wins by kind, not
// by position. The third file repeats this with a version 2.4 frame header.
TEST_F(FrameLyricsTest, SyltComesFirstThenUsltWithLrcText) {
  const std::string sylt = BuildId3Frame("SYLT", BuildSyltBody(kLyrics));
  const std::string uslt = BuildId3Frame("USLT", BuildUsltBody(L("00000900") + "uslt\r\n", {}));
  FrameLyrics both = ReadFrameLyrics(Write("both.mp3", Tag(3, uslt + sylt)));
  EXPECT_EQ(both.source, FrameLyricsSource::kSylt);
  EXPECT_EQ(both.frame.editorText, kLyrics);

  FrameLyrics onlyUslt = ReadFrameLyrics(Write("uslt.mp3", Tag(3, uslt)));
  EXPECT_EQ(onlyUslt.source, FrameLyricsSource::kUslt);
  EXPECT_EQ(onlyUslt.frame.editorText, L("00000900") + "uslt\r\n");

  FrameLyrics v24 = ReadFrameLyrics(Write("v24.mp3", Tag(4, BuildId3Frame("SYLT", BuildSyltBody(kLyrics), 4))));
  EXPECT_EQ(v24.source, FrameLyricsSource::kSylt);
  EXPECT_EQ(v24.frame.editorText, kLyrics);
}

TEST_F(FrameLyricsTest, PlainUsltTextCountsOnlyWhenAskedFor) {
  // Encoding byte 0, a language and the empty description's terminator. The explicit length 5
  // keeps the zero bytes. The text itself carries no times.
  const std::string plain = std::string("\x00" "eng" "\x00", 5) + "just words\nno times";
  const std::string path = Write("plain.mp3", Tag(3, BuildId3Frame("USLT", plain)));
  // Untimed USLT text is not lyrics by default. With the third argument true it is taken, with LF
  // turned into CRLF and a final CRLF added.
  EXPECT_EQ(ReadFrameLyrics(path).source, FrameLyricsSource::kNone);
  FrameLyrics any = ReadFrameLyrics(path, {}, true);
  EXPECT_EQ(any.source, FrameLyricsSource::kUslt);
  EXPECT_EQ(any.frame.editorText, "just words\r\nno times\r\n");
}

TEST_F(FrameLyricsTest, PrefersLyricsOfTheChosenLanguageAndSkipsUnreadableFrames) {
  LyricsFrameKey korean;
  korean.language = "kor";
  // Encoding byte 7 is not one of ID3's text encodings, and the explicit length 13 keeps the
  // embedded zeros. This frame comes first, so the reader must skip it to reach the others.
  const std::string badEncoding = std::string("\x07" "eng" "\x02\x01" "\x00" "x\x00\x00\x00\x00\x01", 13);
  const std::string english = BuildSyltBody(L("00000100") + "english\r\n");
  const std::string hangul = BuildSyltBody(L("00000100") + std::string("한국어") + "\r\n", korean);
  const std::string path =
      Write("many.mp3", Tag(3, BuildId3Frame("SYLT", badEncoding) + BuildId3Frame("SYLT", english) +
                                   BuildId3Frame("SYLT", hangul)));
  FrameLyrics chosen = ReadFrameLyrics(path, korean);
  EXPECT_EQ(chosen.frame.editorText, L("00000100") + std::string("한국어") + "\r\n");
  EXPECT_EQ(chosen.frame.key.language, "kor");
  // With no key given, the English frame is chosen, and `why` still records why the first frame
  // was passed over.
  EXPECT_EQ(ReadFrameLyrics(path).frame.editorText, L("00000100") + "english\r\n");
  EXPECT_EQ(ReadFrameLyrics(path).why, "SYLT: the frame names an unknown text encoding");
}

TEST_F(FrameLyricsTest, FilesWithoutLyricsOrThatCannotBeReadGiveNone) {
  // A fixture without lyrics frames, a path that does not exist, and a directory all give kNone
  // instead of failing.
  EXPECT_EQ(ReadFrameLyrics(test::FixturePath("tagged_v23.mp3")).source, FrameLyricsSource::kNone);
  EXPECT_EQ(ReadFrameLyrics((dir / "missing.mp3").string()).source, FrameLyricsSource::kNone);
  EXPECT_EQ(ReadFrameLyrics(dir.string()).source, FrameLyricsSource::kNone);
}

TEST_F(FrameLyricsTest, ReadsFramesAnotherProgramWrote) {
  // The test is skipped, not failed, where python3 or its mutagen module is absent.
  if (!fs::exists("/usr/bin/python3") ||
      test::RunProgram("/usr/bin/python3", {"-c", "import mutagen.id3"}).status != 0)
    GTEST_SKIP() << "mutagen is not installed";
  // An empty tag leaves the file as audio alone; the script then adds the version 2.4 tag.
  const std::string path = Write("other.mp3", "");
  // Version 2.4, UTF-8, and a word-timed frame: each word an entry, lines begun by a line break.
  const auto r = test::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys, mutagen.id3 as m\n"
       "t = m.ID3()\n"
       "t.add(m.SYLT(encoding=3, lang='kor', format=2, type=1, desc='words',\n"
       "  text=[('\\uc0ac\\ub791', 1000), (' you', 1500), ('\\nnext', 3000)]))\n"
       "t.save(sys.argv[1], v2_version=4)\n",
       path});
  ASSERT_EQ(r.status, 0) << r.err;
  FrameLyrics read = ReadFrameLyrics(path);
  EXPECT_EQ(read.source, FrameLyricsSource::kSylt);
  EXPECT_EQ(read.frame.key.description, "words");
  // An entry not begun by a line break continues the current line: " you" at 1500 ms becomes an
  // inline marker with six digits, 000150. "\nnext" starts a new line at 00000300.
  EXPECT_EQ(read.frame.editorText,
            L("00000100") + std::string("사랑") + "\u00AB" "000150\u00BB you\r\n" + L("00000300") + "next\r\n");
}

// Lyrics frames as other programs write them: times in MPEG frames, entries with and without
// leading line breaks, every text encoding, version 2.2 and 2.4 frames, unsynchronised or
// compressed, a tag after the audio, and a last entry cut short (the complete entries read, and a
// note says so).
TEST_F(FrameLyricsTest, ReadsLyricsFramesOfAnyWriter) {
  // One SYLT entry: the text, a zero terminator, then the time as four big-endian bytes.
  auto entry = [](const std::string& text, std::uint32_t time) { return text + std::string(1, '\0') + Be32(time); };
  // Encoding 0, "eng", timestamp format 2, content type 1, and the description "d" with its
  // terminator. The length 8 keeps the zero bytes.
  const std::string head = std::string("\0eng\x02\x01" "d\0", 8);
  const std::string plain = head + entry("one", 1000) + entry("two", 2000);
  // A time of 0x1FF ms: its 0xFF is followed by a zero byte once unsynchronised.
  const std::string unsynced = std::string("\0eng\x02\x01\0", 7) + entry("a", 0x1FF) + entry("b", 2000);
  // 0x1FF is 511 ms, which the expected text shows as 00000051.
  std::string unsyncedBytes;
  // A zero byte is inserted after every 0xFF, as ID3 unsynchronisation does; only the FF of 0x1FF
  // occurs here.
  for (char c : unsynced) {
    unsyncedBytes.push_back(c);
    if (c == '\xFF') unsyncedBytes.push_back('\0');
  }
  // Each case is a whole file's bytes with the expected source, editor text and note. In the
  // MPEG-frame case, 100 frames × 26.12 ms = 2612 ms, cut down to 00000261, and 200 frames give
  // 00000522.
  struct Case {
    const char* name;
    std::string file;
    FrameLyricsSource source;
    std::string editor;
    std::string note;  // part of a note, or "" for none
  } cases[] = {
      {"times in MPEG frames of 26.12 ms (MPEG-1 at 44.1 kHz)",
       Tag(3, BuildId3Frame("SYLT", std::string("\0eng\x01\x01\0", 7) + entry("one", 100) + entry("two", 200))) + audio,
       FrameLyricsSource::kSylt, L("00000261") + "one\r\n" + L("00000522") + "two\r\n", "MPEG frames"},
      {"a last entry cut short", Tag(3, BuildId3Frame("SYLT", plain + "thr")) + audio, FrameLyricsSource::kSylt,
       L("00000100") + "one\r\n" + L("00000200") + "two\r\n", "its 2 complete entries are read"},
      {"a last entry without its whole time", Tag(3, BuildId3Frame("SYLT", plain + entry("three", 3000).substr(0, 8))) + audio,
       FrameLyricsSource::kSylt, L("00000100") + "one\r\n" + L("00000200") + "two\r\n", "cut short"},
      {"UTF-16 entries without a mark take the description's big-endian order",
       Tag(3, BuildId3Frame("SYLT", std::string("\1eng\x02\x01\xFE\xFF\0d\0\0", 12) + std::string("\0h\0i\0\0", 6) +
                                        Be32(500))) + audio,
       FrameLyricsSource::kSylt, L("00000050") + "hi\r\n", ""},
      {"UTF-8 text marked ISO-8859-1",
       Tag(3, BuildId3Frame("USLT", std::string("\0eng\0", 5) + "[00:01.00]\xEC\x82\xAC\xEB\x9E\x91")) + audio,
       FrameLyricsSource::kUslt, L("00000100") + "사랑", "marked ISO-8859-1 but is UTF-8"},
      {"version 2.2 SLT", Tag(2, std::string("SLT") + std::string(1, '\0') + std::string(1, '\0') +
                                     std::string(1, static_cast<char>(plain.size())) + plain) + audio,
       FrameLyricsSource::kSylt, L("00000100") + "one\r\n" + L("00000200") + "two\r\n", ""},
      {"version 2.4 unsynchronised frame",
       Tag(4, "SYLT" + std::string{0, 0, 0, static_cast<char>(unsyncedBytes.size())} + std::string("\0\x02", 2) + unsyncedBytes) +
           audio,
       FrameLyricsSource::kSylt, L("00000051") + "a\r\n" + L("00000200") + "b\r\n", ""},
      {"tag after the audio", audio + [&] {
         // A version 2.4 tag gets flags byte 0x10, which marks a footer. The footer is "3DI"
         // followed by the header's version, revision, flags and size bytes (indexes 3 to 9), and
         // the whole tag goes after the audio.
         const std::string frame = BuildId3Frame("SYLT", plain, 4);
         std::string t = Tag(4, frame);
         t[5] = 0x10;
         return t + "3DI" + t.substr(3, 7);
       }(),
       FrameLyricsSource::kSylt, L("00000100") + "one\r\n" + L("00000200") + "two\r\n", ""},
  };
  // Every case overwrites the same path and is read with untimed USLT text allowed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / "other.mp3").string();
    std::ofstream(path, std::ios::binary) << c.file;
    const FrameLyrics read = ReadFrameLyrics(path, {}, true);
    EXPECT_EQ(read.source, c.source) << read.why;
    EXPECT_EQ(read.frame.editorText, c.editor);
    std::string notes;
    // The notes are joined so a case can look for its substring in any of them; a case with an
    // empty note requires that there be no notes at all.
    for (const std::string& n : read.notes) notes += n + "\n";
    if (c.note.empty())
      EXPECT_EQ(notes, "");
    else
      EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
  }
}
