/*
 * Tests ReadTagFields, which fills a TagFields from an MP3's ID3v2 or ID3v1 tag and copies the
 * first TXXX description into a caller's byte block, and also tests the TagFields slots directly.
 * The fixture makes a temporary folder per test and fills the block with 0xEE, so bytes the reader
 * never writes stay visible. Read writes the bytes to a single file and returns ReadTagFields's
 * result. That result is 1 when the file was read, even without a tag. It is 0 when nothing could
 * be read, and then both fields and block keep their earlier contents.
 */
#include "tags/tag_fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "tags/id3_test_bytes.h"

namespace fs = std::filesystem;
using namespace vexalo;
using namespace vexalo::test;

namespace {

class ReadTagFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexalo-tagr-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    block.fill(0xEE);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in TearDown.
    fs::remove_all(dir, ec);
  }
  // Writes `bytes` to a file and reads it back through ReadTagFields.
  int Read(const std::string& bytes) {
    fs::path p = dir / "t.mp3";
    std::ofstream(p, std::ios::binary) << bytes;
    return ReadTagFields(p.string(), fields, block);
  }
  fs::path dir;
  TagFields fields;
  // 30720 bytes; the tests check the last index, 30719.
  std::array<unsigned char, 30720> block{};
};

// A tagless file still returns 1 and zeroes every slot, length and block byte, so stale values
// never survive a read.
TEST_F(ReadTagFieldsTest, FileWithoutTagGivesEmptySlotsAndClearedBlock) {
  fields.SetText(kTagTitle, "stale");
  fields.length[kTagTitle] = 5;
  ASSERT_EQ(Read(FakeAudio()), 1);
  for (int i = 0; i < kTagItemCount; ++i) {
    EXPECT_EQ(fields.Text(i), "") << i;
    EXPECT_EQ(fields.length[i], 0) << i;
  }
  for (unsigned char b : block) ASSERT_EQ(b, 0);
}

// A missing file, a folder and a device all fail alike, and each leaves fields and block exactly
// as they were set.
TEST_F(ReadTagFieldsTest, MissingFileReturnsZeroAndTouchesNothing) {
  fields.SetText(kTagTitle, "kept");
  EXPECT_EQ(ReadTagFields((dir / "none.mp3").string(), fields, block), 0);
  EXPECT_EQ(fields.Text(kTagTitle), "kept");
  EXPECT_EQ(block[0], 0xEE);
  EXPECT_EQ(block[30719], 0xEE);
  EXPECT_EQ(ReadTagFields(dir.string(), fields, block), 0);  // a folder is no MP3 file
  EXPECT_EQ(ReadTagFields("/dev/zero", fields, block), 0);
  EXPECT_EQ(fields.Text(kTagTitle), "kept");
  EXPECT_EQ(block[0], 0xEE);
}

TEST_F(ReadTagFieldsTest, FillsSlotsFromTheirFrames) {
  const std::string frames = TextFrame(3, "TRCK", "4/12") + TextFrame(3, "TIT2", "Caf\xE9") +
                             TextFrame(3, "TPE1", "Artist") + TextFrame(3, "TALB", "Album") +
                             TextFrame(3, "TYER", "1987") + TextFrame(3, "TCON", "Jazzy") +
                             CommFrame(3, "eng", "Some words");
  ASSERT_EQ(Read(Tag(3, frames, 64) + FakeAudio()), 1);
  EXPECT_EQ(fields.Text(kTagTrack), "4/12");
  EXPECT_EQ(fields.Text(kTagTitle), "Caf\xC3\xA9");  // UTF-8 in the slot
  EXPECT_EQ(fields.Text(kTagArtist), "Artist");
  EXPECT_EQ(fields.Text(kTagAlbum), "Album");
  EXPECT_EQ(fields.Text(kTagYear), "1987");
  EXPECT_EQ(fields.Text(kTagGenre), "Jazzy");
  EXPECT_EQ(fields.Text(kTagComment), "Some words");
  // A read leaves every length at zero; only SetLengthsFromTexts fills them, as the last tests
  // show.
  for (int i = 0; i < kTagItemCount; ++i) EXPECT_EQ(fields.length[i], 0);
  EXPECT_EQ(block[0], 0);
}

