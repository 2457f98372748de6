// The ID3 chunk of WAV (RIFF, RF64) and AIFF files written into files made byte by byte here: only
// that chunk changes, every other byte is kept, and the container's size covers the new file.
#include "tags/riff_chunks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tags/tagged_song.h"

namespace vexalo {
namespace {

// Writes the low four bytes of v, least significant first or, with bigEndian, most significant
// first; higher bits are dropped. Example: 0x12345678 gives 78 56 34 12, or 12 34 56 78
// big-endian.
std::string Size32(std::uint64_t v, bool bigEndian) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(bigEndian ? 3 - i : i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  return out;
}
// The 64-bit little-endian form used in ds64: low half, then high half.
std::string Size64(std::uint64_t v) { return Size32(v & 0xFFFFFFFF, false) + Size32(v >> 32, false); }

// A chunk: its header, its data, a pad byte after odd data unless `pad` is false. `stated`
// overrides the size field.
std::string Chunk(const std::string& id, const std::string& data, bool bigEndian = false, bool pad = true,
                  std::optional<std::uint64_t> stated = std::nullopt) {
  // The size field states data.size() unless stated overrides it, so a chunk can claim more bytes
  // than follow.
  std::string out = id + Size32(stated.value_or(data.size()), bigEndian) + data;
  // The pad byte is not counted in the size field.
  if (pad && (data.size() & 1)) out.push_back('\0');
  return out;
}
// The container size covers the form type and every chunk, 4 + chunks.size(), unless stated
// overrides it.
std::string Riff(const std::string& chunks, std::optional<std::uint64_t> stated = std::nullopt) {
  return "RIFF" + Size32(stated.value_or(4 + chunks.size()), false) + "WAVE" + chunks;
}
// The same as Riff, but with a big-endian size, as AIFF uses.
std::string Form(const std::string& chunks, std::optional<std::uint64_t> stated = std::nullopt) {
  return "FORM" + Size32(stated.value_or(4 + chunks.size()), true) + "AIFF" + chunks;
}

// A PCM format chunk: mono, 8000 Hz, 16 bit.
const std::string kFmt = Chunk("fmt ", std::string("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16));
// An 18-byte COMM body of filler bytes with a big-endian size.
const std::string kComm = Chunk("COMM", std::string(18, '\x01'), true);
// An empty ID3v2.3 tag: ten header bytes stating size zero.
const std::string kOldTag = std::string("ID3\x03\0\0\0\0\0\x00", 10);
// Odd, so that the chunk holding it has a pad byte.
const std::string kNewTag = std::string("ID3\x03\0\0\0\0\0\x0B", 10) + "TIT2\0\0\0\x01\0\0" + "x";

TEST(RiffChunks, OnlyTheId3ChunkChangesAndTheContainerCoversTheNewFile) {
  struct Case {
    const char* name;
    std::string file;
    std::string tag;  // the new ID3 tag; "" takes the chunk away
    std::string expected;
  };
  const std::string data4 = Chunk("data", "abcd");
  const std::string id3 = Chunk("id3 ", kNewTag);
  const std::string junk = "\x01\x02junk after the chunks";
  // States 1000 bytes but holds six, so this data chunk runs past the end of the file.
  const std::string cutData = Chunk("data", "abcdef", false, true, 1000);
  // Eight zero bytes come before the sound; the chunk states 5000 bytes.
  const std::string cutSsnd = Chunk("SSND", std::string(8, '\0') + "abcdef", true, true, 5000);
  // A 32-bit size of 0xFFFFFFFF tells an RF64 reader to take the real size from ds64.
  const std::string rf64Data = Chunk("data", "abcdef", false, true, 0xFFFFFFFF);
  // ds64 holds the 64-bit RIFF size, data size 6, sample count 3 and a zero-length table.
  auto ds64 = [&](std::uint64_t riffSize) { return Chunk("ds64", Size64(riffSize) + Size64(6) + Size64(3) + Size32(0, false)); };
  const std::string rf64Chunks = ds64(0) + kFmt + rf64Data;
  // The expected ds64 states the grown RIFF size: 4 for WAVE, the old chunks and the added id3
  // chunk.
  const std::string rf64Expected = ds64(4 + rf64Chunks.size() + id3.size()) + kFmt + rf64Data + id3;
  const Case cases[] = {
      {"AddedAfterTheLastChunk", Riff(kFmt + data4), kNewTag, Riff(kFmt + data4 + id3)},
      {"AfterAnOddLastChunkWithoutItsPadByte", Riff(kFmt + Chunk("data", "abc", false, false)), kNewTag,
       Riff(kFmt + Chunk("data", "abc") + id3)},
      {"BeforeBytesThatAreNoChunk", Riff(kFmt + data4) + junk, kNewTag, Riff(kFmt + data4 + id3 + junk)},
      {"BeforeADataChunkCutShort", Riff(kFmt + cutData, 2000), kNewTag, Riff(kFmt + id3 + cutData)},
      {"ReplacedWhereItStands", Riff(kFmt + Chunk("id3 ", kOldTag) + data4), kNewTag, Riff(kFmt + id3 + data4)},
      {"TakenAway", Riff(kFmt + Chunk("id3 ", kOldTag) + data4), "", Riff(kFmt + data4)},
      {"AnAiffsBeforeItsSoundCutShort", Form(kComm + cutSsnd, 9000), kNewTag, Form(kComm + Chunk("ID3 ", kNewTag, true) + cutSsnd)},
      {"AnRf64sAfterItsData", "RF64" + Size32(0xFFFFFFFF, false) + "WAVE" + rf64Chunks, kNewTag,
       "RF64" + Size32(0xFFFFFFFF, false) + "WAVE" + rf64Expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaggedSongEdit edit;
    // The callback ignores the old tag and returns c.tag as the fresh one; only its second
    // argument is set.
    edit.id3Tag = [&c](const std::string&, std::string& fresh, std::string&) {
      fresh = c.tag;
      return TagWriteResult::kWritten;
    };
    std::string out, why;
    ASSERT_EQ(EditTaggedSong(c.file, edit, out, &why), TagWriteResult::kWritten) << why;
    EXPECT_EQ(out, c.expected);
    RiffLayout layout;
    // Walking the output again checks that it still parses, and Find reports whether an id3 or ID3
    // chunk remains.
    ASSERT_TRUE(WalkRiffChunks(MemoryReader(out), out.size(), layout, why)) << why;
    EXPECT_EQ(layout.Find("id3 ", "ID3 ") >= 0, !c.tag.empty());
  }
}

TEST(RiffChunks, AnId3ChunkCutShortIsRefusedAndNothingIsMade) {
  // The id3 chunk states 100 bytes but holds only 10.
  const std::string file = Riff(kFmt + Chunk("data", "abcd") + Chunk("id3 ", kOldTag, false, true, 100));
  TaggedSongEdit edit;
  bool asked = false;
  edit.id3Tag = [&asked](const std::string&, std::string& fresh, std::string&) {
    asked = true;
    fresh = kNewTag;
    return TagWriteResult::kWritten;
  };
  std::string out, why;
  EXPECT_EQ(EditTaggedSong(file, edit, out, &why), TagWriteResult::kBadTag);
  EXPECT_EQ(why, "its ID3 chunk runs past the end of the file (cut short)");
  // The refusal comes before the callback is ever called.
  EXPECT_FALSE(asked);
}

TEST(RiffChunks, TheWalkTellsEachChunkWhereItEndsAndWhichIsCut) {
  // ANNO holds three bytes, so it gets a pad byte; SSND states 64 bytes but holds 8, so it is cut.
  const std::string file = Form(kComm + Chunk("ANNO", "odd", true) + Chunk("SSND", "abcdefgh", true, true, 64), 500);
  RiffLayout layout;
  std::string why;
  ASSERT_TRUE(WalkRiffChunks(MemoryReader(file), file.size(), layout, why)) << why;
  ASSERT_EQ(layout.chunks.size(), 3u);
  EXPECT_EQ(layout.form, RiffLayout::Form::kAiff);
  EXPECT_EQ(layout.chunks[1].id, "ANNO");
  EXPECT_TRUE(layout.chunks[1].padded);
  // 12 for the FORM header, then COMM, then ANNO's 8 header bytes, 3 data bytes and 1 pad byte: 12
  // + kComm.size() + 12.
  EXPECT_EQ(layout.chunks[1].end, 12 + kComm.size() + 12);
  EXPECT_TRUE(layout.chunks[2].cut);
  EXPECT_EQ(layout.chunks[2].size, 64u);
  // The usable file ends where the cut chunk's header begins, not at its stated end.
  EXPECT_EQ(layout.wholeEnd, layout.chunks[2].header);
  // An AVI form type, an RF64 whose first chunk is not ds64, and a bare four-byte FORM each fail
  // with a reason.
  for (const std::string& bad : {std::string("RIFF\0\0\0\0AVI LIST", 16), std::string("RF64\xFF\xFF\xFF\xFFWAVEfmt ", 16), std::string("FORM")}) {
    EXPECT_FALSE(WalkRiffChunks(MemoryReader(bad), bad.size(), layout, why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace vexalo
