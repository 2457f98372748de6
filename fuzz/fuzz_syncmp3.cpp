// The SyncMP3 writer and reader over any source file: a save either writes nothing or gives a
// file whose block reads back byte for byte, whose bytes after the old front tag are the source's,
// whose tag fields read as the source's did, and which a second save (to a new file or in place)
// leaves unchanged.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "syncmp3/syncmp3_file.h"
#include "tags/id3v2_source.h"
#include "tags/tag_fields.h"

using namespace vexalo;
using namespace vexalo::fuzz;

namespace {

// The seven fields as the editor reads them; false when the file cannot be read.
bool ReadFields(const std::string& path, TagFields& fields) {
  static std::array<unsigned char, kSyncBlockBytes> sign;
  return ReadTagFields(path, fields, sign) == 1;
}

std::string Shown(const TagFields& fields) {
  std::string all;
  for (int item = 0; item < kTagItemCount; ++item) all += std::string(fields.Text(item)) + "|";
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NoSync();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  // The block: its size from the source's last two bytes (now and then past what a frame holds),
  // its bytes from the source.
  const std::uint32_t total = size >= 2 ? (data[size - 1] << 8 | data[size - 2]) % (kSyncBlockBytes + 1) : 0;
  static std::array<unsigned char, kSyncBlockBytes> block;
  block.fill(0);
  for (std::uint32_t i = 0; i < total; ++i) block[i] = size ? data[(i * 7) % size] : 0;
  const unsigned char head[10] = {'S', 'O', 0x87, 0xD6, 0x12, 0x00, static_cast<unsigned char>(total),
                                  static_cast<unsigned char>(total >> 8), 0, 0};
  std::memcpy(block.data(), head, std::min<std::size_t>(10, kSyncBlockBytes));

  const std::string src = ScratchPath("source.mp3"), out = ScratchPath("out.mp3"), again = ScratchPath("again.mp3");
  WriteFile(src, source);
  ::unlink(out.c_str());
  ::unlink(again.c_str());

  std::string why;
  const int saved = SaveSyncMp3File(src, out, false, block, &why);
  FUZZ_CHECK(ReadFile(src) == source, "the source is only read");
  FUZZ_CHECK(OtherEntries({"source.mp3", "out.mp3"}).empty(), "left behind: " + OtherEntries({"source.mp3", "out.mp3"}));
  if (saved != kSyncMp3Saved) {
    FUZZ_CHECK(!Exists(out), "a refused save writes nothing: " + why);
    FUZZ_CHECK(total > kMaxSyncMp3BlockBytes || saved == kSyncMp3OpenError, std::to_string(saved) + " " + why);
    return 0;
  }
  FUZZ_CHECK(total <= kMaxSyncMp3BlockBytes);
  const std::string written = ReadFile(out);

  // The block reads back as embedded, zeros after it.
  static std::array<unsigned char, kSyncBlockBytes> back;
  back.fill(0xEE);
  bool found = false;
  FUZZ_CHECK(ReadSyncMp3Block(out, back, &found) == 1 && found);
  FUZZ_CHECK(std::memcmp(back.data(), block.data(), total) == 0, "the block reads back");
  FUZZ_CHECK(std::all_of(back.begin() + total, back.end(), [](unsigned char c) { return c == 0; }));

  // MP3 open finds the SyncMP3 sign: the tag reader sees the TXXX frame's description, the
  // block's letters and magic number.
  if (total >= 6) {
    TagFields fields;
    static std::array<unsigned char, kSyncBlockBytes> sign;
    FUZZ_CHECK(ReadTagFields(out, fields, sign) == 1);
    FUZZ_CHECK(std::memcmp(sign.data(), "SO\x87\xD6\x12", 6) == 0, "the sign reads " + Hex(std::string_view(reinterpret_cast<const char*>(sign.data()), 8)));
  }

  // Everything after the source's front tag (the whole source without one) is the new file's end,
  // untouched: the audio and every tag after it.
  const Id3Layout layout = LocateTags(MemoryReader(source), source.size());
  const std::size_t kept = static_cast<std::size_t>(layout.frontBytes);
  FUZZ_CHECK(written.size() >= source.size() - kept && written.compare(written.size() - (source.size() - kept), std::string::npos, source, kept) == 0,
             "the audio is kept");

  // Every field reads the same from the new file when the source had an ID3v2 tag (in front or
  // after the audio): its frames went over whole. An ID3v1-only source's fields become frames
  // of the ID3v1 bytes as they stand, which may read otherwise (zero bytes inside a field).
  if (layout.frontBytes != 0 || layout.trailingBytes != 0) {
    TagFields before, after;
    FUZZ_CHECK(ReadFields(src, before) && ReadFields(out, after));
    for (int item = 0; item < kTagItemCount; ++item)
      FUZZ_CHECK(after.Text(item) == before.Text(item), "source " + Shown(before) + "\nsaved  " + Shown(after));
  }

  // Saving the same block again changes nothing, to a new file or in place.
  FUZZ_CHECK(SaveSyncMp3File(out, again, false, block, &why) == kSyncMp3Saved, why);
  FUZZ_CHECK(ReadFile(again) == written, "a second save changes nothing");
  FUZZ_CHECK(SaveSyncMp3File(again, again, true, block, &why) == kSyncMp3Saved, why);
  FUZZ_CHECK(ReadFile(again) == written, "a save in place changes nothing");
  FUZZ_CHECK(OtherEntries({"source.mp3", "out.mp3", "again.mp3"}).empty());
  return 0;
}
