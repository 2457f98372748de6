/*
 * Tests the path lyrics take between their forms: stored CP949 text with two-byte tag marks, the
 * editor's UTF-8 text with one-character marks, the sync block BuildSyncBlock lays out, and the
 * lines FormatSyncLine and RebuildSyncText read back from the shared table. LoadTable and
 * LoadOutsideBlock both call ResetSyncTable before ParseSyncBlock, so each test sees only the
 * table it loaded. The SyncBlockBuilder tests check both the bytes written and, by filling the
 * buffer first, which failures leave it untouched. The TextOpenLoader tests run whole files
 * through LoadSyncText and its size limit.
 */
#include "sync/sync_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/text_codec.h"

using namespace vexalo;

namespace {

// The stored marks are two-byte CP949 sequences; the editor marks below are single code points,
// two bytes each in UTF-8.
const std::string kLongOpen = "\xA2\xE2";
const std::string kShortOpen = "\xA2\xD1";
const std::string kClose = "\xA2\xD0";
const std::string kEdLong = "\u00A7";
const std::string kEdShort = "\u00AB";
const std::string kEdClose = "\u00BB";

// Eight digits between the open mark and the close mark, then CR LF: 2 + 8 + 2 + 2 = 14 bytes, the
// tag length FormatSyncLine reports for such a tag.
std::string LongTag(const std::string& digits8) { return kLongOpen + digits8 + kClose + "\r\n"; }

// Returns only the bytes up to the total-size field at offset 6, so the block's cleared tail is
// left out of comparisons; the field must not exceed the buffer.
std::string Block(const std::array<unsigned char, kSyncBlockBytes>& b) {
  std::uint32_t total = ReadLe32(b.data() + 6);
  return std::string(reinterpret_cast<const char*>(b.data()), total);
}

// result is FormatSyncLine's return, the length of the line's text, or -1 when no entry has that
// index.
struct Line {
  int result;
  int tagLength;
  std::string tag;
  std::string text;
};

Line FormatLine(int i) {
  std::array<unsigned char, kSyncTagOutBytes> tag{};
  std::array<unsigned char, kSyncLineTextBytes> text{};
  Line l;
  // -7 is a length no call returns, so a test expecting 0 shows that FormatSyncLine really wrote
  // the value.
  l.tagLength = -7;
  l.result = FormatSyncLine(i, tag, l.tagLength, text);
  // On -1 neither buffer is read and both strings stay empty.
  if (l.result >= 0) {
    l.tag.assign(reinterpret_cast<char*>(tag.data()), static_cast<std::size_t>(l.tagLength));
    l.text.assign(reinterpret_cast<char*>(text.data()), static_cast<std::size_t>(l.result));
  }
  return l;
}

// Builds the block from stored text and parses it into the shared table.
void LoadTable(const std::string& stored) {
  std::array<unsigned char, kSyncBlockBytes> b{};
  std::string error;
  // ASSERT_* in a helper returns only from the helper, so a failed build or parse here still lets
  // the calling test run on against the old table.
  ASSERT_TRUE(BuildSyncBlock(stored, b, error)) << error;
  ResetSyncTable(1);
  ASSERT_EQ(ParseSyncBlock(kSyncMagic, b), 1);
}

}  // namespace

