/*
 * Checks the CP949 codec against fixed pairs of CP949 bytes and UTF-8 text, in both directions.
 * DecodeCp949 returns UTF-8 and a count of bytes it could not read. Each such byte becomes an
 * escape code point, and EncodeCp949 turns that escape back into the same byte, so any input
 * survives a round trip. EncodeCp949 lists the characters that have no CP949 form, gives the
 * position of the first one and writes '?' for each. The tests expect Ok() to be false only when
 * that list is not empty.
 */
#include "common/text_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vexalo;

// Each pair must hold both ways: decoding finds no invalid bytes, and encoding reports nothing and
// gives back exactly the original bytes, CR LF included.
TEST(TextCodec, DecodesAndEncodesBothWays) {
  struct Case {
    const char* name;
    std::string cp949;
    std::string utf8;
  };
  // The tag marks ™ and ☜ are ordinary two-byte CP949 characters, so a stored tag needs no escape
  // and its digits pass through as ASCII; § and the Greek and Cyrillic letters likewise have CP949
  // forms.
  const std::vector<Case> cases = {
      {"ascii with CR LF", "Hello\r\nworld", "Hello\r\nworld"},
      {"hangul", "\xC7\xD1\xB1\xDB \xB0\xA1\xBB\xE7", "한글 가사"},
      {"stored tag marks are CP949 characters", "\xA2\xE2" "01020340" "\xA2\xD0\r\n",
       "™01020340☜\r\n"},
      {"short stored tag inside hangul", "\xB0\xA1\xA2\xD1" "000102" "\xA2\xD0\xB3\xAA", "가☞000102☜나"},
      {"section sign, Greek and Cyrillic letters CP949 holds", "\xA1\xD7 \xA5\xE1 \xAC\xA1", "§ α А"},
  };
  for (const auto& c : cases) {
    Cp949Decoded d = DecodeCp949(c.cp949);
    EXPECT_EQ(d.utf8, c.utf8) << c.name;
    EXPECT_EQ(d.invalidBytes, 0u) << c.name;
    Cp949Encoded e = EncodeCp949(c.utf8);
    EXPECT_TRUE(e.Ok()) << c.name;
    EXPECT_EQ(e.bytes, c.cp949) << c.name;
  }
}

TEST(TextCodec, SectionSignIsACp949CharacterGuillemetsAreNot) {
  Cp949Encoded e = EncodeCp949("§1 and §1234567.");
  EXPECT_TRUE(e.Ok());
  // Only the first two bytes are checked: § is the first character, and what follows it is ASCII.
  EXPECT_EQ(e.bytes.substr(0, 2), "\xA1\xD7");
  // « and » have no CP949 form: the editor's tags are written in the stored marks instead.
  Cp949Encoded g = EncodeCp949("«quote»");
  // Each unencodable character is listed in order and written as one '?'; offset 0 is that of the
  // leading «.
  EXPECT_EQ(g.unencodable, (std::vector<char32_t>{0xAB, 0xBB}));
  EXPECT_EQ(g.bytes, "?quote?");
  EXPECT_EQ(g.firstUnencodableOffset, 0u);
  EXPECT_TRUE(HasCp949Form(U'\u00A7'));
  EXPECT_TRUE(HasCp949Form(U'\uAC00'));
  EXPECT_TRUE(HasCp949Form(U'a'));
  EXPECT_FALSE(HasCp949Form(U'\u00AB'));
  EXPECT_FALSE(HasCp949Form(U'\u00E9'));
  EXPECT_FALSE(HasCp949Form(U'\U0001F600'));
}

TEST(TextCodec, ReportsCharactersCp949CannotHold) {
  Cp949Encoded e = EncodeCp949("a😀b€c");
  // The euro sign has a CP949 form; the emoji has not.
  EXPECT_FALSE(e.Ok());
  EXPECT_EQ(e.unencodable, std::vector<char32_t>{0x1F600});
  // The first unencodable character sits at position 1, just after the a; the emoji becomes a
  // single '?' right before b, and the euro sign is encoded between b and c.
  EXPECT_EQ(e.firstUnencodableOffset, 1u);
  EXPECT_EQ(e.bytes.front(), 'a');
  EXPECT_NE(e.bytes.find("?b"), std::string::npos);
  EXPECT_EQ(e.bytes.back(), 'c');
}

TEST(TextCodec, ReportsMalformedUtf8) {
  Cp949Encoded e = EncodeCp949(std::string("a\xFF" "b", 3));
  // Malformed UTF-8 is reported as U+FFFD and written as '?'; it is not kept as its byte.
  EXPECT_EQ(e.unencodable, std::vector<char32_t>{0xFFFD});
  EXPECT_EQ(e.bytes, "a?b");
}

