/*
 * Checks how DecodeText picks an encoding for a file's bytes and turns them into UTF-8, and how
 * EncodeText writes UTF-8 back out. Automatic detection is run over the sample table, byte-order
 * marks, short ambiguous text, Windows-1252 text and damaged input. A chosen encoding is used
 * without detection. DecodedText counts invalid units and places the first by line and column, and
 * EncodedText does the same for characters the target cannot hold. Bytes no encoding reads are
 * kept as escapes, so encoding to CP949 gives them back.
 */
#include "common/text_encoding.h"

#include <gtest/gtest.h>

#include "common/encoding_samples.h"
#include "sync/lyrics_file_text.h"

using namespace vexalo;

namespace {

TEST(TextEncodingDetection, EverySampleIsReadInItsOwnEncodingAndGivesItsText) {
  for (const samples::EncodingSample& s : samples::Table()) {
    // A CP949 sample must hold only text CP949 can encode; a sample with empty text stands for
    // bytes that must be read with invalid units.
    if (s.encoding == TextEncoding::Cp949 && !s.text.empty()) {
      ASSERT_TRUE(EncodeCp949(s.text).Ok()) << s.name << ": the sample must be CP949 text";
    }
    const EncodingGuess guess = DetectTextEncoding(s.bytes);
    // Names are compared so that a failure prints readable encodings, along with both scores and
    // the uchardet guess.
    EXPECT_EQ(EncodingName(guess.encoding), std::string(EncodingName(s.encoding)))
        << s.name << " (scores CP949 " << guess.cp949Score << ", UTF-8 " << guess.utf8Score << ", uchardet '"
        << guess.uchardet << "')";
    const DecodedText read = DecodeText(s.bytes, EncodingChoice::Automatic);
    if (s.text.empty()) {
      EXPECT_NE(read.invalid, 0u) << s.name;
    } else {
      EXPECT_EQ(read.utf8, s.text) << s.name;
      EXPECT_EQ(read.invalid, 0u) << s.name;
    }
  }
}

TEST(TextEncodingDetection, ShortCp949TitleThatIsAlsoValidUtf8IsReadAsCp949) {
  // These six bytes are also valid UTF-8, so the automatic choice must prefer CP949 here over a
  // reading with no invalid units.
  const std::string bytes = "\xC3\xA2\xC3\xB5\x20\xC4\xA8";  // "창천 칩" in CP949, "âõ Ĩ" as UTF-8
  ASSERT_EQ(samples::Cp949("창천 칩"), bytes);
  const DecodedText asUtf8 = DecodeText(bytes, EncodingChoice::Utf8);
  ASSERT_EQ(asUtf8.invalid, 0u);
  ASSERT_EQ(asUtf8.utf8, "\u00E2\u00F5 \u0128");
  const DecodedText t = DecodeText(bytes, EncodingChoice::Automatic);
  EXPECT_EQ(t.encoding, TextEncoding::Cp949);
  EXPECT_EQ(t.utf8, "창천 칩");
  // Encoding back to CP949 returns the original six bytes.
  EXPECT_EQ(EncodeText(t.utf8, TextEncoding::Cp949).bytes, bytes);
}

TEST(TextEncodingDetection, LyricsFilesOfOtherFormatsAreDetectedTheSameWay) {
  const std::string lrc = "[00:01.00]" + samples::Cp949("창천 칩") + "\n";
  // ReadLyricsFileText applies the same detection to an LRC line that DecodeText applies to any
  // text.
  const DecodedText cp949 = ReadLyricsFileText(lrc);
  EXPECT_EQ(cp949.encoding, TextEncoding::Cp949);
  EXPECT_EQ(cp949.utf8, "[00:01.00]창천 칩\n");
  // Big-endian UTF-16 is also found by the automatic reading of a lyrics file.
  const DecodedText utf16 = ReadLyricsFileText(samples::Utf16("[00:01.00]밤\n", false, false));
  EXPECT_EQ(utf16.encoding, TextEncoding::Utf16Be);
  EXPECT_EQ(utf16.utf8, "[00:01.00]밤\n");
}

TEST(TextEncodingDetection, Utf32WithItsMarkIsRead) {
  // Sixteen bytes: the mark FF FE 00 00, then a, 가 and U+1F600 as four-byte little-endian units;
  // bomBytes reports the four mark bytes, which stay out of utf8.
  const std::string le("\xFF\xFE\0\0" "a\0\0\0" "\x00\xAC\0\0" "\x00\xF6\x01\0", 16);
  const DecodedText d = DecodeText(le, EncodingChoice::Automatic);
  EXPECT_EQ(d.encoding, TextEncoding::Utf32Le);
  EXPECT_EQ(d.bomBytes, 4u);
  EXPECT_EQ(d.utf8, "a가\U0001F600");
  // The big-endian mark 00 00 FE FF, followed by one unit for b.
  const std::string be("\0\0\xFE\xFF" "\0\0\0b", 8);
  EXPECT_EQ(DecodeText(be, EncodingChoice::Automatic).utf8, "b");
  EXPECT_EQ(DecodeText(be, EncodingChoice::Automatic).encoding, TextEncoding::Utf32Be);
}

TEST(TextEncodingDetection, AZeroByteIsKeptAsAnEscapeAndCounted) {
  // The core's text never holds a zero byte: the rest of the file is not lost behind it.
  for (EncodingChoice choice : {EncodingChoice::Automatic, EncodingChoice::Cp949, EncodingChoice::Utf8}) {
    // In every mode the zero byte at index 3 becomes the escape U+DC00 (ED B0 80 in UTF-8), and
    // its column is 4 because columns count from 1.
    const DecodedText d = DecodeText(std::string("one\0two", 7), choice);
    EXPECT_EQ(d.invalid, 1u);
    EXPECT_EQ(d.utf8, "one\xED\xB0\x80two");
    EXPECT_EQ(d.firstInvalid.column, 4u);
  }
  // In UTF-16 the zero unit is also kept as one escape, and the b after it still decodes.
  const DecodedText wide = DecodeText(samples::Utf16("a", true, true) + std::string("\0\0b\0", 4), EncodingChoice::Automatic);
  EXPECT_EQ(wide.utf8, "a\xED\xB0\x80" "b");
  EXPECT_EQ(wide.invalid, 1u);
}

TEST(TextEncodingDetection, MarksDecideEvenAgainstTheBytesThatFollow) {
  // A UTF-8 mark before CP949 bytes: the mark wins, and the bytes that are not UTF-8 are kept.
  const std::string bytes = "\xEF\xBB\xBF" + samples::Cp949("사랑");
  // The mark forces UTF-8; the four CP949 bytes of the two syllables are invalid there and kept as
  // escapes, which CP949 encoding turns back into the same bytes.
  const DecodedText t = DecodeText(bytes, EncodingChoice::Automatic);
  EXPECT_EQ(t.encoding, TextEncoding::Utf8);
  EXPECT_EQ(t.bomBytes, 3u);
  EXPECT_EQ(t.invalid, 4u);
  EXPECT_EQ(EncodeText(t.utf8, TextEncoding::Cp949).bytes, samples::Cp949("사랑"));
}

TEST(TextEncodingDetection, TextValidInNeitherKeepsEveryByteAndSaysWhereTheFirstBadOneIs) {
  const std::string bytes = samples::Cp949("노래해\r\n") + "\x80" + samples::Cp949(" 함께") + "\xB0";
  const DecodedText t = DecodeText(bytes, EncodingChoice::Automatic);
  EXPECT_EQ(t.encoding, TextEncoding::Cp949);
  EXPECT_EQ(EncodeText(t.utf8, TextEncoding::Cp949).bytes, bytes);
  EXPECT_EQ(t.invalid, 2u);
  EXPECT_EQ(t.firstInvalid.line, 2u);
  EXPECT_EQ(t.firstInvalid.column, 1u);
}

TEST(TextEncodingDetection, LatinTextOfWesternProgramsIsReadAsWindows1252) {
  // "Café crème – naïve ‘déjà vu’ €5" as Windows-1252 writes it: neither UTF-8 nor CP949 reads it.
  const std::string bytes = "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9 cr\xE8me \x96 na\xEFve \x91\x64\xE9j\xE0 vu\x92 \x80\x35\r\n";
  const DecodedText read = DecodeText(bytes, EncodingChoice::Automatic);
  // Every byte has a Windows-1252 character here, so that reading has no invalid units.
  EXPECT_EQ(read.encoding, TextEncoding::Windows1252);
  EXPECT_EQ(read.invalid, 0u);
  EXPECT_EQ(read.utf8, "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\u00e9 cr\u00e8me \u2013 na\u00efve \u2018d\u00e9j\u00e0 vu\u2019 \u20ac5\r\n");
  EXPECT_STREQ(EncodingName(read.encoding), "Windows-1252");
  // Korean text with a stray byte stays CP949: its bad bytes are few among its good ones.
  const std::string korean = samples::Cp949("노래해 함께 사랑해요\r\n") + "\x80";
  // One stray byte after many good Hangul pairs keeps the CP949 reading.
  EXPECT_EQ(DecodeText(korean, EncodingChoice::Automatic).encoding, TextEncoding::Cp949);
  // A byte Windows-1252 leaves unassigned (0x81) keeps the old reading, every byte kept.
  const std::string unassigned = "Caf\xE9 \x81 cr\xE8me\r\n";
  const DecodedText kept = DecodeText(unassigned, EncodingChoice::Automatic);
  // Because 0x81 has no Windows-1252 character, that reading is not taken and the unread byte is
  // counted.
  EXPECT_NE(kept.encoding, TextEncoding::Windows1252);
  EXPECT_NE(kept.invalid, 0u);
}

TEST(TextEncodingChoice, AChosenEncodingIsUsedAsItIs) {
  const std::string cp949 = samples::Cp949("사랑\n별");
  const DecodedText asUtf8 = DecodeText(cp949, EncodingChoice::Utf8);
  EXPECT_EQ(asUtf8.encoding, TextEncoding::Utf8);
  EXPECT_EQ(asUtf8.invalid, 6u);
  EXPECT_EQ(asUtf8.firstInvalid.line, 1u);
  EXPECT_EQ(asUtf8.firstInvalid.column, 1u);
  EXPECT_EQ(EncodeText(asUtf8.utf8, TextEncoding::Cp949).bytes, cp949);  // the undecodable bytes come back

  // Forced CP949 reads UTF-8 bytes without error: the pair C3 A9 becomes 챕 rather than é.
  const DecodedText asCp949 = DecodeText("caf\xC3\xA9", EncodingChoice::Cp949);
  EXPECT_EQ(asCp949.encoding, TextEncoding::Cp949);
  EXPECT_EQ(asCp949.utf8, "caf챕");

  const std::string le = samples::Utf16("밤 night", true, false);
  // EncodingChoice::Utf16 still takes the byte order from the bytes and reports Utf16Le or
  // Utf16Be.
  EXPECT_EQ(DecodeText(le, EncodingChoice::Utf16).utf8, "밤 night");
  EXPECT_EQ(DecodeText(le, EncodingChoice::Utf16).encoding, TextEncoding::Utf16Le);
  const std::string be = samples::Utf16("밤 night", false, true);
  EXPECT_EQ(DecodeText(be, EncodingChoice::Utf16).utf8, "밤 night");
  EXPECT_EQ(DecodeText(be, EncodingChoice::Utf16).encoding, TextEncoding::Utf16Be);
}

TEST(TextEncodingChoice, BrokenUtf16IsReportedNotDropped) {
  std::string bytes = samples::Utf16("a\nb", true, true);
  bytes += std::string("\x00\xD8", 2);  // a lone high surrogate
  bytes += "c";         // and half a unit
  const DecodedText d = DecodeText(bytes, EncodingChoice::Automatic);
  EXPECT_EQ(d.encoding, TextEncoding::Utf16Le);
  EXPECT_EQ(d.invalid, 2u);
  EXPECT_EQ(d.firstInvalid.line, 2u);
  EXPECT_EQ(d.firstInvalid.column, 2u);
  // The half unit is a byte: it is kept as its escape.
  EXPECT_EQ(d.utf8, "a\nb\uFFFD\xED\xB1\xA3");
}

TEST(TextEncodingChoice, Names) {
  struct {
    const char* name;
    bool ok;
    EncodingChoice choice;
  } cases[] = {{"auto", true, EncodingChoice::Automatic}, {"CP949", true, EncodingChoice::Cp949},
               {"utf-8", true, EncodingChoice::Utf8},     {"UTF8", true, EncodingChoice::Utf8},
               {"utf-16", true, EncodingChoice::Utf16},   {"latin1", false, EncodingChoice::Automatic},
               {"", false, EncodingChoice::Automatic}};
  // Names match without regard to case and with or without the hyphen; latin1 and the empty name
  // are refused, and the output is checked only on success.
  for (const auto& c : cases) {
    EncodingChoice got = EncodingChoice::Automatic;
    EXPECT_EQ(ParseEncodingChoice(c.name, got), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(got, c.choice) << c.name;
    }
  }
}

TEST(TextEncodingConversion, CharactersCp949CannotHoldAreCountedAndTheFirstIsPlaced) {
  struct {
    const char* text;
    std::size_t count;
    char32_t first;
    std::size_t line, column;
  } cases[] = {
      {"사랑해 \U0001F600\r\n웃어 \U0001F600 \u00E6", 2, 0x1F600, 1, 5},
      {"\u2122" "00001520" "\u261C\r\n\U0001F3B5", 1, 0x1F3B5, 2, 1},
      {"ok \u00AB", 1, 0xAB, 1, 4},
      {"line\rnext \u0101", 1, 0x101, 2, 6},
  };
  for (const auto& c : cases) {
    const EncodedText e = EncodeText(c.text, TextEncoding::Cp949);
    EXPECT_EQ(e.unencodable, c.count) << c.text;
    EXPECT_EQ(e.firstUnencodable, c.first) << c.text;
    EXPECT_EQ(e.firstUnencodableAt.line, c.line) << c.text;
    EXPECT_EQ(e.firstUnencodableAt.column, c.column) << c.text;
  }
  // The unencodable emoji is written as one '?' after the encoded text.
  EXPECT_EQ(EncodeText("사랑해 \U0001F600", TextEncoding::Cp949).bytes, samples::Cp949("사랑해 ") + "?");
}

TEST(TextEncodingConversion, Utf8HoldsEverythingButTheStandInsForBadBytes) {
  // The CP949 bytes end with a stray 0x80 that becomes an escape.
  const DecodedText d = DecodeText(samples::Cp949("별\n") + "\x80", EncodingChoice::Cp949);
  ASSERT_EQ(d.invalid, 1u);
  const EncodedText e = EncodeText(d.utf8, TextEncoding::Utf8);
  EXPECT_EQ(e.bytes, "별\n?");
  EXPECT_EQ(e.unencodable, 1u);
  EXPECT_EQ(e.firstUnencodableAt.line, 2u);
  const EncodedText clean = EncodeText("별 \U0001F600", TextEncoding::Utf8);
  EXPECT_EQ(clean.bytes, "별 \U0001F600");
  EXPECT_EQ(clean.unencodable, 0u);
}

TEST(TextEncodingConversion, LyricsFromUtf16KeepEveryCharacter) {
  const std::string bytes = samples::Utf16("첫 줄\n둘째 \U0001F3B5 줄\n", false, true);
  const DecodedText t = DecodeText(bytes, EncodingChoice::Automatic);
  EXPECT_EQ(t.encoding, TextEncoding::Utf16Be);
  EXPECT_EQ(t.utf8, "첫 줄\n둘째 \U0001F3B5 줄\n");
  const EncodedText asCp949 = EncodeText(t.utf8, TextEncoding::Cp949);
  EXPECT_EQ(asCp949.unencodable, 1u);
  EXPECT_EQ(asCp949.firstUnencodable, 0x1F3B5u);
  EXPECT_EQ(asCp949.firstUnencodableAt.line, 2u);
  EXPECT_EQ(asCp949.firstUnencodableAt.column, 4u);
}

TEST(TextEncodingConversion, AUtf16SaveIsTheMarkFfFeThenLittleEndianUnits) {
  // "a", "가" (U+AC00) and U+1F600 (the pair D83D DE00), each unit low byte first.
  const EncodedText file = LyricsFileBytesOf("a\xEA\xB0\x80\xF0\x9F\x98\x80\r\n", LyricsEncoding::kUtf16);
  // Fourteen bytes: the two-byte mark, 2 for a, 2 for 가, 4 for the surrogate pair and 4 for CR LF.
  EXPECT_EQ(file.bytes, std::string("\xFF\xFE" "a\0" "\x00\xAC" "\x3D\xD8\x00\xDE" "\r\0\n\0", 14));
  EXPECT_EQ(file.unencodable, 0u);
  EXPECT_EQ(DecodeText(file.bytes, EncodingChoice::Automatic).utf8, "a가\U0001F600\r\n");
}

}  // namespace