// Each case goes three ways: stored to editor, editor back to stored through EncodeSyncText, and
// an in-place editor-to-stored-to-editor trip that must give the editor text back unchanged.
TEST(SyncTextForms, SyncTextAndEditorFormsConvertBothWays) {
  struct Case {
    const char* name;
    std::string stored;  // CP949
    std::string editor;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"plain text", "no tags here\r\n", "no tags here\r\n"},
      {"long tag", LongTag("00010540") + "la\r\n", kEdLong + "00010540" + kEdClose + "\r\nla\r\n"},
      {"short tag inside a line", "ab" + kShortOpen + "010203" + kClose + "cd",
       "ab" + kEdShort + "010203" + kEdClose + "cd"},
      {"long tag at the very end", kLongOpen + "00000000" + kClose, kEdLong + "00000000" + kEdClose},
      // The editor shows a mark only before digits, so a tag of other bytes keeps its stored marks.
      {"tag without digits stays stored", kLongOpen + "ab:cd.ef" + kClose + "\r\n", "™ab:cd.ef☜\r\n"},
      {"hangul next to a short tag", "\xB0\xA1" + kShortOpen + "000102" + kClose + "\xB3\xAA",
       "가" + kEdShort + "000102" + kEdClose + "나"},
      {"two tags in a row", kLongOpen + "00000100" + kClose + kLongOpen + "00000200" + kClose + "\r\n",
       kEdLong + "00000100" + kEdClose + kEdLong + "00000200" + kEdClose + "\r\n"},
      {"a byte that is no CP949 character", "a\xFF\r\n" + LongTag("00000100"),
       "a\xED\xB3\xBF\r\n" + kEdLong + "00000100" + kEdClose + "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditorFromSyncText(c.stored), c.editor) << c.name;
    const SyncTextBytes back = EncodeSyncText(c.editor);
    EXPECT_TRUE(back.Ok()) << c.name;
    EXPECT_EQ(back.bytes, c.stored) << c.name;
    std::string text = c.editor;
    EditorToStoredForm(text);
    StoredToEditorForm(text);
    EXPECT_EQ(text, c.editor) << c.name;
  }
}

TEST(SyncTextForms, WhatCp949CannotHoldIsRefusedNamingTheFirstCharacterAndItsPlace) {
  struct Case {
    const char* name;
    std::string editor;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"three accented letters, the first on line 4", "§00000100»\r\none\r\ntwo\r\nthe big caf\u00E9 is open\u00E9\u00E8",
       "3 characters have no CP949 form, the first 'é' on line 4, column 12: save as LRC, or change them"},
      // A tag is as many characters in both forms, so columns after it are the editor's.
      {"after a short tag", "a«000150»b\U0001F600", "1 characters have no CP949 form, the first '\U0001F600' on line 1, "
                                                         "column 11: save as LRC, or change them"},
      {"Cyrillic holds, Arabic does not", "Привет \u0645", "1 characters have no CP949 form, the first 'م' on line 1, "
                                                            "column 8: save as LRC, or change them"},
      {"a private-use character is no stray byte", "x\uF7E9", "1 characters have no CP949 form, the first U+F7E9 on "
                                                             "line 1, column 2: save as LRC, or change them"},
      {"a zero byte read from a file", "a\xED\xB0\x80" "b", "1 characters have no CP949 form, the first byte 0x00 on "
                                                            "line 1, column 2: save as LRC, or change them"},
      {"a guillemet outside a tag", "\u00AB" "1\u00BB", "2 characters have no CP949 form, the first '«' on line 1, "
                                                        "column 1: save as LRC, or change them"},
  };
  // Ok() is false whenever any character fails; NoCp949FormText builds the message from the count
  // and the first failure recorded in the result.
  for (const auto& c : cases) {
    const SyncTextBytes encoded = EncodeSyncText(c.editor);
    EXPECT_FALSE(encoded.Ok()) << c.name;
    EXPECT_EQ(NoCp949FormText(encoded), c.said) << c.name;
  }
}