TEST(TextCodec, BytesThatAreNotCp949SurviveARoundTrip) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t invalid;
  };
  const std::vector<Case> cases = {
      {"UTF-8 text read as CP949", "\xED\x95\x9C\xEA\xB8\x80", 0},  // may partly decode
      {"lone lead byte at the end", "abc\xB0", 1},
      {"a byte of an old editor mark", "\xA7" "123\xBB", 0},
      {"0xFF", "x\xFFy", 1},
      {"a zero byte", std::string("a\0b", 3), 1},
  };
  for (const auto& c : cases) {
    Cp949Decoded d = DecodeCp949(c.bytes);
    // Counts are checked only where the case gives one; the other inputs may decode partly as
    // CP949 characters.
    if (c.invalid) {
      EXPECT_EQ(d.invalidBytes, c.invalid) << c.name;
    }
    // The core's text never holds a zero byte or a byte that begins no character.
    EXPECT_EQ(d.utf8.find('\0'), std::string::npos) << c.name;
    Cp949Encoded e = EncodeCp949(d.utf8);
    EXPECT_TRUE(e.Ok()) << c.name;
    // Escapes for undecodable bytes are not counted as unencodable, so encoding them back keeps
    // Ok() true and restores every byte.
    EXPECT_EQ(e.bytes, c.bytes) << c.name;
  }
}

TEST(TextCodec, LongTextConvertsWhole) {
  std::string cp949, utf8;
  // 3,000 chunks of 25 CP949 bytes make 75,000 bytes, so a conversion that stopped early would
  // fail the comparison.
  for (int i = 0; i < 3000; ++i) {
    cp949 += "\xA2\xE2" "00000100" "\xA2\xD0\r\n\xC7\xD1\xB1\xDB line\r\n";
    utf8 += "™00000100☜\r\n한글 line\r\n";
  }
  EXPECT_EQ(DecodeCp949(cp949).utf8, utf8);
  EXPECT_EQ(EncodeCp949(utf8).bytes, cp949);
}

TEST(TextCodec, EveryOneAndTwoByteInputRoundTrips) {
  // Pairs glibc cannot decode are kept as escapes and counted, never dropped.
  std::vector<std::string> failures;
  // Decodes, re-encodes and records a hex name such as "A2 E8" for any input that does not come
  // back byte for byte; a single-byte input prints 00 as its second half.
  auto check = [&](const std::string& bytes) {
    const Cp949Decoded d = DecodeCp949(bytes);
    const Cp949Encoded e = EncodeCp949(d.utf8);
    if (!e.Ok() || e.bytes != bytes) {
      char name[16];
      std::snprintf(name, sizeof name, "%02X %02X", static_cast<unsigned char>(bytes[0]),
                    bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0);
      failures.push_back(name);
    }
  };
  // 256 single bytes plus 65,536 pairs: 65,792 inputs in all.
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) check(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  // The streamed message, and so failures.front(), is evaluated only when the expectation fails,
  // so an empty list is never read.
  EXPECT_TRUE(failures.empty()) << failures.size() << " inputs, first " << failures.front();
}

TEST(TextCodec, PairThatGlibcConsumesWithAnErrorIsKept) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t invalid;
  };
  const std::vector<Case> cases = {
      {"alone", "\xA2\xE8", 2},
      {"between letters", "a\xA2\xE8z", 2},
      {"before hangul", "\xA2\xE8\xB0\xA1", 2},
      {"after a tag", "\xA2\xE2" "00000100" "\xA2\xD0\xA2\xE8", 2},
  };
  for (const auto& c : cases) {
    const Cp949Decoded d = DecodeCp949(c.bytes);
    EXPECT_EQ(d.invalidBytes, c.invalid) << c.name;
    // Both bytes of the pair count as invalid and encode back to themselves wherever the pair
    // stands.
    EXPECT_EQ(EncodeCp949(d.utf8).bytes, c.bytes) << c.name;
  }
  // The letters around it decode as themselves; each byte is an escape (U+DC00 + byte).
  EXPECT_EQ(DecodeCp949("a\xA2\xE8z").utf8, "a\xED\xB2\xA2\xED\xB3\xA8z");
  // The two escapes take six UTF-8 bytes, so 가 starts at offset 6.
  EXPECT_EQ(DecodeCp949("\xA2\xE8\xB0\xA1").utf8.substr(6), "가");
}