// A number maps to its name, RX and CR to Remix and Cover, 200 to Unknown, while 300 stays as
// written. In a v2.3 reference only the first number counts, and text after a reference wins. A
// doubled opening parenthesis stands for a literal one, and other text is kept as is.
TEST_F(ReadTagFieldsTest, GenreReadsAsPlayersShowIt) {
  struct Case {
    int version;
    const char* tcon;
    const char* expect;
  } cases[] = {
      // Numbers 126 to 191 are the genres Winamp added, which the list does not offer; beyond them
      // a number stands for no genre anyone named; the list spells 0 to 125 its own way.
      {4, "17", "Rock"},         {4, "RX", "Remix"},       {4, "CR", "Cover"},       {4, "148", "Abstract"},
      {4, "200", "Unknown"},     {4, "300", "300"},        {3, "(67)", "Psychadelic"}, {3, "(17)(9)", "Rock"},
      {4, "Techno Pop", "Techno Pop"}, {3, "(17)", "Rock"}, {3, "(9)Metal", "Metal"}, {3, "((Foo)", "(Foo)"},
      {3, "(abc)Pop", "(abc)Pop"}, {3, "K-Pop", "K-Pop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tcon);
    ASSERT_EQ(Read(Tag(c.version, TextFrame(c.version, "TCON", c.tcon)) + FakeAudio()), 1);
    EXPECT_EQ(fields.Text(kTagGenre), c.expect);
  }
  // The first of several v2.4 genres.
  ASSERT_EQ(Read(Tag(4, TextFrame(4, "TCON", std::string("Rock\0Pop", 8))) + FakeAudio()), 1);
  EXPECT_EQ(fields.Text(kTagGenre), "Rock");
}

// TPE1's leading zero is its encoding byte, so One is the first string and Two is dropped. Of the
// two TIT2 frames the first wins, and v2.4's TDRC fills the year.
TEST_F(ReadTagFieldsTest, TakesOnlyTheFirstStringAndFirstFrame) {
  const std::string frames = Frame(4, "TPE1", std::string("\0One\0Two", 8)) + TextFrame(4, "TIT2", "First") +
                             TextFrame(4, "TIT2", "Second") + TextFrame(4, "TDRC", "2003");
  ASSERT_EQ(Read(Tag(4, frames) + FakeAudio()), 1);
  EXPECT_EQ(fields.Text(kTagArtist), "One");
  EXPECT_EQ(fields.Text(kTagTitle), "First");
  EXPECT_EQ(fields.Text(kTagYear), "2003");
}

// Only a COMM with an empty description is taken, and the first such frame ends the search even
// when its text is empty.
TEST_F(ReadTagFieldsTest, CommentFromFirstCommWithEmptyDescription) {
  // A v2.3 COMM body: encoding byte zero, language eng, the description, a zero byte, then the
  // text.
  auto comm = [](const std::string& desc, const std::string& text) {
    return Frame(3, "COMM", std::string("\0eng", 4) + desc + std::string(1, '\0') + text);
  };
  struct Case {
    const char* name;
    std::string frames;
    const char* expect;
  } cases[] = {
      {"SecondHasEmptyDescription", comm("note", "first") + comm("", "second"), "second"},
      {"FirstEmptyOneEndsTheSearch", comm("", "") + comm("", "later"), ""},
      {"NoneWithEmptyDescription", comm("a", "x") + comm("b", "y"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(Tag(3, c.frames) + FakeAudio()), 1);
    EXPECT_EQ(fields.Text(kTagComment), c.expect);
  }
}

TEST_F(ReadTagFieldsTest, FirstTxxxDescriptionIsTheSyncSign) {
  const std::string sync = Frame(3, "TXXX", std::string("\0SO\x87\xD6\x12\0\x01\x02", 9), 0x20, 0);
  ASSERT_EQ(Read(Tag(3, sync + Frame(3, "TXXX", std::string("\0other\0v", 8))) + FakeAudio()), 1);
  EXPECT_EQ(block[0], 'S');
  EXPECT_EQ(block[1], 'O');
  EXPECT_EQ(block[2], 0x87);
  EXPECT_EQ(block[3], 0xD6);
  EXPECT_EQ(block[4], 0x12);
  EXPECT_EQ(block[5], 0);  // copied without its zero; the rest stays cleared

  // An empty description leaves the block all zeros.
  ASSERT_EQ(Read(Tag(3, Frame(3, "TXXX", std::string("\0\0value", 7))) + FakeAudio()), 1);
  EXPECT_EQ(block[0], 0);
}

TEST_F(ReadTagFieldsTest, LongTextsAreCutAtTheirCapacity) {
  const std::string longTitle(700, 't');
  const std::string longDesc(40, 'd');
  ASSERT_EQ(Read(Tag(3, TextFrame(3, "TIT2", longTitle) + Frame(3, "TXXX", std::string(1, '\0') + longDesc + std::string(1, '\0'))) +
                 FakeAudio()),
            1);
  // The title slot keeps 511 bytes and a zero at index 511, so 700 bytes are cut to 511.
  EXPECT_EQ(fields.Text(kTagTitle), std::string(511, 't'));
  EXPECT_EQ(fields.text[kTagTitle][511], '\0');

  // A description longer than the block buffer fills it and stops there.
  std::array<unsigned char, 24> small{};
  small.fill(0xEE);
  fs::path p = dir / "t.mp3";
  // Rereads the file the first Read wrote; the span covers 16 of the 24 bytes, so the 40-byte
  // description fills exactly those 16 and bytes 16 to 23 keep 0xEE.
  EXPECT_EQ(ReadTagFields(p.string(), fields, std::span<unsigned char>(small.data(), 16)), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(small[i], 'd');
  for (int i = 16; i < 24; ++i) EXPECT_EQ(small[i], 0xEE);
}

// A comment is a note of any length: it is held whole (a cut one would be written back cut), while
// the six short fields keep their 511 bytes.
TEST_F(ReadTagFieldsTest, CommentIsHeldWhole) {
  std::string note;
  // Each line carries multibyte UTF-8, and the loop stops once the note passes 3000 bytes.
  for (int i = 0; note.size() < 3000; ++i) note += "line " + std::to_string(i) + " \xEB\x85\xB8\xEB\x9E\x98\n";
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    // Encoding byte 3 is UTF-8 in ID3v2.4. For both versions the comment must come back whole,
    // while the title in the same tag is still cut to 511 bytes.
    ASSERT_EQ(Read(Tag(version, Frame(version, "COMM", std::string("\x03" "eng\0", 5) + note) + TextFrame(version, "TIT2", std::string(700, 't'))) +
                   FakeAudio()),
              1);
    EXPECT_EQ(fields.Text(kTagComment), note);
    EXPECT_EQ(fields.Text(kTagTitle).size(), 511u);
  }
}

TEST_F(ReadTagFieldsTest, Id3v1TagIsReadToo) {
  auto field = [](const std::string& s, std::size_t n) { return s + std::string(n - s.size(), '\0'); };
  // ID3v1.1 layout: 30 bytes each of title, artist and album, a four-byte year, a 28-byte comment,
  // a zero byte, then track 5 and genre byte 17, which reads as Rock.
  std::string v1 = "TAG" + field("V1 Title", 30) + field("V1 Artist", 30) + field("V1 Album", 30) + "1975" +
                   field("v1 note", 28) + std::string(1, '\0') + "\x05" + "\x11";
  ASSERT_EQ(v1.size(), 128u);
  ASSERT_EQ(Read(FakeAudio() + v1), 1);
  EXPECT_EQ(fields.Text(kTagTitle), "V1 Title");
  EXPECT_EQ(fields.Text(kTagTrack), "5");
  EXPECT_EQ(fields.Text(kTagYear), "1975");
  EXPECT_EQ(fields.Text(kTagGenre), "Rock");
  EXPECT_EQ(fields.Text(kTagComment), "v1 note");
}

// SetText keeps at most 511 bytes and zeroes the rest of the slot, so a shorter text leaves no
// tail of an earlier, longer one; SetLengthsFromTexts then counts each slot's text.
TEST(TagFieldsSlots, SetTextCutsAt511AndClearsTheRest) {
  TagFields f;
  f.SetText(kTagAlbum, std::string(600, 'a'));
  EXPECT_EQ(f.Text(kTagAlbum).size(), 511u);
  f.SetText(kTagAlbum, "ab");
  EXPECT_EQ(f.Text(kTagAlbum), "ab");
  for (std::size_t i = 2; i < kTagSlotBytes; ++i) ASSERT_EQ(f.text[kTagAlbum][i], '\0');
  f.SetLengthsFromTexts();
  EXPECT_EQ(f.length[kTagAlbum], 2);
  EXPECT_EQ(f.length[kTagTitle], 0);
}

TEST(TagFieldsSlots, CommentHoldsUpToItsCapacityAndClears) {
  TagFields f;
  const std::string note(5000, 'c');
  f.SetText(kTagComment, note);
  EXPECT_EQ(f.Text(kTagComment), note);
  f.SetLengthsFromTexts();
  EXPECT_EQ(f.length[kTagComment], 5000);
  // Past the capacity it is cut, between characters.
  std::string huge(kTagCommentBytes - 1, 'x');
  // The x's already fill the capacity, so this three-byte character has no room and is dropped
  // whole rather than split.
  huge += "\xEB\x85\xB8";
  f.SetText(kTagComment, huge);
  EXPECT_EQ(f.Text(kTagComment), std::string(kTagCommentBytes - 1, 'x'));
  // Clear empties the comment and resets its length.
  f.Clear();
  EXPECT_EQ(f.Text(kTagComment), "");
  EXPECT_EQ(f.length[kTagComment], 0);
}

}  // namespace