// Each code point in U+F700..U+F7FF is counted once and named as firstUnencodable, and its low
// byte never appears in the output bytes.
TEST(SyncTextForms, APrivateUseCharacterIsRefusedNeverWrittenAsARawByte) {
  // U+F700..U+F7FF once stood for bytes that were no CP949 character; a real one from a UTF-8
  // file is a character CP949 does not hold.
  for (char32_t c : {0xF700u, 0xF780u, 0xF7E9u, 0xF7FFu}) {
    std::string editor = "a";
    AppendUtf8(editor, c);
    const SyncTextBytes encoded = EncodeSyncText(editor);
    EXPECT_EQ(encoded.unencodable, 1u) << static_cast<unsigned>(c);
    EXPECT_EQ(static_cast<unsigned>(encoded.firstUnencodable), static_cast<unsigned>(c));
    EXPECT_EQ(encoded.bytes.find(static_cast<char>(c & 0xFF)), std::string::npos) << static_cast<unsigned>(c);
  }
  // The byte 0xE9 of a CP949 file that is no character comes back as that byte.
  const std::string file = "a\xE9";
  // A lone 0xE9 from a file goes to the editor form and back and comes out as the same single
  // byte.
  EXPECT_EQ(EncodeSyncText(EditorFromSyncText(file)).bytes, file);
}

// 30705 letters plus the 14-byte tag give 30719 bytes, exactly kMaxLyricsTextBytes; one more
// letter sets tooLong. With Hangul, 30717 + 2 = 30719 fits and 30718 + 2 = 30720 does not.
TEST(SyncTextForms, TheSyncTextFormHoldsAtMost30719Bytes) {
  // Each editor tag is as long as its stored form in CP949 (12 bytes each way, the marks two
  // bytes in CP949); the limit is checked on the CP949 bytes.
  const std::string tag = kEdLong + "00000000" + kEdClose + "\r\n";
  const std::string fits = std::string(30705, 'x') + tag;  // 30,719 bytes in SyncText form
  EXPECT_TRUE(EncodeSyncText(fits).Ok());
  EXPECT_EQ(EncodeSyncText(fits).bytes.size(), kMaxLyricsTextBytes);
  const SyncTextBytes tooLong = EncodeSyncText(std::string(30706, 'x') + tag);
  EXPECT_TRUE(tooLong.tooLong);
  EXPECT_FALSE(tooLong.Ok());
  // Hangul counts two bytes, as CP949 writes it, though UTF-8 takes three.
  const SyncTextBytes hangul = EncodeSyncText(std::string(30717, 'x') + "가");
  EXPECT_TRUE(hangul.Ok());
  EXPECT_TRUE(EncodeSyncText(std::string(30718, 'x') + "가").tooLong);
}

// The buffer is filled with 0xEE so the loop at the end proves BuildSyncBlock zeroes everything
// past the block.
TEST(SyncBlockBuilder, BuildsTheOneLineBlockByteForByte) {
  const std::string stored = LongTag("01020340") + "AB\r\n";
  std::array<unsigned char, kSyncBlockBytes> b;
  b.fill(0xEE);
  std::string error;
  ASSERT_TRUE(BuildSyncBlock(stored, b, error));
  EXPECT_EQ(error, "");
  // 14-byte header, one four-byte time, a length pair of 0 for the first slot and 10 for the
  // second, then the 10 text bytes: the hundredths "40", the close mark, CR LF and "AB\r\n".
  const std::string expected = std::string("SO\x87\xD6\x12\x00", 6) + std::string("\x20\0\0\0", 4) +
                               std::string("\x01\0\0\0", 4) + std::string("\x8B\x0E\0\0", 4) +
                               std::string("\0\0\x0A\0", 4) + "40" + kClose + "\r\nAB\r\n";
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(Block(b), expected);
  for (std::size_t k = 32; k < b.size(); ++k) ASSERT_EQ(b[k], 0) << k;  // the rest is cleared
}

// The six-digit tag and its CR LF leave nothing in the text, so entry 0 is 65 seconds with lengths
// (0, 0). Entry 1 is 70 seconds with second-slot length 7, at offset 28. Total size: 14 + 2 × 8 +
// 7 = 37.
TEST(SyncBlockBuilder, SixDigitTagsAndEmptyGroups) {
  // A six-digit tag followed at once by another long tag gives an entry with lengths (0, 0).
  const std::string stored = kLongOpen + "000105\r\n" + LongTag("00011000") + "x";
  std::array<unsigned char, kSyncBlockBytes> b{};
  std::string error;
  ASSERT_TRUE(BuildSyncBlock(stored, b, error));
  EXPECT_EQ(ReadLe32(&b[10]), 2u);
  EXPECT_EQ(ReadLe32(&b[14]), 65u);
  EXPECT_EQ(ReadLe32(&b[18]), 70u);
  EXPECT_EQ(ReadLe16(&b[22]), 0);
  EXPECT_EQ(ReadLe16(&b[24]), 0);
  EXPECT_EQ(ReadLe16(&b[28]), 7);  // "00", mark, CR LF, "x"
  EXPECT_EQ(ReadLe32(&b[6]), 14u + 16u + 7u);
}

// Each two-digit field keeps only its leading digits: "1a" gives 1 hour, "-5" and "x9" give 0, so
// the time is 3600. In "009959" the 99 minutes are not reduced: 99 × 60 + 59 = 5999.
TEST(SyncBlockBuilder, TimesReadLeadingDigitsOnly) {
  const std::string stored = kLongOpen + "1a-5x9" + "00" + kClose + "\r\nz";
  std::array<unsigned char, kSyncBlockBytes> b{};
  std::string error;
  ASSERT_TRUE(BuildSyncBlock(stored, b, error));
  EXPECT_EQ(ReadLe32(&b[14]), 1u * 3600 + 0 * 60 + 0);
  const std::string minutes = kLongOpen + "009959" + "00" + kClose + "\r\nz";
  ASSERT_TRUE(BuildSyncBlock(minutes, b, error));
  EXPECT_EQ(ReadLe32(&b[14]), 99u * 60 + 59);  // minutes past 59 are taken as they stand
}

// The 0x5A fill checked at both ends shows that no byte was written on error 000.
TEST(SyncBlockBuilder, Error000LeavesTheBlockUntouched) {
  struct Case {
    const char* name;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"empty text", ""},
      {"text before the first tag", "intro\r\n" + LongTag("00000100") + "x"},
      {"short tag first", kShortOpen + "000100" + kClose},
      {"group over 512 bytes", LongTag("00000100") + std::string(507, 'y') + LongTag("00000200") + "z"},
  };
  for (const auto& c : cases) {
    std::array<unsigned char, kSyncBlockBytes> b;
    b.fill(0x5A);
    std::string error;
    EXPECT_FALSE(BuildSyncBlock(c.stored, b, error)) << c.name;
    EXPECT_EQ(error, "Text Data Error 000 !!!") << c.name;
    EXPECT_EQ(b[0], 0x5A) << c.name;
    EXPECT_EQ(b[kSyncBlockBytes - 1], 0x5A) << c.name;
  }
  // 506 bytes of lyric plus the 6 of hundredths, mark and CR LF make exactly 512: accepted.
  std::array<unsigned char, kSyncBlockBytes> b{};
  std::string error;
  EXPECT_TRUE(BuildSyncBlock(LongTag("00000100") + std::string(506, 'y') + LongTag("00000200") + "z", b, error));
}

// Each stored group is 10 tag bytes plus 502 lyric bytes, 512 in all, and 60 of them give 30,720.
// Six-digit tags leave only the 502 bytes in each entry's text.
TEST(SyncBlockBuilder, Error999WhenTheLyricsReachTheAreaEnd) {
  // Sixty groups of 512 bytes under six-digit tags fill the 30,720-byte area exactly.
  std::string stored;
  for (int i = 0; i < 60; ++i) stored += kLongOpen + "000105\r\n" + std::string(502, 'a');
  ASSERT_EQ(stored.size(), kSyncTextAreaBytes);
  std::array<unsigned char, kSyncBlockBytes> b;
  b.fill(0x5A);
  std::string error;
  EXPECT_FALSE(BuildSyncBlock(stored, b, error));
  EXPECT_EQ(error, "Text Data Error 999 !!!");
  // The block fits the buffer (14 + 480 + 60 * 502 bytes), so it is written all the same.
  EXPECT_EQ(b[0], 'S');
  // 60 entries, and a total of 14 + 60 × 8 + 60 × 502, show that the whole block was written
  // despite the error.
  EXPECT_EQ(ReadLe32(&b[10]), 60u);
  EXPECT_EQ(ReadLe32(&b[6]), 14u + 480u + 60u * 502u);
}

// Each group here is 514 stored bytes; the loop stops at the first size of at least 30,720. The
// error is the same as above, but the untouched fill shows this time nothing was written.
TEST(SyncBlockBuilder, BlockThatWouldNotFitIsNotWritten) {
  // Under eight-digit tags the block is the text's bytes plus 14: past the 30,720-byte buffer.
  std::string stored;
  while (stored.size() < kSyncTextAreaBytes) stored += LongTag("00000100") + std::string(500, 'a');
  std::array<unsigned char, kSyncBlockBytes> b;
  b.fill(0x5A);
  std::string error;
  EXPECT_FALSE(BuildSyncBlock(stored, b, error));
  EXPECT_EQ(error, "Text Data Error 999 !!!");
  EXPECT_EQ(b[0], 0x5A);
  EXPECT_EQ(b[kSyncBlockBytes - 1], 0x5A);
}

// The overload without a buffer argument writes SyncBlockBuffer. The first time, at offset 14, is
// the tag's 5 seconds.
TEST(SyncBlockBuilder, WritesTheSharedBlockBuffer) {
  std::string error;
  ASSERT_TRUE(BuildSyncBlock(LongTag("00000500") + "go", error));
  EXPECT_EQ(SyncBlockBuffer[0], 'S');
  EXPECT_EQ(ReadLe32(SyncBlockBuffer + 14), 5u);
}

// The tag comes back as the stored eight-digit long tag and the text as the lyric; indexes past
// the last entry, or below zero, give -1.
TEST(SyncLineFormatter, RebuildsTheStoredLines) {
  LoadTable(LongTag("01020340") + "AB\r\n");
  Line l = FormatLine(0);
  EXPECT_EQ(l.result, 4);
  EXPECT_EQ(l.tagLength, 14);
  EXPECT_EQ(l.tag, LongTag("01020340"));
  EXPECT_EQ(l.text, "AB\r\n");
  EXPECT_EQ(FormatLine(1).result, -1);
  EXPECT_EQ(FormatLine(-1).result, -1);
}

// The first entry's text gains a CR LF because another entry follows; the last one is returned as
// stored.
TEST(SyncLineFormatter, AppendsCrLfExceptAfterTheLastEntry) {
  // Groups without a final CR LF are built by hand-made text: the next tag follows the letters.
  LoadTable(LongTag("00000110") + "AB" + LongTag("00000220") + "CD");
  Line first = FormatLine(0), last = FormatLine(1);
  EXPECT_EQ(first.result, 4);
  EXPECT_EQ(first.text, "AB\r\n");
  EXPECT_EQ(last.result, 2);
  EXPECT_EQ(last.text, "CD");
  EXPECT_EQ(last.tag, LongTag("00000220"));
}

// A six-digit tag comes back with hundredths 00 and CR LF, 14 bytes. A mark not followed by CR LF
// gives a 12-byte tag with the text right after it. 8399 seconds come back as 02:39:59, so hours
// are split out of the seconds again.
TEST(SyncLineFormatter, TagShapes) {
  struct Case {
    const char* name;
    std::string stored;
    int tagLength;
    std::string tag;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"six-digit tag gets hundredths 00", kLongOpen + "000105\r\nla", 14, LongTag("00010500"), "la"},
      {"mark without CR LF", kLongOpen + "00010525" + kClose + "la", 12,
       kLongOpen + "00010525" + kClose, "la"},
      {"hours from seconds", kLongOpen + "023959\r\nx", 14, LongTag("02395900"), "x"},
  };
  for (const auto& c : cases) {
    LoadTable(c.stored);
    Line l = FormatLine(0);
    EXPECT_EQ(l.tagLength, c.tagLength) << c.name;
    EXPECT_EQ(l.tag, c.tag) << c.name;
    EXPECT_EQ(l.text, c.text) << c.name;
  }
}

// An entry with lengths (0, 0) gives neither tag nor text.
TEST(SyncLineFormatter, EntryWithoutTextGivesNoLine) {
  LoadTable(kLongOpen + "000105\r\n" + LongTag("00011000") + "x");
  Line l = FormatLine(0);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.tagLength, 0);
  // A tag whose whole text is its own hundredths and mark gives a tag and no extra line break.
  LoadTable(LongTag("00000100") + LongTag("00000200") + "x");
  l = FormatLine(0);
  EXPECT_EQ(l.tagLength, 14);
  EXPECT_EQ(l.result, 0);
  // Rebuilding adds no CR LF after the empty first line, so the stored text comes back byte for
  // byte.
  EXPECT_EQ(RebuildSyncText(), LongTag("00000100") + LongTag("00000200") + "x");
}

namespace {
// A block with one entry whose second-slot text is `text`, parsed into the shared table.
void LoadOutsideBlock(const std::vector<std::string>& texts) {
  // Entry i gets time i seconds, a first-slot length of 0 and its text in the second slot. With no
  // hundredths in the texts, index 0 rebuilds as tag 00000000 and index 1 as tag 00000100.
  std::vector<unsigned char> b(14 + 8 * texts.size());
  b[0] = 'S';
  b[1] = 'O';
  WriteLe32(&b[2], kSyncMagic);
  WriteLe32(&b[10], static_cast<std::uint32_t>(texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    WriteLe32(&b[14 + 4 * i], static_cast<std::uint32_t>(i));
    WriteLe16(&b[14 + 4 * texts.size() + 4 * i + 2], static_cast<std::uint16_t>(texts[i].size()));
  }
  for (const auto& t : texts) b.insert(b.end(), t.begin(), t.end());
  WriteLe32(&b[6], static_cast<std::uint32_t>(b.size()));
  ResetSyncTable(1);
  ASSERT_EQ(ParseSyncBlock(kSyncMagic, b), 1);
}
}  // namespace

// A line holds 512 bytes. A line that is not the last and has no CR LF is cut to 510 so the
// appended CR LF fits. Anything over 512 is cut to 510, and when that cut would split a two-byte
// character or a CR LF, it is cut one byte shorter, to 509.
TEST(SyncLineFormatter, EntriesUpTo512BytesComeBackWholeLongerOnesAreCut) {
  // Entries of a block from outside, without hundredths: the text is the lyric. A line holds 512
  // bytes; a line that is not the last needs room for the CR LF appended when it has none.
  const std::string crlf = "\r\n";
  auto w = [](std::size_t n) { return std::string(n, 'w'); };
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    int index;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"511 with CR LF, not last", {w(509) + crlf, "end"}, 0, w(509) + crlf},
      {"511 with CR LF, last", {"start", w(509) + crlf}, 1, w(509) + crlf},
      {"511 without, not last: cut for the CR LF", {w(511), "end"}, 0, w(510) + crlf},
      {"511 without, last", {"start", w(511)}, 1, w(511)},
      {"512 with CR LF, not last", {w(510) + crlf, "end"}, 0, w(510) + crlf},
      {"512 with CR LF, last", {"start", w(510) + crlf}, 1, w(510) + crlf},
      {"512 without, not last: cut for the CR LF", {w(512), "end"}, 0, w(510) + crlf},
      {"512 without, last", {"start", w(512)}, 1, w(512)},
      {"513 with CR LF, not last: cut to 510", {w(511) + crlf, "end"}, 0, w(510) + crlf},
      {"513 with CR LF, last: cut to 510", {"start", w(511) + crlf}, 1, w(510)},
      {"600, last: cut to 510", {"start", w(600)}, 1, w(510)},
      {"600, not last: cut to 510", {w(600), "end"}, 0, w(510) + crlf},
      {"cut before a split character", {"start", w(509) + std::string(40, '\xB0')}, 1, w(509)},
      {"cut never leaves half a line break", {"start", w(509) + crlf + w(100)}, 1, w(509)},
  };
  for (const auto& c : cases) {
    LoadOutsideBlock(c.entries);
    Line l = FormatLine(c.index);
    EXPECT_EQ(l.result, static_cast<int>(c.text.size())) << c.name;
    EXPECT_EQ(l.text, c.text) << c.name;
    EXPECT_EQ(l.tag, LongTag(c.index == 0 ? "00000000" : "00000100")) << c.name;
  }
}

// The 506 lyric bytes are 504 letters plus either CR LF or one two-byte Hangul syllable, so each
// group is exactly 512 bytes.
TEST(SyncLineFormatter, LargestGroupsRebuildByteForByte) {
  // A group of 512 bytes is the largest the builder takes: the hundredths, mark and CR LF and
  // 506 lyric bytes. Rebuilt, only a group that is not last and lacks a final CR LF gains one.
  const std::string crlf = "\r\n";
  const std::string hangul = "\xC7\xD1";
  struct Case {
    const char* name;
    std::string stored;
    std::string rebuilt;
  };
  const std::string next = LongTag("00000200") + "x";
  const std::vector<Case> cases = {
      {"512 with CR LF, last", LongTag("00000100") + std::string(504, 'y') + crlf,
       LongTag("00000100") + std::string(504, 'y') + crlf},
      {"512 without, last", LongTag("00000100") + std::string(504, 'y') + hangul,
       LongTag("00000100") + std::string(504, 'y') + hangul},
      {"512 with CR LF, not last", LongTag("00000100") + std::string(504, 'y') + crlf + next,
       LongTag("00000100") + std::string(504, 'y') + crlf + next},
      {"512 without, not last", LongTag("00000100") + std::string(504, 'y') + hangul + next,
       LongTag("00000100") + std::string(504, 'y') + hangul + crlf + next},
      {"511 with CR LF, not last", LongTag("00000100") + std::string(503, 'y') + crlf + next,
       LongTag("00000100") + std::string(503, 'y') + crlf + next},
  };
  for (const auto& c : cases) {
    LoadTable(c.stored);
    EXPECT_EQ(RebuildSyncText(), c.rebuilt) << c.name;
  }
}

// Entry 0's text is only hundredths and a mark, a 12-byte tag with no line; the CR LF that starts
// entry 1 is not joined to it.
TEST(SyncLineFormatter, MarksAreLookedForOnlyInTheEntrysOwnText) {
  LoadOutsideBlock({"40" + kClose, "\r\nnext"});
  Line l = FormatLine(0);
  EXPECT_EQ(l.tagLength, 12);
  EXPECT_EQ(l.result, 0);
}

// Long tags with and without a final CR LF, Hangul and a short tag inside a line must survive
// build, parse and rebuild unchanged.
TEST(SyncLineFormatter, RoundTripOfWellFormedLyrics) {
  const std::string stored = LongTag("00000512") + "first line\r\nsecond line\r\n" +
                             LongTag("00011050") + "\xC7\xD1\xB1\xDB " + kShortOpen + "001122" +
                             kClose + " mixed\r\n" + LongTag("01000000") + "last, no break";
  LoadTable(stored);
  EXPECT_EQ(RebuildSyncText(), stored);
}

// A file of kEditorCapacity bytes is refused and one byte less is accepted; the refusal puts the
// message in the text.
TEST(TextOpenLoader, SizeLimitCountsTheWholeFile) {
  EXPECT_EQ(FileSizeOverText(), "File size Over => (2097152 bytes > File Size)!!!");
  LoadedSyncText big = LoadSyncText(std::string(kEditorCapacity, 'a'));
  EXPECT_FALSE(big.fits);
  EXPECT_EQ(big.text, "File size Over => (2097152 bytes > File Size)!!!");
  LoadedSyncText fits = LoadSyncText(std::string(kEditorCapacity - 1, 'a'));
  EXPECT_TRUE(fits.fits);
  EXPECT_EQ(fits.text.size(), kEditorCapacity - 1);
  // A file that the editor's form makes longer (a CP949 Hangul syllable takes three bytes of
  // UTF-8) is refused too, never cut.
  std::string hangul;
  while (hangul.size() + 2 < kEditorCapacity * 2 / 3) hangul += "\xB0\xA1";
  EXPECT_TRUE(LoadSyncText(hangul).fits);
  hangul += "\xB0\xA1\xB0\xA1";
  EXPECT_FALSE(LoadSyncText(hangul).fits);
}

// The zero byte becomes the same three-byte sequence as other stray bytes, is counted in
// read.invalid, and the text after it is kept.
TEST(TextOpenLoader, AZeroByteKeepsWhatFollowsIt) {
  std::string withZero = "before";
  withZero += '\0';
  withZero += "after";
  LoadedSyncText loaded = LoadSyncText(withZero);
  EXPECT_TRUE(loaded.fits);
  EXPECT_EQ(loaded.text, "before\xED\xB0\x80" "after");
  EXPECT_EQ(loaded.read.invalid, 1u);
}

// A six-digit tag gains hundredths 00, the editor mark and a CR LF, and the line end right after
// its digits (CR LF, LF or a lone CR) is taken into the tag. A line end inside the lyric stays as
// it was.
TEST(TextOpenLoader, SixDigitTagsKeepEveryLyricByteWhateverTheLineEnd) {
  const std::string tag = kEdLong + "00010500" + kEdClose + "\r\n";
  struct Case {
    const char* name;
    std::string file;
    std::string editor;
  };
  const std::vector<Case> cases = {
      {"CR LF", kLongOpen + "000105\r\nlyric line\r\n", tag + "lyric line\r\n"},
      {"LF", kLongOpen + "000105\nlyric\n" + kLongOpen + "000106\nnext", tag + "lyric\n" +
       kEdLong + "00010600" + kEdClose + "\r\nnext"},
      {"lone CR", kLongOpen + "000105\rlyric\r", tag + "lyric\r"},
      {"no line break", kLongOpen + "000105lyric", tag + "lyric"},
      {"eight digits stay as they are", LongTag("00010577") + "x", kEdLong + "00010577" + kEdClose + "\r\nx"},
      {"the character without digits is no tag", "Brand" + kLongOpen + " names here\r\n",
       "Brand™ names here\r\n"},
      {"two bytes and a closing mark make a long tag of it", kLongOpen + "000105" + "\xB0\xA1" + kClose + "\r\nx",
       "™000105가☜\r\nx"},
  };
  for (const auto& c : cases) {
    LoadedSyncText loaded = LoadSyncText(c.file);
    EXPECT_TRUE(loaded.fits) << c.name;
    EXPECT_EQ(loaded.text, c.editor) << c.name;
  }
}

// With automatic detection the file is read as UTF-8, and stored marks written in UTF-8 become
// editor marks, the short-tag open mark included.
TEST(TextOpenLoader, AUtf8TextWithStoredTagsLoadsAsSyncText) {
  const LoadedSyncText loaded = LoadSyncText("™00010500☜\r\ncafé ☞000120☜x\r\n", EncodingChoice::Automatic);
  EXPECT_EQ(loaded.read.encoding, TextEncoding::Utf8);
  EXPECT_EQ(loaded.text, kEdLong + "00010500" + kEdClose + "\r\ncafé " + kEdShort + "000120" + kEdClose + "x\r\n");
}

// A tag cut off after four digits at the text's end is left exactly as it is.
TEST(TextOpenLoader, CutOffTagAtTheEndIsKept) {
  std::string text = "x™0001";
  ExpandSixDigitTags(text);
  EXPECT_EQ(text, "x™0001");
}
